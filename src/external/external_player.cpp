/*
 * Checks what the page asks a player to do, starts the player, and ends the one it remembers. A
 * start first checks the program against the user's settings and PATH, then the URL or arguments,
 * then the links through refuse_link, and only then spawns; the first refusal returns its text and
 * starts nothing. Plain starts drop their handle at once, while the reuse start stores it in
 * ExternalPlayerState, whose mutex covers both ending the old player and starting the new one.
 * SelfHold keeps a running player's handle until its exit callback lets it go.
 */
#include "external/external_player.hpp"

#include <array>
#include <chrono>
#include <filesystem>
#include <utility>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/redaction.hpp"
#include "base/stream_url.hpp"
#include "base/try.hpp"
#include "base/url_scheme.hpp"
#include "base/utf8.hpp"
#include "external/openers.hpp"
#include "platform/program_search.hpp"

namespace zelmo::external {

namespace {

using namespace std::chrono_literals;

// How long a killed player may take to be reaped before the next one starts.
constexpr auto kKillWait = 5s;


// Builds text for the log line only: {"-a", "b"} becomes ["-a", "b"] and an empty list becomes [].
// The player gets the vector itself, never this text.
std::string joined(const std::vector<std::string>& args) {
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) out += (i ? ", \"" : "\"") + args[i] + "\"";
  return out + "]";
}

// Ends a player that still runs and waits until it is reaped; one that has
// exited is not signalled (its pid may already name another process).
void end_player(platform::ChildProcess& player) {
  // Returning here also covers a remembered player the user has already closed.
  if (!player.running()) return;
  base::log_debug("[ExternalPlayer] Killing previous instance PID: " + std::to_string(player.pid()));
  player.kill();
  // The wait is bounded because callers hold the state's mutex. After a timeout the function only
  // logs and returns, so a reuse call goes on to start the next player.
  if (!player.wait_for(kKillWait)) {
    base::log_warn("[ExternalPlayer] Failed to kill PID " + std::to_string(player.pid()) + ": still running");
    return;
  }
  base::log_debug("[ExternalPlayer] Killed PID: " + std::to_string(player.pid()));
}

// The player's handle owns itself until the player exits, so a player nobody
// remembers is neither ended by a dropped handle nor left a zombie.
struct SelfHold {
  // Guards `exited` and `child`, which the exit callback and start_player may touch in either
  // order.
  std::mutex mutex;
  bool exited = false;
  // While set, this forms a deliberate cycle: the child's exit callback owns the SelfHold, which
  // owns the child. The callback breaks it by moving the pointer out.
  std::shared_ptr<platform::ChildProcess> child;
};

// The links of `args` judged by `choice.refuse_link`.
std::expected<void, std::string> judge_links(const PlayerChoice& choice, const std::vector<std::string>& args) {
  // An empty function would throw when called, so a choice without address rules returns early and
  // lets every link pass.
  if (!choice.refuse_link) return {};
  for (const std::string& arg : args) {
    std::string_view link = arg;
    if (link.starts_with('-')) {
      const auto equals = link.find('=');
      if (equals == std::string_view::npos) continue;
      link.remove_prefix(equals + 1);
    }
    if (auto refused = choice.refuse_link(link)) return std::unexpected(std::move(*refused));
  }
  return {};
}

}  // namespace

bool is_player_stream_url(std::string_view url) {
  // On top of the network streams every player takes: an absolute path (a
  // local file the user opens) and a magnet link (players with a torrent hook).
  if (url.starts_with('/')) return true;
  if (base::is_network_stream_url(url)) return true;
  // Comparing optionals lets a text without a scheme simply be unequal, with no separate test for
  // none.
  return base::url_scheme(url) == std::optional<std::string>("magnet");
}

std::vector<std::string> single_url_arguments(std::string_view player_path, const std::string& url) {
  // Only the last path component counts and it must match exactly: "/usr/bin/mpv" gets "--", while
  // "mpv-wrapper" gets the URL alone.
  std::string name = std::filesystem::path(player_path).filename().string();
  if (name == "mpv") return {"--", url};
  return {url};
}

std::string unquoted_player_setting(std::string_view setting) {
  std::string_view text = base::trim_ascii_space(setting);
  // The length test keeps a lone quote character from counting as its own closing quote. Only the
  // outer pair goes, so "'/a b'" in double quotes keeps its single quotes.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    text = base::trim_ascii_space(text.substr(1, text.size() - 2));
  return std::string(text);
}

std::expected<void, std::string> check_player_program(std::string_view program, const PlayerChoice& choice) {
  // Resolved once and compared with each candidate below. Nothing may pass on an empty result,
  // hence the `file &&` tests: two failed lookups would otherwise compare equal.
  const auto file = platform::program_file(program, choice.search_path);
  if (!choice.chosen.empty()) {
    // The exact text is accepted even if the lookup fails; a program that cannot be run is then
    // reported by the spawn.
    if (program == choice.chosen) return {};
    if (file && file == platform::program_file(choice.chosen, choice.search_path)) return {};
  }
  // The name alone is not enough. A path ending in "mpv" passes as a known player only if it
  // resolves to the same file as "mpv" looked up in PATH.
  const std::string name = std::filesystem::path(program).filename().string();
  for (std::string_view known : kKnownPlayers)
    if (name == known && file && file == platform::program_file(known, choice.search_path)) return {};
  return std::unexpected("Refused external player '" + std::string(program) + "': not the player chosen in the settings");
}

// A quote also ends a plain run, so --a"b c"d gives three arguments: --a, b c and d. A pair of
// quotes with nothing between gives one empty argument.
std::vector<std::string> split_player_options(std::string_view options) {
  std::vector<std::string> args;
  const auto* p = reinterpret_cast<const unsigned char*>(options.data());
  std::size_t at = 0;
  // Gives the byte length of the white space at `i`, or 0 for none, so a multi-byte Unicode space
  // is stepped over whole.
  auto space_at = [&](std::size_t i) { return base::unicode_space_length(p + i, options.size() - i); };
  while (at < options.size()) {
    if (std::size_t n = space_at(at)) {
      at += n;
      continue;
    }
    if (options[at] == '"') {
      const std::size_t close = options.find('"', at + 1);
      // A quote left open starts no run: the text after it goes on as runs.
      if (close == std::string_view::npos) {
        ++at;
        continue;
      }
      args.emplace_back(options.substr(at + 1, close - at - 1));
      at = close + 1;
      continue;
    }
    // The character at `at` is neither space nor quote here, so the run holds at least one byte
    // and the outer loop always advances.
    std::size_t end = at;
    while (end < options.size() && options[end] != '"' && space_at(end) == 0) ++end;
    args.emplace_back(options.substr(at, end - at));
    at = end;
  }
  return args;
}

namespace {

constexpr std::string_view kUrlPlaceholder = "{url}";

// `arg` is `pattern` with every "{url}" replaced by one and the same stream
// link (or `pattern` itself when it has none).
bool fills_template(std::string_view arg, std::string_view pattern) {
  // The literal text around the placeholders: "--x={url}" gives "--x=" and an empty piece, so
  // there is always one piece more than there are placeholders.
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0;;) {
    const std::size_t found = pattern.find(kUrlPlaceholder, at);
    pieces.push_back(pattern.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at));
    if (found == std::string_view::npos) break;
    at = found + kUrlPlaceholder.size();
  }
  if (pieces.size() == 1) return arg == pattern;
  std::size_t fixed = 0;
  for (std::string_view piece : pieces) fixed += piece.size();
  const std::size_t holes = pieces.size() - 1;
  // What is left after the fixed text must divide evenly among the holes. For "-{url},{url}" and
  // "-/a,/a" the fixed text is 2 bytes, leaving 4 for 2 holes, so the link is the 2 bytes "/a".
  if (arg.size() < fixed || (arg.size() - fixed) % holes != 0) return false;
  const std::string_view link = arg.substr(pieces[0].size(), (arg.size() - fixed) / holes);
  // A hole takes only a stream link, so a placeholder in the template cannot be used to pass some
  // other value.
  if (link.starts_with('-') || !is_player_stream_url(link)) return false;
  std::string filled(pieces[0]);
  // The lengths alone prove little, so the template is rebuilt with the candidate link and
  // compared whole. This catches differing fixed text and two holes filled with different links.
  for (std::size_t i = 1; i < pieces.size(); ++i) (filled += link) += pieces[i];
  return filled == arg;
}

}  // namespace

std::expected<void, std::string> check_player_arguments(const std::vector<std::string>& args,
                                                        std::string_view options) {
  // With options "--fs --x={url}", the arguments "--fs" and "--x=/a" pass and "--y" is refused.
  // Empty options give no patterns, so each argument starting with "-" is refused.
  const std::vector<std::string> own = split_player_options(options);
  for (const std::string& arg : args) {
    if (!arg.starts_with('-')) continue;
    bool found = false;
    for (const std::string& pattern : own) found = found || fills_template(arg, pattern);
    if (!found)
      return std::unexpected("Refused player argument '" + arg + "': not one of the player options in the settings");
  }
  return {};
}

std::string launch_failure(std::string_view player_path, std::string_view reason) {
  return "Failed to launch external player '" + std::string(player_path) + "': " + std::string(reason);
}

std::optional<pid_t> ExternalPlayerState::remembered_pid() {
  // This waits while a reuse or kill call holds the mutex, which can include the whole wait for an
  // old player to end.
  std::lock_guard lock(mutex);
  if (!remembered) return std::nullopt;
  return remembered->pid();
}

std::expected<std::shared_ptr<platform::ChildProcess>, std::string> start_player(const std::string& player_path,
                                                                                  std::vector<std::string> args,
                                                                                  std::vector<std::string> environment) {
  auto hold = std::make_shared<SelfHold>();
  auto started = platform::ChildProcess::spawn({
      .program = player_path,
      .args = std::move(args),
      .environment = std::move(environment),
      .on_output = {},
      .on_exit =
          [hold](const platform::ChildExit&) {
            // Declared before the lock so that it is destroyed after it: letting go of the handle
            // may destroy the ChildProcess, and that must not happen with the mutex held.
            std::shared_ptr<platform::ChildProcess> last;
            std::lock_guard lock(hold->mutex);
            hold->exited = true;
            last = std::move(hold->child);
          },
      .on_error_bytes = {},
      .on_output_bytes = {},
      .pipe_input = false,
      .die_with_parent = false,
      .discard_output = true,
  });
  if (!started) {
    // The child layer's text names the program; only its reason is ours.
    std::string prefix = "Failed to spawn " + player_path + ": ";
    // For "mpv", "Failed to spawn mpv: R" is cut to "R" and returned as "Failed to launch external
    // player 'mpv': R". Text without that prefix is used whole.
    std::string reason = started.error().starts_with(prefix) ? started.error().substr(prefix.size()) : started.error();
    return std::unexpected(launch_failure(player_path, reason));
  }
  std::shared_ptr<platform::ChildProcess> child = *started;
  {
    std::lock_guard lock(hold->mutex);
    // The player may exit before this point. Storing the handle then would leave a cycle no later
    // callback breaks, so `exited` is tested under the same mutex the callback uses.
    if (!hold->exited) hold->child = child;
  }
  base::log_debug("[ExternalPlayer] Spawned PID: " + std::to_string(child->pid()));
  return child;
}

std::expected<void, std::string> spawn_external_player(const PlayerChoice& choice, const std::string& player_path,
                                                       const std::string& url, std::vector<std::string> environment) {
  base::log_debug("[ExternalPlayer] Spawning: " + player_path + " with URL: " + base::redact_secrets(url));
  ZELMO_TRY(check_player_program(player_path, choice));
  if (!is_player_stream_url(url)) return std::unexpected(std::string(kRefusedStreamUrl));
  ZELMO_TRY(judge_links(choice, {url}));
  auto started = start_player(player_path, single_url_arguments(player_path, url), std::move(environment));
  if (!started) return std::unexpected(started.error());
  return {};
}

std::expected<void, std::string> spawn_external_player_with_args(const PlayerChoice& choice,
                                                                 const std::string& player_path,
                                                                 std::vector<std::string> args,
                                                                 std::vector<std::string> environment) {
  base::log_debug("[ExternalPlayer] Spawning: " + player_path + " with args: " + base::redact_secrets(joined(args)));
  ZELMO_TRY(check_player_program(player_path, choice));
  // Must come before std::move(args) below, as must the link check: both read the vector that the
  // start then takes over.
  ZELMO_TRY(check_player_arguments(args, choice.options));
  ZELMO_TRY(judge_links(choice, args));
  auto started = start_player(player_path, std::move(args), std::move(environment));
  if (!started) return std::unexpected(started.error());
  return {};
}

std::expected<void, std::string> spawn_external_player_reuse(ExternalPlayerState& state, const PlayerChoice& choice,
                                                             const std::string& player_path, const std::string& url,
                                                             std::vector<std::string> environment) {
  base::log_debug("[ExternalPlayer] Spawning (reuse): " + player_path + " with URL: " + base::redact_secrets(url));
  // All checks come before the old player is touched, so a refused call leaves it playing.
  ZELMO_TRY(check_player_program(player_path, choice));
  if (!is_player_stream_url(url)) return std::unexpected(std::string(kRefusedStreamUrl));
  ZELMO_TRY(judge_links(choice, {url}));
  // Held across the kill and the start, so two reuse calls never leave two
  // players of which only one is remembered.
  std::lock_guard lock(state.mutex);
  if (state.remembered) end_player(*state.remembered);
  auto started = start_player(player_path, single_url_arguments(player_path, url), std::move(environment));
  if (!started) return std::unexpected(started.error());
  // Reached only after a successful start. A failed one leaves the previous handle in place,
  // though its player has already been told to end.
  state.remembered = *started;
  return {};
}

void kill_external_player(ExternalPlayerState& state) {
  std::lock_guard lock(state.mutex);
  // The state is emptied first, so the player is forgotten even when it does not end within the
  // wait.
  std::shared_ptr<platform::ChildProcess> remembered = std::exchange(state.remembered, nullptr);
  if (remembered) end_player(*remembered);
}

}  // namespace zelmo::external
