/*
 * Runs mpv as a child process, talks to it over its IPC socket and turns its messages into the
 * events the interface hears. A start goes through one spawning caller while others wait for its
 * result; the spawn builds the arguments, launches the child, connects, sets the proxy and
 * observes the properties, and then publishes the new player. From there messages flow into
 * SidecarEvents, which remembers the last value of each property and sends a whole status after a
 * change. A command brings a dead player back with the remembered options before it sends its
 * request. The state's mutex covers the shared fields, but is released before a player is ended or
 * spawned, since both can take seconds.
 */
#include "player/mpv_sidecar.hpp"

#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "base/utf8.hpp"
#include "base/log.hpp"
#include "base/redaction.hpp"
#include "platform/child_process.hpp"
#include "platform/folders.hpp"
#include "platform/proxy_environment.hpp"
#include "player/audio_capture.hpp"
#include "player/error_classifier.hpp"
#include "player/mpv_core.hpp"
#include "player/video_output.hpp"

extern char** environ;

namespace zelmo::player {

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Each name needs its branch in SidecarEvents::property, which matches by name; the position here
// gives only the observe id.
constexpr const char* kObserved[] = {"pause",          "volume",           "mute",      "time-pos",
                                     "duration",       "demuxer-cache-state", "paused-for-cache", "core-idle",
                                     "vid",            "video-format",     "eof-reached"};

// mpv's output, bytes that are no UTF-8 replaced, for the error classifier.
std::string replace_invalid_utf8(std::string_view bytes) {
  std::string text;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Widens the window from one byte to four, the longest UTF-8 sequence, until it is valid. With
    // bytes 41 C3 A9 FF, 41 passes at length one, C3 A9 at length two, and FF runs past the end
    // and is replaced.
    std::size_t end = i + 1;
    while (end <= bytes.size() && end - i <= 4 && !base::is_valid_utf8(bytes.substr(i, end - i))) ++end;
    if (end <= bytes.size() && end - i <= 4) {
      text.append(bytes.substr(i, end - i));
      i = end;
    } else {
      // Skips one byte, not the whole failed window, so a valid character right after a stray byte
      // survives. A sequence cut off at the end gives one mark for each of its bytes.
      text += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return text;
}

double number_or(const Json& value, double fallback) { return value.is_number() ? value.get<double>() : fallback; }

// The previous run's log kept as mpv.1.log beside the new one.
std::optional<std::filesystem::path> rotated_log_file() {
  auto path = sidecar_log_path();
  // Without a private folder mpv still starts: the empty result makes sidecar_arguments leave out
  // the log option.
  if (!path || !platform::ensure_private_folder(path->parent_path())) return std::nullopt;
  std::error_code ignored;
  if (std::filesystem::exists(*path, ignored)) {
    auto previous = path->parent_path() / "mpv.1.log";
    // Errors are ignored here because a failed rotation must not keep the player from starting.
    std::filesystem::remove(previous, ignored);
    std::filesystem::rename(*path, previous, ignored);
  }
  return path;
}

}  // namespace

std::optional<std::filesystem::path> sidecar_log_path() {
  auto folder = platform::app_log_folder();
  if (!folder) return std::nullopt;
  return *folder / "mpv.log";
}

// The caller's options go last because mpv keeps the later value of a plain option given twice:
// "--cache=no" in `options` wins over the fixed "--cache=yes".
OptionList sidecar_arguments(const std::filesystem::path& socket, std::optional<std::uint64_t> window,
                             const std::optional<std::filesystem::path>& log_file, const OptionList& options) {
  OptionList list = {"--input-ipc-server=" + socket.string()};
  if (window) list.push_back("--wid=" + std::to_string(*window));
  for (const char* fixed : {"--title=ZELMO_MPV_MAIN", "--force-window=immediate", "--idle=yes", "--keep-open=yes",
                            "--cache=yes", "--no-osc", "--no-osd-bar", "--osd-level=0", "--input-default-bindings=no",
                            "--no-input-cursor", "--cursor-autohide=no", "--msg-level=all=warn"})
    list.emplace_back(fixed);
  if (log_file) list.push_back("--log-file=" + log_file->string());
  list.insert(list.end(), options.begin(), options.end());
  return list;
}

std::optional<std::string> ytdl_hook_argument(const OptionList& list, bool allowed,
                                              const std::function<std::optional<std::filesystem::path>()>& find) {
  // `find` runs only when its answer can be used. A path already in the list wins, and the second
  // attempt in start() passes `allowed` as false to get a command line without the hook.
  if (!allowed || mpv_args_have_ytdl_path(list)) return std::nullopt;
  auto found = find();
  if (!found) {
    base::log_info("[MPV] No yt-dlp/youtube-dl found; YouTube URLs may fail");
    return std::nullopt;
  }
  base::log_info("[MPV] Auto-detected yt-dlp at: " + found->string());
  // mpv takes the value of an -append option as it stands (no escapes).
  return "--script-opts-append=ytdl_hook-ytdl_path=" + found->string();
}

// ---- events ---------------------------------------------------------------

Json SidecarEvents::status() const {
  return Json{{"playing", playing_},
              {"volume", volume_},
              {"muted", muted_},
              {"position", position_},
              {"duration", duration_},
              {"pausedForCache", paused_for_cache_},
              {"coreIdle", core_idle_},
              {"eofReached", eof_reached_},
              {"videoFormat", video_format_},
              {"videoTrackId", video_track_}};
}

// Takes each message from the socket. One without an event name, or with a name not listed here,
// changes nothing.
void SidecarEvents::take(const Json& message) {
  std::string event = message.value("event", "");
  if (event == "seek") {
    emit_("mpv-seek", true);
  } else if (event == "playback-restart") {
    emit_("mpv-playback-restart", true);
  } else if (event == "file-loaded") {
    // Subtitles stay off until the interface picks a track.
    if (send_line_) send_line_(R"({"command":["set_property","sid","no"]})");
    emit_("mpv-file-loaded", true);
  } else if (event == "end-file") {
    end_file(message);
  } else if (event == "property-change") {
    auto name = message.find("name");
    auto data = message.find("data");
    // mpv gives no data for a property that is unavailable at the moment. Such a change is dropped
    // whole: the last known value stays and no status goes out.
    if (name == message.end() || !name->is_string() || data == message.end() || data->is_null()) return;
    property(name->get<std::string>(), *data);
  }
}

void SidecarEvents::end_file(const Json& message) {
  // A missing or non-text field becomes an empty string, so the payload keeps its shape.
  auto text = [&](const char* key) {
    auto found = message.find(key);
    return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  std::string reason = text("reason");
  std::string error = text("file_error");
  emit_("mpv-end-file", Json{{"reason", reason}, {"fileError", error}, {"position", position_}, {"duration", duration_}});
  if (auto classified = classify_end_file_error(reason, error)) emit_("mpv-end-file-error", *classified);
  // Other reasons, such as "stop" after a stop command, report the file's end but not a lost
  // stream.
  if (reason == "eof" || reason == "error" || reason == "network") {
    base::log_info("[MPV] Stream ended unexpectedly (reason=" + reason + "), emitting mpv-stream-ended");
    emit_("mpv-stream-ended", nullptr);
  }
}

// Stores one value, then sends the complete status built from all the stored ones. The events that
// use position_ and duration_ therefore carry the values last reported before them.
void SidecarEvents::property(const std::string& name, const Json& data) {
  if (name == "pause") {
    playing_ = data != Json(true);
  } else if (name == "volume") {
    volume_ = number_or(data, 100);
  } else if (name == "mute") {
    muted_ = data == Json(true);
  } else if (name == "time-pos") {
    position_ = number_or(data, 0);
  } else if (name == "duration") {
    duration_ = number_or(data, 0);
  } else if (name == "paused-for-cache") {
    paused_for_cache_ = data == Json(true);
  } else if (name == "core-idle") {
    core_idle_ = data == Json(true);
  } else if (name == "vid") {
    // Kept as it came, because mpv reports a number for a chosen track and another kind of value
    // when there is none.
    video_track_ = data;
  } else if (name == "video-format") {
    video_format_ = data.is_string() ? data : Json(nullptr);
  } else if (name == "eof-reached") {
    eof_reached_ = data == Json(true);
    // Reports the step from false to true, not the state: the values false, true, true, false,
    // true give two ends. Under keep-open the file stays loaded at its end, so this is where a
    // natural end shows.
    if (eof_reached_ && !last_eof_) {
      emit_("mpv-end-file", Json{{"reason", "eof"}, {"fileError", ""}, {"position", position_}, {"duration", duration_}});
      base::log_info("[MPV] EOF reached (keep-open holding file), emitting mpv-stream-ended");
      emit_("mpv-stream-ended", nullptr);
    }
    last_eof_ = eof_reached_;
  } else if (name == "demuxer-cache-state" && data.is_object()) {
    double start = number_or(data.value("cache-start", Json(nullptr)), 0);
    double end = number_or(data.value("cache-end", Json(nullptr)), 0);
    // An empty or unknown range sends nothing. With a start of 10, an end of 70 and a position of
    // 55, the cached duration is 60 and the distance behind live 15; a position past the end gives
    // 0, not a negative distance.
    if (end - start > 0)
      emit_("timeshift-update", Json{{"cacheStart", start},
                                     {"cacheEnd", end},
                                     {"timePos", position_},
                                     {"behindLive", std::max(end - position_, 0.0)},
                                     {"cachedDuration", end - start}});
  }
  emit_("mpv-status", status());
}

// ---- process and connection ----------------------------------------------

struct SidecarState::Running {
  // The callbacks given to the process hold the flag, the link and its mutex by shared pointer but
  // not this record, so they stay valid after it is gone and do not keep it alive.
  std::shared_ptr<platform::ChildProcess> process;
  std::shared_ptr<IpcConnection> connection;
  // Set before we end the player ourselves: its end is then no crash.
  std::shared_ptr<std::atomic<bool>> deliberate = std::make_shared<std::atomic<bool>>(false);
  // The connection as the exit watch sees it (it starts before there is one).
  std::shared_ptr<std::weak_ptr<IpcConnection>> link = std::make_shared<std::weak_ptr<IpcConnection>>();
  // Guards the weak pointer in `link`, which spawn() writes while the exit and message callbacks
  // may read it.
  std::shared_ptr<std::mutex> link_mutex = std::make_shared<std::mutex>();
  // The proxy it was started with: mpv reads it only at its start.
  std::vector<std::pair<std::string, std::string>> proxy;

  // A live process with a lost socket counts as dead, since no command could reach it. The zero
  // wait asks without blocking.
  bool alive() const { return process && process->running() && connection && !connection->wait_ended(0ms); }
  void end() {
    *deliberate = true;
    if (connection) connection->close();  // before the process, so no loss is reported
    if (process) {
      process->kill();
      (void)process->wait_for(2s);
    }
  }
};

SidecarState::SidecarState(std::string program, IpcOptions ipc) : program_(std::move(program)), ipc_(ipc) {}

// Ends the child with its owner, so mpv does not play on without an interface.
SidecarState::~SidecarState() { reset(); }

std::filesystem::path SidecarState::socket_path() const {
  // Our pid in the name keeps two running copies of the program from sharing a socket.
  return platform::app_runtime_folder() / ("mpv-socket-" + std::to_string(getpid()));
}

OptionList SidecarState::spawn_arguments() const {
  // These are the arguments of the latest attempt, stored before the launch, so they are there
  // even if it failed.
  std::lock_guard lock(mutex_);
  return spawn_arguments_;
}

std::optional<pid_t> SidecarState::pid() const {
  std::lock_guard lock(mutex_);
  if (!running_ || !running_->process) return std::nullopt;
  return running_->process->pid();
}

void SidecarState::set_geometry(std::optional<std::array<int, 4>> rect) {
  std::lock_guard lock(mutex_);
  geometry_ = rect;
}

std::optional<std::array<int, 4>> SidecarState::geometry() const {
  std::lock_guard lock(mutex_);
  return geometry_;
}

void SidecarState::reset() {
  std::shared_ptr<Running> old;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock but ended after it: end() may wait two seconds for the process, and
    // other callers should not be held up that long.
    old = std::exchange(running_, nullptr);
    // With the options gone, command() refuses instead of bringing the player back.
    options_.reset();
  }
  if (old) old->end();
}

std::expected<void, std::string> SidecarState::start(commands::AppHandle& app, const OptionList& options) {
  std::shared_ptr<Running> old;
  {
    std::unique_lock lock(mutex_);
    if (spawning_) {
      // A caller that arrives during a spawn shares its result, and its own options are not used.
      // It waits for the count to move rather than for spawning_ to clear, because another spawn
      // could begin before it wakes.
      std::uint64_t generation = spawn_generation_;
      spawn_done_.wait(lock, [&] { return spawn_generation_ != generation; });
      return last_spawn_;
    }
    // Stored even when the player is already running and the call returns at once: they do not
    // touch that player, but a later restart by command() uses them.
    options_ = options;
    if (running_ && running_->alive()) return {};
    old = std::exchange(running_, nullptr);
    // Set under the same lock that found no live player, so two callers cannot both go on to
    // spawn.
    spawning_ = true;
  }
  if (old) {
    base::log_warn("[MPV] Clearing MPV state for respawn...");
    old->end();
  }
  bool hook_added = false;
  // spawn() sets hook_added once the arguments are built. A failure before that, such as the
  // socket folder or the video window, leaves it false and is not tried again.
  auto started = spawn(app, options, true, hook_added);
  // A downloader that mpv cannot use must not keep the player from starting.
  if (!started && hook_added) {
    base::log_warn("[MPV] First spawn failed (" + started.error() + "). Retrying WITHOUT ytdl-hook path...");
    started = spawn(app, options, false, hook_added);
  }
  if (!started)
    if (auto surface = app.states().try_get<ExternalVideoWindow>()) surface->close();
  // The result and the new count are in place before the wake-up. It wakes everyone, because
  // start() and command() wait on the same condition for different things.
  std::lock_guard lock(mutex_);
  spawning_ = false;
  ++spawn_generation_;
  last_spawn_ = started;
  spawn_done_.notify_all();
  return started;
}

std::expected<void, std::string> SidecarState::spawn(commands::AppHandle& app, const OptionList& options,
                                                     bool ytdl_hook, bool& hook_added) {
  auto socket = socket_path();
  if (auto made = platform::ensure_private_folder(socket.parent_path()); !made) return std::unexpected(made.error());
  std::error_code ignored;
  // A previous player of this process used the same path, so its leftover socket is removed before
  // the new mpv creates its own.
  std::filesystem::remove(socket, ignored);
  // The proxy lives in the managed state, not in our environment (no setenv
  // while threads run). It reaches mpv over the socket, never on the command
  // line, which every user of the machine can read in /proc.
  std::optional<std::string> proxy = player_http_proxy(app);
  // With a window to draw into, mpv embeds its picture there; without one
  // (no display) it runs as the options say, typically with vo=null.
  std::optional<std::uint64_t> window;
  if (auto surface = app.states().try_get<ExternalVideoWindow>()) {
    auto id = surface->open();
    if (!id) return std::unexpected(id.error());
    window = *id;
  }
  // The log is rotated at each attempt, so after a retry mpv.1.log holds what the failed first
  // attempt wrote, if it wrote a log.
  OptionList args = sidecar_arguments(socket, window, rotated_log_file(), options);
  auto hook = ytdl_hook_argument(args, ytdl_hook);
  hook_added = hook.has_value();
  if (hook) args.push_back(std::move(*hook));
  {
    std::lock_guard lock(mutex_);
    spawn_arguments_ = args;
  }
  std::string joined;
  for (const auto& arg : args) joined += (joined.empty() ? "" : " ") + arg;
  // Logged through the redaction because the caller's options are part of this line.
  base::log_info("[MPV] Spawning mpv with " + std::to_string(args.size()) + " args: " + base::redact_secrets(joined));

  auto running = std::make_shared<Running>();
  auto& events = app.events();
  platform::ChildSpec spec;
  spec.program = program_;
  spec.args = args;
  if (auto active = app.states().try_get<platform::ActiveProxy>()) {
    auto current = active->current();
    // Remembered so that command() can tell when the active proxy no longer matches the one this
    // process was started with.
    running->proxy = current.variables;
    spec.environment = platform::child_environment(environ, current);
  }
  spec.on_output = [&events](std::string_view bytes) {
    std::string line = replace_invalid_utf8(bytes);
    if (auto message = classify_mpv_error(line)) {
      base::log_warn("[MPV] HTTP error report: " + *message + " | " + error_report_excerpt(line));
      events.emit("mpv-http-error", *message);
    }
  };
  spec.on_exit = [&events, deliberate = running->deliberate, link = running->link,
                  link_mutex = running->link_mutex](const platform::ChildExit& exit) {
    base::log_warn("[MPV] Process terminated. " + platform::describe_exit(exit));
    // end() sets the flag before it kills, so a reset or a respawn is not announced as a crash.
    if (*deliberate) return;
    std::shared_ptr<IpcConnection> connection;
    {
      std::lock_guard lock(*link_mutex);
      connection = link->lock();
    }
    // The socket's loss is reported first, then the process's end.
    if (connection) connection->wait_ended(2s);
    events.emit("mpv-terminated", "MPV process terminated unexpectedly");
  };
  auto child = platform::ChildProcess::spawn(std::move(spec));
  if (!child) return std::unexpected("Failed to spawn mpv: " + child.error());
  running->process = *child;
  pid_t pid = running->process->pid();
  base::log_info("[MPV] mpv spawned with pid=" + std::to_string(pid));

  IpcOptions ipc = ipc_;
  ipc.peer_pid = pid;
  ipc.peer_alive = [process = running->process] { return process->running(); };
  // Made anew for each process, so no position or end-of-file state carries over from the last
  // one. It sends through the link because the connection does not exist yet, and the message
  // callback below keeps it alive.
  auto events_state = std::make_shared<SidecarEvents>(
      [&events](std::string_view name, const Json& payload) { events.emit(name, payload); },
      [link = running->link, link_mutex = running->link_mutex](const std::string& line) {
        // The pointer is copied under the lock and used after it, so sending does not hold up the
        // exit callback. Without a connection the line is dropped.
        std::shared_ptr<IpcConnection> connection;
        {
          std::lock_guard lock(*link_mutex);
          connection = link->lock();
        }
        if (connection) connection->send_line(line);
      });
  auto connection = IpcConnection::connect(
      socket, ipc, ids_, [events_state](const Json& message) { events_state->take(message); },
      [&events] {
        base::log_error("[MPV] IPC connection lost");
        events.emit("mpv-error", "IPC connection lost");
      });
  if (!connection) {
    // Asked before end(), which kills the process: afterwards the answer could not tell a player
    // that died by itself from one that failed to connect.
    bool died = !running->process->running();
    running->end();
    if (died) {
      std::string text = "mpv process (pid=" + std::to_string(pid) + ") died during startup";
      base::log_error("[MPV] " + text);
      return std::unexpected(text + ". Check that " + program_ + " is installed and runs.");
    }
    base::log_error("[MPV] IPC connection failed: " + connection.error());
    return std::unexpected(connection.error());
  }
  running->connection = *connection;
  {
    std::lock_guard lock(*running->link_mutex);
    *running->link = running->connection;
  }
  // Before any load, so the first request of a stream already goes through it.
  if (proxy) (void)running->connection->request("set_property", Json::array({"http-proxy", *proxy}));
  // The ids run from 1 for "pause" to 11 for "eof-reached". A refused observation does not fail
  // the start.
  for (std::size_t id = 0; id < std::size(kObserved); ++id)
    (void)running->connection->request("observe_property", Json::array({id + 1, kObserved[id]}));
  {
    // Published only once connected and set up, so pid() gives nothing for a half-started player.
    std::lock_guard lock(mutex_);
    running_ = running;
  }
  events.emit("mpv-ready", true);
  // mpv plays from its own process here, so the capture gets the child's pid, not ours.
  start_audio_capture(app, static_cast<std::uint32_t>(pid));
  return {};
}

std::expected<Json, std::string> SidecarState::command(commands::AppHandle& app, const std::string& name,
                                                       const Json& args) {
  std::shared_ptr<Running> running;
  std::optional<OptionList> options;
  {
    std::unique_lock lock(mutex_);
    // Waits out a running spawn, so a command sent during start-up goes to the new player instead
    // of causing a second start.
    spawn_done_.wait(lock, [&] { return !spawning_; });
    running = running_;
    options = options_;
  }
  // No options means that start() was not called, or that reset() has cleared them since.
  if (!options) return std::unexpected(std::string("IPC not connected"));
  bool proxy_changed = false;
  if (auto active = app.states().try_get<platform::ActiveProxy>(); active && running)
    proxy_changed = active->current().variables != running->proxy;
  if (proxy_changed) {
    base::log_warn("[MPV] The proxy changed; starting mpv again for " + name);
    {
      std::lock_guard lock(mutex_);
      // Cleared only if it is still the player looked at above; another command may have put a new
      // one in its place meanwhile.
      if (running_ == running) running_ = nullptr;
    }
    running->end();
  }
  if (!running || !running->alive() || proxy_changed) {
    base::log_warn("[MPV] mpv is not running; starting it again for " + name);
    // If another caller has already revived the player, start() finds it alive and returns at
    // once.
    if (auto started = start(app, *options); !started) return std::unexpected(started.error());
    std::lock_guard lock(mutex_);
    running = running_;
  }
  // Checked again because a reset() between the start and the read above leaves no player.
  if (!running || !running->connection) return std::unexpected(std::string("IPC not connected"));
  return running->connection->request(name, args);
}

}  // namespace zelmo::player
