#include "player/mpv_core.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <mpv/client.h>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "net/player_proxy.hpp"
#include "player/audio_capture.hpp"
#include "player/error_classifier.hpp"
#include "player/video_output.hpp"

namespace zelmo::player {

using Json = nlohmann::json;
using namespace std::chrono_literals;

MpvInstance::~MpvInstance() { mpv_terminate_destroy(handle_); }

void PlayerLog::append(std::string line) {
  std::lock_guard lock(mutex_);
  if (lines_.size() >= kCapacity) lines_.pop_front();
  lines_.push_back(std::move(line));
}

std::vector<std::string> PlayerLog::lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

std::shared_ptr<MpvInstance> MpvCoreState::instance() const {
  std::lock_guard lock(mutex_);
  return mpv_;
}

std::string libmpv_failure(int code) { return "Raw(" + std::to_string(code) + ")"; }

PictureGate::PictureGate(std::shared_ptr<VideoOutput> output) : output_(std::move(output)) {
  output_->show_frames(false);
}

// The output is told under the lock, so that a late start on the pump's
// thread cannot undo a hide asked on a command's thread.
void PictureGate::hide() {
  std::lock_guard lock(mutex_);
  if (phase_ == Phase::Shown) output_->show_frames(false);
  phase_ = Phase::Hidden;
}

void PictureGate::file_started() {
  std::lock_guard lock(mutex_);
  if (phase_ == Phase::Hidden) phase_ = Phase::FileStarted;
}

bool PictureGate::playback_started() {
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::FileStarted) return false;
  phase_ = Phase::Shown;
  output_->show_frames(true);
  return true;
}

namespace {

constexpr std::string_view kLogPrefix = "[zelmo::mpv_core] ";

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::shared_ptr<MpvInstance> live_instance(commands::AppHandle& app) {
  auto state = app.states().try_get<MpvCoreState>();
  return state ? state->instance() : nullptr;
}

std::optional<double> read_double(mpv_handle* h, const char* name) {
  double value = 0;
  if (mpv_get_property(h, name, MPV_FORMAT_DOUBLE, &value) < 0) return std::nullopt;
  return value;
}

std::optional<bool> read_flag(mpv_handle* h, const char* name) {
  int value = 0;
  if (mpv_get_property(h, name, MPV_FORMAT_FLAG, &value) < 0) return std::nullopt;
  return value != 0;
}

Json number_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json node_to_json(const mpv_node& node) {
  switch (node.format) {
    case MPV_FORMAT_STRING: return node.u.string ? Json(std::string(node.u.string)) : Json(nullptr);
    case MPV_FORMAT_FLAG: return Json(node.u.flag != 0);
    case MPV_FORMAT_INT64: return Json(node.u.int64);
    case MPV_FORMAT_DOUBLE: return number_or_null(node.u.double_);
    case MPV_FORMAT_NODE_ARRAY: {
      Json out = Json::array();
      for (int i = 0; node.u.list && i < node.u.list->num; ++i) out.push_back(node_to_json(node.u.list->values[i]));
      return out;
    }
    case MPV_FORMAT_NODE_MAP: {
      Json out = Json::object();
      for (int i = 0; node.u.list && i < node.u.list->num; ++i)
        out[node.u.list->keys[i]] = node_to_json(node.u.list->values[i]);
      return out;
    }
    default: return nullptr;
  }
}

std::optional<Json> read_node(mpv_handle* h, const char* name) {
  mpv_node node{};
  if (mpv_get_property(h, name, MPV_FORMAT_NODE, &node) < 0) return std::nullopt;
  Json value = node_to_json(node);
  mpv_free_node_contents(&node);
  return value;
}

Json end_file_payload(std::string_view reason, std::optional<std::string_view> file_error, double position,
                      double duration) {
  Json payload = {{"reason", reason}, {"position", number_or_null(position)}, {"duration", number_or_null(duration)}};
  if (file_error) payload["fileError"] = *file_error;
  return payload;
}

// Drains libmpv's events as libmpv queues them (its wake-up), and every
// 100 ms besides: the log, HTTP failures, file starts, loads, the first
// frame of a file and error ends. Drained at once, a channel change shows its
// picture and reports its load or failure without waiting for the next pass.
class EventPump : public std::enable_shared_from_this<EventPump> {
 public:
  EventPump(commands::AppHandle& app, std::shared_ptr<MpvInstance> mpv, std::shared_ptr<std::atomic<bool>> stop,
            std::shared_ptr<PlayerLog> log, std::shared_ptr<PictureGate> picture)
      : events_(app.events()), mpv_(std::move(mpv)), stop_(std::move(stop)), log_(std::move(log)),
        picture_(std::move(picture)), timer_(app.runtime().io()) {}

  // libmpv calls the wake-up under its own lock, and no more once it is
  // cleared: after this no call can reach a pump that is gone.
  ~EventPump() { mpv_set_wakeup_callback(mpv_->get(), nullptr, nullptr); }

  void start() {
    mpv_request_log_messages(mpv_->get(), "warn");
    mpv_set_wakeup_callback(mpv_->get(), &EventPump::on_wakeup, this);
    boost::asio::post(timer_.get_executor(), [self = shared_from_this()] { self->pass(); });
  }

  // Emits whatever libmpv has queued so far. The status poller calls it too,
  // so an event queued before a state it read is reported before that state.
  void drain() {
    std::lock_guard lock(drain_mutex_);
    if (*stop_) return;
    drain_queue();
  }

  // Whether a file's first frame was reported since the last ask; the poller
  // then leaves out its own report of the same start.
  bool take_start_reported() { return start_reported_.exchange(false); }

 private:
  // On one of libmpv's threads: only hands a drain to the runtime, one at a time.
  static void on_wakeup(void* context) {
    auto* pump = static_cast<EventPump*>(context);
    if (pump->drain_asked_.exchange(true)) return;
    boost::asio::post(pump->timer_.get_executor(), [weak = pump->weak_from_this()] {
      auto self = weak.lock();
      if (!self) return;
      self->drain_asked_ = false;
      self->drain();
    });
  }

  void pass() {
    if (*stop_) return;
    drain();
    timer_.expires_after(100ms);
    timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (!ec) self->pass();
    });
  }

  void drain_queue() {
    mpv_handle* h = mpv_->get();
    while (true) {
      mpv_event* event = mpv_wait_event(h, 0);
      if (event->event_id == MPV_EVENT_NONE || event->event_id == MPV_EVENT_SHUTDOWN) return;
      switch (event->event_id) {
        case MPV_EVENT_LOG_MESSAGE: on_log(*static_cast<mpv_event_log_message*>(event->data)); break;
        case MPV_EVENT_START_FILE:
          last_http_error_.reset();
          picture_->file_started();
          break;
        case MPV_EVENT_END_FILE:
          picture_->hide();
          on_end_file(*static_cast<mpv_event_end_file*>(event->data));
          break;
        // libmpv's own word for a seek, as the sidecar engine reports it: a
        // jump of the position read four times a second missed seeks that
        // took longer than a tick, and seeks of a paused file.
        case MPV_EVENT_SEEK: events_.emit("mpv-seek", true); break;
        case MPV_EVENT_PLAYBACK_RESTART:
          if (picture_->playback_started()) {
            start_reported_ = true;
            events_.emit("mpv-playback-restart", true);
          }
          break;
        case MPV_EVENT_FILE_LOADED:
          mpv_set_property_string(h, "sid", "no");
          events_.emit("mpv-file-loaded", true);
          break;
        default: break;
      }
    }
  }

  void on_log(const mpv_event_log_message& message) {
    std::string_view text = message.text ? message.text : "";
    if (auto classified = classify_mpv_error(text); classified && classified != last_http_error_) {
      base::log_warn("[MPV] HTTP error report: " + *classified + " | " + error_report_excerpt(text));
      events_.emit("mpv-http-error", *classified);
      last_http_error_ = std::move(classified);
    }
    while (!text.empty() && base::ascii_space(text.back())) text.remove_suffix(1);
    log_->append("[" + std::string(message.prefix ? message.prefix : "") + ":" +
                 std::string(message.level ? message.level : "") + "] " + std::string(text));
  }

  // The natural end comes from the poller (eof-reached under keep-open); only
  // an error end is reported here, with mpv's own error for the file.
  void on_end_file(const mpv_event_end_file& end) {
    if (end.reason != MPV_END_FILE_REASON_ERROR) return;
    std::string error = mpv_error_string(end.error);
    double position = read_double(mpv_->get(), "time-pos").value_or(0.0);
    double duration = read_double(mpv_->get(), "duration").value_or(0.0);
    if (!last_http_error_) {
      if (auto classified = classify_end_file_error("error", error)) events_.emit("mpv-end-file-error", *classified);
    }
    events_.emit("mpv-end-file", end_file_payload("error", error, position, duration));
    events_.emit("mpv-stream-ended", nullptr);
  }

  commands::EventHub& events_;
  std::shared_ptr<MpvInstance> mpv_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::shared_ptr<PlayerLog> log_;
  std::shared_ptr<PictureGate> picture_;
  boost::asio::steady_timer timer_;
  std::mutex drain_mutex_;
  std::optional<std::string> last_http_error_;
  std::atomic<bool> drain_asked_ = false;
  std::atomic<bool> start_reported_ = false;
};

// Reads the player's state four times a second and derives the events that
// libmpv has no event for under keep-open.
class StatusPoller : public std::enable_shared_from_this<StatusPoller> {
 public:
  StatusPoller(commands::AppHandle& app, std::shared_ptr<MpvInstance> mpv, std::shared_ptr<std::atomic<bool>> stop,
               std::shared_ptr<EventPump> pump)
      : events_(app.events()),
        mpv_(std::move(mpv)),
        stop_(std::move(stop)),
        pump_(std::move(pump)),
        timer_(app.runtime().io()) {}

  void start() {
    timer_.expires_after(kPeriod);
    wait();
  }

 private:
  static constexpr auto kPeriod = 250ms;

  void wait() {
    if (*stop_) return;
    timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec || *self->stop_) return;
      self->tick();
      self->next();
      self->wait();
    });
  }

  // The ticks keep their times: counted from the end of each tick, the
  // reads and a busy runtime would stretch every period, and the page would
  // hear fewer than four a second. After a long stall the next tick comes at
  // once, not the missed ones one after another.
  void next() {
    const auto now = std::chrono::steady_clock::now();
    timer_.expires_at(std::max(timer_.expiry() + kPeriod, now));
  }

  Json video_track(mpv_handle* h) {
    if (auto node = read_node(h, "vid"); node && (node->is_string() || node->is_boolean() || node->is_number()))
      return *node;
    std::int64_t id = 0;
    if (mpv_get_property(h, "vid", MPV_FORMAT_INT64, &id) >= 0) return id;
    return nullptr;
  }

  void tick() {
    mpv_handle* h = mpv_->get();
    bool paused = read_flag(h, "pause").value_or(true);
    double volume = read_double(h, "volume").value_or(100.0);
    bool muted = read_flag(h, "mute").value_or(false);
    double position = read_double(h, "time-pos").value_or(0.0);
    double duration = read_double(h, "duration").value_or(0.0);
    bool paused_for_cache = read_flag(h, "paused-for-cache").value_or(false);
    bool core_idle = read_flag(h, "core-idle").value_or(true);
    bool eof = read_flag(h, "eof-reached").value_or(false);
    Json video_format = nullptr;
    if (char* format = mpv_get_property_string(h, "video-format")) {
      video_format = std::string(format);
      mpv_free(format);
    }
    Json video_track_id = video_track(h);
    // libmpv queues "file loaded" before playback leaves the idle state, but
    // the pump runs on its own timer: flush it so the page sees the load first.
    pump_->drain();

    // The pump reports a file's first frame as libmpv queues it, and the core
    // may still read as idle for a tick after: that start is then the next
    // step out of idle, not a second one. It is forgotten at the first tick
    // that finds the core busy, with or without that step.
    if (pump_->take_start_reported()) start_reported_ = true;
    if (!core_idle) {
      if (previous_idle_ && !start_reported_) events_.emit("mpv-playback-restart", true);
      start_reported_ = false;
    }
    previous_idle_ = core_idle;
    if (eof && !previous_eof_) {
      events_.emit("mpv-end-file", end_file_payload("eof", std::nullopt, position, duration));
      events_.emit("mpv-stream-ended", nullptr);
    }
    previous_eof_ = eof;

    if (auto cached = read_double(h, "demuxer-cache-duration")) {
      double start = read_double(h, "demuxer-cache-state/cache-start").value_or(0.0);
      double end = read_double(h, "demuxer-cache-state/cache-end").value_or(position + *cached);
      double span = !std::isfinite(*cached) || end - start > *cached ? end - start : *cached;
      if (span > 0) {
        events_.emit("timeshift-update", Json{{"cacheStart", number_or_null(start)},
                                              {"cacheEnd", number_or_null(end)},
                                              {"timePos", number_or_null(position)},
                                              {"behindLive", number_or_null(std::max(end - position, 0.0))},
                                              {"cachedDuration", number_or_null(span)}});
      }
    }

    events_.emit("mpv-status", Json{{"playing", !paused},
                                    {"volume", number_or_null(volume)},
                                    {"muted", muted},
                                    {"position", number_or_null(position)},
                                    {"duration", number_or_null(duration)},
                                    {"pausedForCache", paused_for_cache},
                                    {"coreIdle", core_idle},
                                    {"eofReached", eof},
                                    {"videoFormat", video_format},
                                    {"videoTrackId", video_track_id}});
  }

  commands::EventHub& events_;
  std::shared_ptr<MpvInstance> mpv_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::shared_ptr<EventPump> pump_;
  boost::asio::steady_timer timer_;
  bool previous_idle_ = true;
  bool previous_eof_ = false;
  // The pump reported a start the poller has not yet seen the core busy for.
  bool start_reported_ = false;
};

void apply_proxy(commands::AppHandle& app, mpv_handle* h, PlayerLog& log) {
  auto url = player_http_proxy(app, [&log](const std::string& notice) { log.append(std::string(kLogPrefix) + notice); });
  if (url) mpv_set_option_string(h, "http-proxy", url->c_str());
}

std::expected<std::shared_ptr<MpvInstance>, std::string> create_instance(commands::AppHandle& app,
                                                                         const OptionList& options,
                                                                         const VideoOutput& output, PlayerLog& log) {
  unsigned long version = mpv_client_api_version();
  if ((version >> 16) != 2) {
    return std::unexpected("mpv init: libmpv client API version mismatch: built for " +
                           std::to_string(MPV_CLIENT_API_VERSION >> 16) + "." +
                           std::to_string(MPV_CLIENT_API_VERSION & 0xFFFF) + ", found " +
                           std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF));
  }
  mpv_handle* raw = mpv_create();
  if (!raw) return std::unexpected("mpv init: mpv_create returned no handle");
  auto instance = std::make_shared<MpvInstance>(raw);

  constexpr std::pair<const char*, const char*> kFixed[] = {
      {"audio-client-name", "zelmo"}, {"terminal", "no"},    {"keep-open", "yes"},
      {"idle", "yes"},                {"input-default-bindings", "no"},
      {"input-media-keys", "no"},     {"input-cursor", "no"}, {"osc", "no"},
      {"osd-level", "0"},             {"volume-max", "600"},  {"background-color", "#000000"}};
  for (const auto& [name, value] : kFixed) mpv_set_option_string(raw, name, value);
  apply_proxy(app, raw, log);
  mpv_set_option_string(raw, "hwdec", "auto");
  auto output_options = output.fixed_options();
  for (const auto& [name, value] : output_options) mpv_set_option_string(raw, name.c_str(), value.c_str());
  for (const auto& entry : options) {
    if (auto parsed = parse_option_entry(entry); parsed && !has_nul(parsed->first) && !has_nul(parsed->second))
      mpv_set_option_string(raw, parsed->first.c_str(), parsed->second.c_str());
  }
  // Where the picture goes is the output's, whatever the list says.
  for (const auto& [name, value] : output_options) mpv_set_option_string(raw, name.c_str(), value.c_str());

  if (int rc = mpv_initialize(raw); rc < 0) return std::unexpected("mpv init: " + libmpv_failure(rc));
  return instance;
}

}  // namespace

std::expected<void, std::string> core_init(commands::AppHandle& app, const OptionList& options) {
  core_destroy(app);
  auto state = app.states().try_get<MpvCoreState>();
  if (!state) return std::unexpected("mpv init: the player state is not set up");
  auto output = app.states().try_get<VideoOutput>();
  if (!output) return std::unexpected("mpv init: no video area to draw into");

  auto instance = create_instance(app, options, *output, *state->log_);
  if (!instance) {
    base::log_error(std::string(kLogPrefix) + "pre-init error: " + instance.error());
    return std::unexpected(instance.error());
  }
  if (auto attached = output->attach(*instance); !attached) {
    base::log_error(std::string(kLogPrefix) + "video output error: " + attached.error());
    return std::unexpected("mpv init: " + attached.error());
  }
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto picture = std::make_shared<PictureGate>(output);
  {
    std::lock_guard lock(state->mutex_);
    state->mpv_ = *instance;
    state->shutting_down_ = stop;
    state->picture_ = picture;
  }
  auto pump = std::make_shared<EventPump>(app, *instance, stop, state->log_, picture);
  pump->start();
  std::make_shared<StatusPoller>(app, *instance, stop, pump)->start();
  app.events().emit("mpv-ready", true);
  base::log_info(std::string(kLogPrefix) + "libmpv initialized successfully");
  // libmpv plays from inside this process: its stream carries our pid.
  start_audio_capture(app, static_cast<std::uint32_t>(getpid()));
  return {};
}

void core_destroy(commands::AppHandle& app) {
  auto state = app.states().try_get<MpvCoreState>();
  std::shared_ptr<MpvInstance> instance;
  if (state) {
    std::lock_guard lock(state->mutex_);
    if (state->shutting_down_) *state->shutting_down_ = true;
  }
  app.events().emit("mpv-ready", false);
  stop_audio_capture(app);
  if (state) {
    std::lock_guard lock(state->mutex_);
    instance = std::move(state->mpv_);
    state->mpv_.reset();
    state->picture_.reset();
  }
  if (!instance) return;
  // The render context goes first: libmpv may not be destroyed under it.
  if (auto output = app.states().try_get<VideoOutput>()) output->detach();
  const char* quit[] = {"quit", nullptr};
  mpv_command(instance->get(), quit);
}

void core_hide_picture(commands::AppHandle& app) {
  auto state = app.states().try_get<MpvCoreState>();
  if (!state) return;
  std::shared_ptr<PictureGate> picture;
  {
    std::lock_guard lock(state->mutex_);
    picture = state->picture_;
  }
  if (picture) picture->hide();
}

Json core_get_property(commands::AppHandle& app, const std::string& name) {
  auto instance = live_instance(app);
  if (!instance || has_nul(name)) return nullptr;
  return read_node(instance->get(), name.c_str()).value_or(nullptr);
}

std::expected<void, std::string> core_write_property(commands::AppHandle& app, const std::string& name,
                                                     const Json& value) {
  auto instance = live_instance(app);
  if (!instance) return {};
  auto failed = [](std::string text) { return std::unexpected(std::move(text)); };
  if (has_nul(name)) return failed("Null");
  mpv_handle* h = instance->get();
  int rc = 0;
  if (value.is_boolean()) {
    int flag = value.get<bool>() ? 1 : 0;
    rc = mpv_set_property(h, name.c_str(), MPV_FORMAT_FLAG, &flag);
  } else if (value.is_number_integer() &&
             (!value.is_number_unsigned() ||
              value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
    std::int64_t number = value.get<std::int64_t>();
    rc = mpv_set_property(h, name.c_str(), MPV_FORMAT_INT64, &number);
  } else if (value.is_number()) {
    double number = value.get<double>();
    rc = mpv_set_property(h, name.c_str(), MPV_FORMAT_DOUBLE, &number);
  } else {
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    if (has_nul(text)) return failed("Null");
    const char* data = text.c_str();
    rc = mpv_set_property(h, name.c_str(), MPV_FORMAT_STRING, &data);
  }
  if (rc < 0) return failed(libmpv_failure(rc));
  return {};
}

std::expected<void, std::string> core_set_property(commands::AppHandle& app, const std::string& name,
                                                   const Json& value) {
  auto written = core_write_property(app, name, value);
  if (!written) return std::unexpected("set_property " + name + " error: " + written.error());
  return {};
}

Json core_get_track_list(commands::AppHandle& app) {
  Json list = core_get_property(app, "track-list");
  return list.is_null() ? Json::array() : list;
}

std::expected<void, std::string> core_command(commands::AppHandle& app, const std::vector<std::string>& words) {
  auto instance = live_instance(app);
  if (!instance) return {};
  std::vector<const char*> argv;
  for (const auto& word : words) {
    if (has_nul(word)) return std::unexpected(std::string("Null"));
    argv.push_back(word.c_str());
  }
  argv.push_back(nullptr);
  if (int rc = mpv_command(instance->get(), argv.data()); rc < 0) return std::unexpected(libmpv_failure(rc));
  return {};
}

std::optional<VideoRect> MpvCoreState::geometry() const {
  std::lock_guard lock(mutex_);
  return geometry_;
}

std::expected<void, std::string> core_sync_window(commands::AppHandle& app, VideoRect rect) {
  bool fill = rect.width == 0 && rect.height == 0;
  if (auto state = app.states().try_get<MpvCoreState>()) {
    std::lock_guard lock(state->mutex_);
    state->geometry_ = fill ? std::nullopt : std::optional<VideoRect>(rect);
  }
  auto output = app.states().try_get<VideoOutput>();
  if (!output) return {};
  return output->place(rect.x, rect.y, rect.width, rect.height);
}

}  // namespace zelmo::player
