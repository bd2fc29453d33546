#pragma once
// The user's own player program, started with a stream the page resolved.
// The desktop keeps a handle (a pidfd, through platform::ChildProcess) only on
// the player that `spawn_external_player_reuse` started, so that the next
// reuse call or `kill_external_player` ends exactly that process and never
// one that later got its pid. Players are not ended when the desktop exits.

#include <sys/types.h>

#include <array>
#include <functional>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.hpp"

namespace zelmo::external {

inline constexpr std::string_view kRefusedStreamUrl = "Refused stream URL";

// A stream for a single-URL start: a link of a scheme players stream from
// (http, https, rtmp, rtmps, rtsp, udp, magnet) or an absolute path, so that
// it can never be read as one of the player's options.
bool is_player_stream_url(std::string_view url);

// The arguments of a single-URL start: mpv takes options anywhere on its
// command line, so it gets "--" before the URL.
std::vector<std::string> single_url_arguments(std::string_view player_path, const std::string& url);

// What decides which program a player start may run and which options it
// may get: the user's own settings (`externalPlayerPath`, chosen through the
// desktop's file chooser, and the option template `externalPlayerArgs`) and
// the desktop's PATH. The page names a program and arguments; it never
// decides them.
struct PlayerChoice {
  std::string chosen;   // the setting, surrounding quotes removed; may be empty
  std::string options;  // the user's argument template; may be empty
  std::string search_path;
  // Why the player may not fetch a link it is given (the address rules), or
  // nothing; none: every link passes. Asked of a link on its own and of an
  // option's value ("--x=<link>"), once the program and its options passed.
  std::function<std::optional<std::string>(std::string_view link)> refuse_link;
};

// Players a bare name or a path may start without being chosen, when the
// desktop's PATH finds that very program under the name.
inline constexpr std::array<std::string_view, 11> kKnownPlayers = {
    "mpv", "vlc", "cvlc", "celluloid", "mplayer", "smplayer", "totem", "haruna", "parole", "dragon", "kodi"};

// The setting's text as the interface reads it: trimmed, one pair of
// surrounding double or single quotes removed.
std::string unquoted_player_setting(std::string_view setting);

// Whether `program` names the player the user chose (that text, or the same
// file) or a known player as PATH finds it; else "Refused external player
// '<program>': not the player chosen in the settings".
std::expected<void, std::string> check_player_program(std::string_view program, const PlayerChoice& choice);

// The user's template in arguments, as the interface splits it: runs of
// characters that are neither white space nor double quotes, or
// double-quoted runs (the quotes removed).
std::vector<std::string> split_player_options(std::string_view options);

// Arguments from the page are passed as they are, but one that starts with
// "-" (an option of the player, wherever it stands) must be one of the
// user's template, or one with "{url}" where a stream link stands; else
// "Refused player argument '<arg>': not one of the player options in the
// settings".
std::expected<void, std::string> check_player_arguments(const std::vector<std::string>& args,
                                                        std::string_view options);

// "Failed to launch external player '<path>': <reason>".
std::string launch_failure(std::string_view player_path, std::string_view reason);

// The player started last by the reuse command, held from its start until the
// next reuse call or a kill; it may have exited meanwhile.
class ExternalPlayerState {
 public:
  std::mutex mutex;
  std::shared_ptr<platform::ChildProcess> remembered;  // under mutex

  std::optional<pid_t> remembered_pid();
};

// Starts `player_path` (a bare name is looked up in PATH) with `args`, each
// one argument, and `environment`; its output goes nowhere. The handle keeps
// the process alive until it exits on its own: dropping it never ends it.
std::expected<std::shared_ptr<platform::ChildProcess>, std::string> start_player(const std::string& player_path,
                                                                                  std::vector<std::string> args,
                                                                                  std::vector<std::string> environment);

// Each start runs only a program `check_player_program` allows.
std::expected<void, std::string> spawn_external_player(const PlayerChoice& choice, const std::string& player_path,
                                                       const std::string& url, std::vector<std::string> environment);
std::expected<void, std::string> spawn_external_player_with_args(const PlayerChoice& choice,
                                                                 const std::string& player_path,
                                                                 std::vector<std::string> args,
                                                                 std::vector<std::string> environment);
std::expected<void, std::string> spawn_external_player_reuse(ExternalPlayerState& state, const PlayerChoice& choice,
                                                             const std::string& player_path, const std::string& url,
                                                             std::vector<std::string> environment);
// Ends the remembered player if it still runs and forgets it.
void kill_external_player(ExternalPlayerState& state);

}  // namespace zelmo::external
