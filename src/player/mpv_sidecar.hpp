#pragma once
// The external engine: Debian's mpv as a child process, steered over its JSON
// IPC socket in the private runtime folder. One process at a time; a start
// while another start runs waits for that start's outcome; after a crash the
// next command starts it again with the options of the last start. When the
// managed state holds an `ExternalVideoWindow`, mpv embeds its picture there.

#include <sys/types.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/app_handle.hpp"
#include "platform/program_search.hpp"
#include "platform/mpv_ipc.hpp"
#include "player/player_options.hpp"

namespace zelmo::platform {
class ChildProcess;
}

namespace zelmo::player {

using platform::IpcConnection;
using platform::IpcOptions;

// The fixed arguments before the user's options: the socket, the window
// (when there is one to draw into), the player's own controls off, the log.
OptionList sidecar_arguments(const std::filesystem::path& socket, std::optional<std::uint64_t> window,
                             const std::optional<std::filesystem::path>& log_file, const OptionList& options);

// The downloader hook, appended after everything else: where mpv's ytdl hook
// finds yt-dlp. None when the hook is not allowed, when `list` names a
// downloader already, or when `find` finds none (each logged).
std::optional<std::string> ytdl_hook_argument(
    const OptionList& list, bool allowed,
    const std::function<std::optional<std::filesystem::path>()>& find = [] { return platform::find_ytdlp_binary(); });

// The player's own log file (the previous run's beside it as mpv.1.log), or
// nothing when there is no log folder.
std::optional<std::filesystem::path> sidecar_log_path();

// The player status kept from mpv's property changes, and the events they and
// mpv's own events give. One per connection.
class SidecarEvents {
 public:
  using Emit = std::function<void(std::string_view event, const nlohmann::json& payload)>;
  using SendLine = std::function<void(const std::string& line)>;
  SidecarEvents(Emit emit, SendLine send_line) : emit_(std::move(emit)), send_line_(std::move(send_line)) {}
  void take(const nlohmann::json& message);

 private:
  nlohmann::json status() const;
  void property(const std::string& name, const nlohmann::json& data);
  void end_file(const nlohmann::json& message);

  Emit emit_;
  SendLine send_line_;
  bool playing_ = false;
  double volume_ = 100;
  bool muted_ = false;
  double position_ = 0;
  double duration_ = 0;
  bool paused_for_cache_ = false;
  bool core_idle_ = true;
  bool eof_reached_ = false;
  nlohmann::json video_format_ = nullptr;
  nlohmann::json video_track_ = nullptr;
  bool last_eof_ = false;
};

class SidecarState {
 public:
  // `program` is looked up in PATH; `ipc` the connection's tuning.
  explicit SidecarState(std::string program = "mpv", IpcOptions ipc = {});
  ~SidecarState();

  // Starts mpv with `options` after the fixed arguments unless one already
  // runs and is connected; emits `mpv-ready` once its properties are observed.
  std::expected<void, std::string> start(commands::AppHandle& app, const OptionList& options);
  // One IPC command; restarts a player that was started and has died since.
  // "IPC not connected" when none was ever started (or it was stopped).
  std::expected<nlohmann::json, std::string> command(commands::AppHandle& app, const std::string& name,
                                                     const nlohmann::json& args);
  // Closes the connection, then ends the process; never fails.
  void reset();
  std::optional<pid_t> pid() const;
  // The command line of the last start, for the support bundle; empty before
  // the first.
  OptionList spawn_arguments() const;
  // Remembers where the video goes (none for a fill). With a display, mpv
  // draws into the window host's external video window (placed by
  // `apply_player_geometry`); without one it draws nowhere.
  void set_geometry(std::optional<std::array<int, 4>> rect);
  std::optional<std::array<int, 4>> geometry() const;
  std::filesystem::path socket_path() const;

 private:
  struct Running;
  // `hook_added` tells whether the downloader hook went into the arguments.
  std::expected<void, std::string> spawn(commands::AppHandle& app, const OptionList& options, bool ytdl_hook,
                                         bool& hook_added);
  void clear_locked();

  std::string program_;
  IpcOptions ipc_;
  std::shared_ptr<std::atomic<std::uint64_t>> ids_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  mutable std::mutex mutex_;
  std::condition_variable spawn_done_;
  bool spawning_ = false;
  std::uint64_t spawn_generation_ = 0;
  std::expected<void, std::string> last_spawn_;
  std::shared_ptr<Running> running_;
  std::optional<OptionList> options_;  // of the last start; none after reset
  OptionList spawn_arguments_;          // kept across reset: the bundle shows the last start
  std::optional<std::array<int, 4>> geometry_;
};

}  // namespace zelmo::player
