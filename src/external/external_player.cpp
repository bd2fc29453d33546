#include "external/external_player.hpp"

#include <array>
#include <chrono>
#include <filesystem>
#include <utility>

#include "base/log.hpp"
#include "base/redaction.hpp"
#include "base/url_scheme.hpp"
#include "external/openers.hpp"

namespace zelmo::external {

namespace {

using namespace std::chrono_literals;

// How long a killed player may take to be reaped before the next one starts.
constexpr auto kKillWait = 5s;

constexpr std::array<std::string_view, 7> kStreamSchemes = {"http", "https", "rtmp", "rtmps", "rtsp", "udp", "magnet"};

std::string joined(const std::vector<std::string>& args) {
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) out += (i ? ", \"" : "\"") + args[i] + "\"";
  return out + "]";
}

// Ends a player that still runs and waits until it is reaped; one that has
// exited is not signalled (its pid may already name another process).
void end_player(platform::ChildProcess& player) {
  if (!player.running()) return;
  base::log_debug("[ExternalPlayer] Killing previous instance PID: " + std::to_string(player.pid()));
  player.kill();
  if (!player.wait_for(kKillWait)) {
    base::log_warn("[ExternalPlayer] Failed to kill PID " + std::to_string(player.pid()) + ": still running");
    return;
  }
  base::log_debug("[ExternalPlayer] Killed PID: " + std::to_string(player.pid()));
}

// The player's handle owns itself until the player exits, so a player nobody
// remembers is neither ended by a dropped handle nor left a zombie.
struct SelfHold {
  std::mutex mutex;
  bool exited = false;
  std::shared_ptr<platform::ChildProcess> child;
};

}  // namespace

bool is_player_stream_url(std::string_view url) {
  if (url.starts_with('/')) return true;
  auto scheme = base::url_scheme(url);
  if (!scheme) return false;
  for (std::string_view known : kStreamSchemes)
    if (*scheme == known) return true;
  return false;
}

std::vector<std::string> single_url_arguments(std::string_view player_path, const std::string& url) {
  std::string name = std::filesystem::path(player_path).filename().string();
  if (name == "mpv") return {"--", url};
  return {url};
}

std::string launch_failure(std::string_view player_path, std::string_view reason) {
  return "Failed to launch external player '" + std::string(player_path) + "': " + std::string(reason);
}

std::optional<pid_t> ExternalPlayerState::remembered_pid() {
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
    std::string reason = started.error().starts_with(prefix) ? started.error().substr(prefix.size()) : started.error();
    return std::unexpected(launch_failure(player_path, reason));
  }
  std::shared_ptr<platform::ChildProcess> child = *started;
  {
    std::lock_guard lock(hold->mutex);
    if (!hold->exited) hold->child = child;
  }
  base::log_debug("[ExternalPlayer] Spawned PID: " + std::to_string(child->pid()));
  return child;
}

std::expected<void, std::string> spawn_external_player(const std::string& player_path, const std::string& url,
                                                       std::vector<std::string> environment) {
  base::log_debug("[ExternalPlayer] Spawning: " + player_path + " with URL: " + base::redact_secrets(url));
  if (!is_player_stream_url(url)) return std::unexpected(std::string(kRefusedStreamUrl));
  auto started = start_player(player_path, single_url_arguments(player_path, url), std::move(environment));
  if (!started) return std::unexpected(started.error());
  return {};
}

std::expected<void, std::string> spawn_external_player_with_args(const std::string& player_path,
                                                                 std::vector<std::string> args,
                                                                 std::vector<std::string> environment) {
  base::log_debug("[ExternalPlayer] Spawning: " + player_path + " with args: " + base::redact_secrets(joined(args)));
  auto started = start_player(player_path, std::move(args), std::move(environment));
  if (!started) return std::unexpected(started.error());
  return {};
}

std::expected<void, std::string> spawn_external_player_reuse(ExternalPlayerState& state, const std::string& player_path,
                                                             const std::string& url,
                                                             std::vector<std::string> environment) {
  base::log_debug("[ExternalPlayer] Spawning (reuse): " + player_path + " with URL: " + base::redact_secrets(url));
  if (!is_player_stream_url(url)) return std::unexpected(std::string(kRefusedStreamUrl));
  // Held across the kill and the start, so two reuse calls never leave two
  // players of which only one is remembered.
  std::lock_guard lock(state.mutex);
  if (state.remembered) end_player(*state.remembered);
  auto started = start_player(player_path, single_url_arguments(player_path, url), std::move(environment));
  if (!started) return std::unexpected(started.error());
  state.remembered = *started;
  return {};
}

void kill_external_player(ExternalPlayerState& state) {
  std::lock_guard lock(state.mutex);
  std::shared_ptr<platform::ChildProcess> remembered = std::exchange(state.remembered, nullptr);
  if (remembered) end_player(*remembered);
}

}  // namespace zelmo::external
