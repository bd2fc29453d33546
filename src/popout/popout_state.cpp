/*
 * Starts, steers and ends one mpv process in a window of its own. popout_open ends the previous
 * player, spawns the next, connects to its socket, looks for its window and only then registers it
 * in PopoutMpvState; afterwards popout_send reaches it through the registered queue. A player
 * leaves the state through take or take_if, which hand it over under the mutex, so a close, the
 * process watcher and the exit path do not end the same one twice. A count of closes lets an open
 * notice that it was cancelled while it waited.
 */
#include "popout/popout_state.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "base/log.hpp"
#include "base/player_option_rule.hpp"
#include "base/redaction.hpp"
#include "base/stream_url.hpp"
#include "base/url_log_form.hpp"
#include "base/utf8.hpp"
#include "net/player_fetch.hpp"
#include "net/player_proxy.hpp"
#include "platform/child_process.hpp"
#include "platform/folders.hpp"
#include "platform/mpv_ipc.hpp"
#include "platform/proxy_environment.hpp"
#include "popout/popout_args.hpp"
#include "popout/popout_pipe.hpp"
#include "popout/popout_windows.hpp"
#include "store/settings_store.hpp"

extern char** environ;

namespace zelmo::popout {

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

std::string hex(std::uint64_t window) {
  // Room for "0x", 16 digits and the end mark, 19 characters in all; window 73400323 reads
  // 0x4600003.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(window));
  return text;
}

// The player's environment: ours without the proxy variables (the proxy
// reaches mpv over its socket, or not at all for SOCKS, which mpv cannot
// speak), on the main window's display.
std::vector<std::string> player_environment(const std::optional<std::string>& display) {
  std::vector<std::string> environment = platform::child_environment(environ, {});
  if (display) {
    // The inherited entry is removed first: with two DISPLAY entries, a lookup could find the old
    // one.
    std::erase_if(environment, [](const std::string& entry) { return entry.starts_with("DISPLAY="); });
    environment.push_back("DISPLAY=" + *display);
  }
  return environment;
}

std::expected<void, std::string> set_topmost(PopoutWindows& windows, std::uint64_t window, bool on_top) {
  base::log_info("[MPV-POPOUT] Keeping window " + hex(window) + " above others: " + (on_top ? "true" : "false"));
  auto done = windows.set_above(window, on_top);
  if (!done) {
    base::log_error("[MPV-POPOUT] Keep-above failed for window " + hex(window) + ": " + done.error());
    return done;
  }
  base::log_info("[MPV-POPOUT] Keep-above set for window " + hex(window));
  return {};
}

enum class Registration { registered, closed_meanwhile, died, refused };

}  // namespace

PopoutMpvState::PopoutMpvState(std::string program, PopoutTiming timing)
    : program_(std::move(program)), timing_(timing) {}

PopoutMpvState::~PopoutMpvState() {
  // With a grace of 0 the player is killed right after SIGTERM if it still runs, so destruction
  // grants it no time to end by itself.
  if (auto instance = take()) end_instance(std::move(*instance), 0ms);
}

bool PopoutMpvState::running() const {
  std::lock_guard lock(mutex_);
  return instance_.has_value();
}

std::shared_ptr<PopoutQueue> PopoutMpvState::sender() const {
  std::lock_guard lock(mutex_);
  return instance_ ? instance_->queue : nullptr;
}

std::pair<pid_t, std::uint64_t> PopoutMpvState::identity() const {
  std::lock_guard lock(mutex_);
  if (!instance_) return {0, 0};
  return {instance_->pid, instance_->window};
}

void PopoutMpvState::remember_window(pid_t pid, std::uint64_t window) {
  std::lock_guard lock(mutex_);
  // The window search runs without the lock, and another player may have taken the place since;
  // its window must not be overwritten.
  if (instance_ && instance_->pid == pid) instance_->window = window;
}

std::optional<PopoutInstance> PopoutMpvState::take() {
  std::lock_guard lock(mutex_);
  // Moves the instance out in one step, so of two callers at the same moment one gets it and the
  // other gets nothing.
  return std::exchange(instance_, std::nullopt);
}

std::optional<PopoutInstance> PopoutMpvState::take_if(pid_t pid) {
  std::lock_guard lock(mutex_);
  if (!instance_ || instance_->pid != pid) return std::nullopt;
  return std::exchange(instance_, std::nullopt);
}

std::uint64_t PopoutMpvState::closes() const {
  std::lock_guard lock(mutex_);
  return closes_;
}

void PopoutMpvState::count_close() {
  std::lock_guard lock(mutex_);
  ++closes_;
}

void PopoutMpvState::refuse_opens() {
  std::lock_guard lock(mutex_);
  refusing_ = true;
}

// Moves from `instance` only on success; after false the caller still owns the player and has to
// end it. An open that saw 5 closes is turned away once the count is 6.
bool PopoutMpvState::register_instance(PopoutInstance& instance, std::uint64_t closes_seen) {
  std::lock_guard lock(mutex_);
  // Checked under the lock the watcher takes: a player that ended before
  // this point is never registered, one that ends after it is unregistered
  // by its watcher.
  if (refusing_ || closes_ != closes_seen || instance_ || !instance.process->running()) return false;
  instance_ = std::move(instance);
  return true;
}

void end_instance(PopoutInstance instance, std::chrono::milliseconds grace) {
  // The queue closes before the connection, so that its writer starts no further line on a link
  // that is going.
  if (instance.queue) instance.queue->close();
  if (instance.connection) instance.connection->close();
  if (instance.process) {
    // Through the pidfd: a pid the system has given to another process since
    // is never signalled.
    if (instance.process->signal(SIGTERM) && !instance.process->wait_for(grace)) {
      if (grace.count() > 0)
        base::log_warn("[MPV-POPOUT] The player did not end on SIGTERM; killing pid " + std::to_string(instance.pid));
      instance.process->kill();
    }
  }
  // The error_code form does not throw, which matters when the state's destructor ends the player.
  std::error_code ignored;
  if (!instance.socket.empty()) std::filesystem::remove(instance.socket, ignored);
}

void terminate_popout(commands::AppHandle& app, PopoutMpvState& state) {
  // Counted before the take: an open that registered earlier is taken below, one that comes later
  // sees the changed count. The other way round, a player could be registered between the two
  // steps and outlive the close.
  state.count_close();
  if (auto instance = state.take()) {
    base::log_info("[MPV-POPOUT] Ending the pop-out player, pid " + std::to_string(instance->pid));
    end_instance(std::move(*instance), state.timing().term_grace);
  }
  // Sent even when nothing was registered, so an open that passes its checks sends it too, before
  // its own "popout-opened".
  app.events().emit("popout-closed", nullptr);
}

void end_popout_at_exit(commands::AppHandle& app) {
  auto state = app.states().try_get<PopoutMpvState>();
  if (!state) return;
  // Comes before the take, so that an open still waiting cannot register a player after the exit
  // has looked.
  state->refuse_opens();
  if (auto instance = state->take()) end_instance(std::move(*instance), state->timing().term_grace);
}

std::expected<void, std::string> popout_open(commands::AppHandle& app, PopoutMpvState& state, const std::string& url,
                                             bool always_on_top, const std::string& custom_params) {
  // The lines and the URL are checked before the running player is touched, so an open refused
  // here leaves it playing.
  OptionList lines = split_mpv_param_lines(custom_params);
  if (auto refused = base::refuse_page_player_entries(lines)) {
    base::log_warn("[MPV-POPOUT] " + *refused);
    return std::unexpected(*refused);
  }
  // The URL goes to the player over its socket, but it is a stream address
  // all the same: no local file, no lavfi source.
  if (auto refusal = base::refuse_network_stream_url(url)) return std::unexpected(*refusal);
  if (auto refusal = net::refuse_page_stream_fetch(app, url)) return std::unexpected(*refusal);
  // One open at a time. A close does not take this mutex, so it gets through while an open sleeps
  // below.
  std::lock_guard serial(state.open_mutex());
  const PopoutTiming& timing = state.timing();
  std::optional<Json> hwdec;
  if (auto stores = app.states().try_get<store::StoreRegistry>()) hwdec = store::read_setting(*stores, "popoutHwdecEnabled");
  OptionList user = inject_popout_defaults(std::move(lines), popout_hwdec_enabled(hwdec));

  terminate_popout(app, state);
  // Read after terminate_popout, which counts a close of its own; a number read before it would be
  // outdated, and register_instance would turn the new player away.
  std::uint64_t closes = state.closes();

  auto program = platform::find_in_path(state.program());
  if (!program) return std::unexpected("Sidecar error: " + state.program() + " was not found on the search path");
  std::filesystem::path folder = platform::app_runtime_folder();
  if (auto made = platform::ensure_private_folder(folder); !made)
    return std::unexpected("Failed to spawn popout MPV: " + made.error());
  std::filesystem::path socket = popout_socket_path(folder, getpid(), std::chrono::system_clock::now());
  OptionList args = popout_arguments(socket, always_on_top, user);
  std::string joined;
  for (const auto& arg : args) joined += (joined.empty() ? "" : " ") + arg;
  base::log_info("[MPV-POPOUT] Starting the pop-out player: " + base::redact_secrets(joined));

  auto windows = app.states().try_get<PopoutWindows>();
  // The exit callback is built before the pid is known, so it shares this number with the open; it
  // is 0 until the spawn has returned.
  auto own_pid = std::make_shared<std::atomic<pid_t>>(0);
  platform::ChildSpec spec;
  spec.program = *program;
  spec.args = args;
  spec.environment = player_environment(windows ? windows->display_name() : std::nullopt);
  spec.die_with_parent = true;
  spec.on_output = [](std::string_view line) {
    base::log_debug("[MPV-POPOUT] Output: " + base::redact_urls_in_text(base::to_valid_utf8(line)));
  };
  // The watcher: when the registered pop-out is this process, its end
  // unregisters it; a displaced one's late end leaves its successor alone.
  std::weak_ptr<PopoutMpvState> weak = app.states().try_get<PopoutMpvState>();
  spec.on_exit = [weak, own_pid, &events = app.events()](const platform::ChildExit& exit) {
    pid_t pid = own_pid->load();
    base::log_info("[MPV-POPOUT] pid " + std::to_string(pid) + " ended: " + platform::describe_exit(exit));
    auto registry = weak.lock();
    // With pid 0 the process ended before its number was stored. Nothing is registered at that
    // point, and the open itself finds the player dead.
    if (!registry || pid == 0) return;
    auto instance = registry->take_if(pid);
    if (!instance) return;
    events.emit("popout-closed", nullptr);
    base::log_info("[MPV-POPOUT] Process terminated naturally — emitted popout-closed");
    // The process has ended already; what remains is to close the queue and the connection and to
    // remove the socket file.
    end_instance(std::move(*instance), 0ms);
  };
  auto child = platform::ChildProcess::spawn(std::move(spec));
  if (!child) return std::unexpected("Failed to spawn popout MPV: " + child.error());
  std::shared_ptr<platform::ChildProcess> process = *child;
  pid_t pid = process->pid();
  own_pid->store(pid);
  base::log_info("[MPV-POPOUT] Pop-out player started, pid " + std::to_string(pid));

  // mpv creates its socket some time after it starts, so the first try is held back and further
  // tries are allowed.
  std::this_thread::sleep_for(timing.first_wait);
  platform::IpcOptions ipc;
  ipc.attempts = timing.socket_attempts;
  ipc.retry_wait = timing.socket_retry;
  ipc.peer_pid = pid;
  ipc.peer_alive = [process] { return process->running(); };
  auto connection = platform::IpcConnection::connect(
      socket, ipc, std::make_shared<std::atomic<std::uint64_t>>(0), [](const Json&) {},
      [pid] { base::log_info("[MPV-POPOUT] pid " + std::to_string(pid) + " closed its socket"); });
  // Window 0 stands for not found. Without a connection the queue stays null: the player is still
  // registered and counts as running, but popout_send finds nothing to send through.
  PopoutInstance instance{pid, 0, process, nullptr, nullptr, socket};
  if (connection) {
    instance.connection = *connection;
    instance.queue = std::make_shared<PopoutQueue>(
        [link = *connection](const std::string& line) { link->send_line(line); }, timing.full_queue_wait);
  } else {
    base::log_error("[MPV-POPOUT] No control over the pop-out: " + connection.error());
  }

  if (!windows) {
    base::log_info("[MPV-POPOUT] No window search on this display; keep-above is the player's own");
  } else {
    for (int attempt = 1; attempt <= timing.window_attempts; ++attempt) {
      instance.window = windows->find(pid);
      if (instance.window) {
        base::log_info("[MPV-POPOUT] Successfully resolved window " + hex(instance.window) + " on attempt " +
                       std::to_string(attempt));
        break;
      }
      std::this_thread::sleep_for(timing.window_retry);
    }
    if (!instance.window)
      base::log_warn("[MPV-POPOUT] Warning: Failed to find the window of PID " + std::to_string(pid) +
                     " after retries");
    else if (always_on_top)
      (void)set_topmost(*windows, instance.window, true);
  }

  // Copied out because a successful registration moves `instance` away.
  std::shared_ptr<PopoutQueue> queue = instance.queue;
  std::uint64_t window = instance.window;
  if (!state.register_instance(instance, closes)) {
    // The watcher of a player that died this early found nothing registered and sent no event, so
    // the open sends it below. After a close, terminate_popout sends the event itself.
    bool died = !process->running();
    base::log_info(died ? "[MPV-POPOUT] The player ended before it was up"
                        : "[MPV-POPOUT] The pop-out was closed while it opened");
    end_instance(std::move(instance), timing.term_grace);
    if (died) app.events().emit("popout-closed", nullptr);
    return {};
  }
  if (queue) {
    // The proxy before the stream, so the first request already goes through it.
    if (auto proxy = net::player_http_proxy(app))
      (void)queue->send(popout_command_line("set_property", Json::array({"http-proxy", *proxy})));
    (void)queue->send(popout_command_line("loadfile", Json::array({url})));
  }
  base::log_info("[Popout] Opened the pop-out with " + base::url_log_form(url) + " (window " + hex(window) + ")");
  app.events().emit("popout-opened", nullptr);
  return {};
}

bool popout_send(PopoutMpvState& state, std::string_view name, const Json& args) {
  // The shared pointer keeps the queue alive while send may wait for room, with the state's mutex
  // free. True means that there was a queue, not that the player acted on the command.
  auto queue = state.sender();
  if (!queue) return false;
  (void)queue->send(popout_command_line(name, args));
  return true;
}

std::expected<void, std::string> popout_set_always_on_top(commands::AppHandle& app, PopoutMpvState& state,
                                                          bool on_top) {
  (void)popout_send(state, "set_property", Json::array({"ontop", on_top}));
  auto [pid, window] = state.identity();
  auto windows = app.states().try_get<PopoutWindows>();
  if (!windows || pid == 0) return {};
  // popout_open may have given up before the window appeared, so the search runs once more and a
  // hit is kept for the next call. Finding none is no error, as the player's own ontop property
  // was tried above.
  if (window == 0) {
    window = windows->find(pid);
    if (window == 0) return {};
    state.remember_window(pid, window);
  }
  return set_topmost(*windows, window, on_top);
}

}  // namespace zelmo::popout
