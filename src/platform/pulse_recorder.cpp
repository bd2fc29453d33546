/*
 * Records from PulseAudio what one process plays, or the default output's monitor while that
 * process plays nothing, and passes the samples and a steady tick to callbacks. PulseRecorder::run
 * drives the main loop on the calling thread, and the Session callbacks run inside it. Attaching
 * takes two questions to the server: the sink input tells which process and sink it belongs to,
 * then the sink tells its monitor's name, and only then is the stream opened. Sink input events
 * start the same path again when a stream appears or moves. quit may come from another thread and
 * shares only the flag and the loop pointer, both under the mutex.
 */
#include "platform/pulse_recorder.hpp"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace zelmo::platform {

namespace {

// A name the server resolves itself, so the default sink need not be looked up first.
constexpr const char* kDefaultMonitor = "@DEFAULT_MONITOR@";
// Small fragments keep the frames close to what is heard; the caller builds
// its frames from the newest samples on its own beat.
constexpr pa_usec_t kFragmentUs = 10'000;

}  // namespace

// State of one run. It is touched only from the main loop's thread, so it has no lock. A null
// `stream` means that nothing is being recorded, and callers of open_stream test it to learn
// whether opening worked.
struct PulseRecorder::Session {
  pa_mainloop_api* api = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  pa_time_event* timer = nullptr;
  // Zero means that no process is followed: the default monitor is recorded throughout.
  std::uint32_t pid = 0;
  std::uint64_t tick_us = 0;
  pa_usec_t next_tick = 0;
  Callbacks callbacks;
  // The process's sink input being followed, and the sink it plays on.
  std::optional<std::uint32_t> attached_input;
  std::uint32_t attached_sink = PA_INVALID_INDEX;
  // A sink input of the process waiting for its sink's monitor name.
  std::optional<std::uint32_t> pending_input;
  // The format for the stream of `pending_input`, kept until the sink's answer opens it.
  pa_sample_spec pending_spec{};
  // Left empty unless the connection fails; run turns a text here into its failure.
  std::string error;

  void close_stream() {
    if (!stream) return;
    // The callbacks are removed first, so that disconnecting cannot call back into the session
    // about a stream that is being given up.
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
  }

  void open_stream(const char* source, const pa_sample_spec& spec, std::uint32_t monitored_input) {
    // One stream at a time: the old one ends before the new one is made, even if the new one then
    // fails.
    close_stream();
    stream = pa_stream_new(context, "zelmo visualiser", &spec, nullptr);
    if (!stream) return;
    // Narrows the monitor to a single sink input, so other programs on the same sink are not
    // heard. It must be set before the stream connects.
    if (monitored_input != PA_INVALID_INDEX) pa_stream_set_monitor_stream(stream, monitored_input);
    pa_stream_set_read_callback(stream, &Session::on_readable, this);
    pa_stream_set_state_callback(stream, &Session::on_stream_state, this);
    pa_buffer_attr attr{};
    // The value -1 leaves a field to the server's default; only the fragment size is chosen here.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    // For 48000 Hz stereo floats, 10 ms is 480 frames of 8 bytes, so 3840 bytes.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUs, &spec));
    if (pa_stream_connect_record(stream, source, &attr, PA_STREAM_ADJUST_LATENCY) < 0) close_stream();
  }

  void record_default() {
    // Forgetting the followed input lets begin_attach take the same one again later; otherwise it
    // would return early.
    attached_input.reset();
    attached_sink = PA_INVALID_INDEX;
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 2};
    open_stream(kDefaultMonitor, spec, PA_INVALID_INDEX);
    if (callbacks.attached) callbacks.attached(false);
  }

  bool belongs_to_process(const pa_sink_input_info& info) const {
    const char* value = pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (!value || !*value) return false;
    char* end = nullptr;
    unsigned long parsed = std::strtoul(value, &end, 10);
    // The whole text must be a number: "123" matches process 123, "123x" matches none.
    return end && *end == '\0' && parsed == pid;
  }

  // Asks for the sink's monitor; the stream opens when it answers.
  void begin_attach(const pa_sink_input_info& info) {
    // Change events also come for things like the volume. Reopening for the same input on the same
    // sink would only cut a gap into the samples; after a move the sink differs, and the stream is
    // opened anew.
    if (attached_input == info.index && attached_sink == info.sink) return;
    pending_input = info.index;
    // The player's own layout, so a mono stream stays mono (right = left).
    pending_spec = {PA_SAMPLE_FLOAT32LE, info.sample_spec.rate ? info.sample_spec.rate : 48000,
                    static_cast<std::uint8_t>(std::clamp<unsigned>(info.sample_spec.channels, 1, 2))};
    pa_operation* op = pa_context_get_sink_info_by_index(context, info.sink, &Session::on_sink_info, this);
    if (op) pa_operation_unref(op);
  }

  static void on_context_state(pa_context* context, void* data) {
    auto* self = static_cast<Session*>(data);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY: self->on_ready(); break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        self->error = pa_strerror(pa_context_errno(context));
        // Makes the next pa_mainloop_iterate return a negative value, which ends the loop in run.
        self->api->quit(self->api, 1);
        break;
      default: break;
    }
  }

  void on_ready() {
    pa_context_set_subscribe_callback(context, &Session::on_event, this);
    // Subscribed before the list is asked for, so a stream that starts between the two is not
    // missed.
    if (pa_operation* op = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))
      pa_operation_unref(op);
    if (pid == 0) {
      record_default();
      return;
    }
    if (pa_operation* op = pa_context_get_sink_input_info_list(context, &Session::on_listed_input, this))
      pa_operation_unref(op);
    else
      record_default();
  }

  // Called once for each sink input and a last time with `eol` set, which is negative when the
  // request failed.
  static void on_listed_input(pa_context*, const pa_sink_input_info* info, int eol, void* data) {
    auto* self = static_cast<Session*>(data);
    if (eol != 0) {
      // The process plays nothing yet: the default monitor until it does.
      if (!self->stream && !self->pending_input) self->record_default();
      return;
    }
    if (info && self->belongs_to_process(*info)) self->begin_attach(*info);
  }

  // The answer for one input from an event. Its end needs no action, as whatever was being
  // recorded goes on.
  static void on_changed_input(pa_context*, const pa_sink_input_info* info, int eol, void* data) {
    auto* self = static_cast<Session*>(data);
    if (eol == 0 && info && self->belongs_to_process(*info)) self->begin_attach(*info);
  }

  static void on_sink_info(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* self = static_cast<Session*>(data);
    if (eol != 0) {
      // The sink went away between the two answers.
      if (self->pending_input) {
        self->pending_input.reset();
        if (!self->stream) self->record_default();
      }
      return;
    }
    if (!info || !self->pending_input || !info->monitor_source_name) return;
    std::uint32_t input = *self->pending_input;
    // Cleared before opening, so that the closing call of this same request does not take it for a
    // failure.
    self->pending_input.reset();
    self->open_stream(info->monitor_source_name, self->pending_spec, input);
    if (!self->stream) {
      self->record_default();
      return;
    }
    // Recorded only once the stream exists, so a failed opening does not count as attached.
    self->attached_input = input;
    self->attached_sink = info->index;
    if (self->callbacks.attached) self->callbacks.attached(true);
  }

  static void on_event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* data) {
    auto* self = static_cast<Session*>(data);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) return;
    auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
      // Other inputs may come and go unnoticed. With no process followed, `attached_input` is
      // empty and matches no index.
      if (self->attached_input == index) self->record_default();
      return;
    }
    if (self->pid == 0) return;
    // A new stream, or one moved to another sink: is it the process's?
    if (pa_operation* op = pa_context_get_sink_input_info(context, index, &Session::on_changed_input, self))
      pa_operation_unref(op);
  }

  static void on_stream_state(pa_stream* stream, void* data) {
    auto* self = static_cast<Session*>(data);
    if (pa_stream_get_state(stream) != PA_STREAM_FAILED) return;
    // A stream may not be freed inside its own callback: fall back on the next turn.
    pa_mainloop_api_once(
        self->api,
        [](pa_mainloop_api*, void* data) {
          auto* self = static_cast<Session*>(data);
          // Looked at again because the stream may have been replaced or closed since this call
          // was queued; a healthy successor must be left alone.
          if (!self->stream || pa_stream_get_state(self->stream) != PA_STREAM_FAILED) return;
          // The process's stream went: back to the default monitor. When
          // that one fails too there is nothing to record.
          if (self->attached_input)
            self->record_default();
          else
            self->close_stream();
        },
        self);
  }

  static void on_readable(pa_stream* stream, std::size_t, void* data) {
    auto* self = static_cast<Session*>(data);
    const pa_sample_spec* spec = pa_stream_get_sample_spec(stream);
    unsigned channels = spec ? spec->channels : 0;
    while (pa_stream_readable_size(stream) > 0) {
      const void* bytes = nullptr;
      std::size_t length = 0;
      // A length of zero means that the buffer is empty, and there is nothing to drop then.
      if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0) return;
      // A hole in the buffer (no bytes) is dropped like data.
      if (bytes && channels > 0 && self->callbacks.samples) {
        // 3840 bytes of stereo are 3840 / (4 * 2) = 480 frames, handed on as 960 interleaved
        // floats. The span is valid only during the call, as the drop below gives the memory back.
        std::size_t frames = length / (sizeof(float) * channels);
        self->callbacks.samples(std::span(static_cast<const float*>(bytes), frames * channels), channels, spec->rate);
      }
      // Needed for a hole as well: without it the next peek would return the same fragment and the
      // loop would not end.
      pa_stream_drop(stream);
    }
  }

  static void on_timer(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* data) {
    auto* self = static_cast<Session*>(data);
    if (self->callbacks.tick) self->callbacks.tick();
    // A steady beat: the next tick is due one interval after the last one was,
    // unless the loop fell behind by more than that.
    pa_usec_t now = pa_rtclock_now();
    // With a tick of 16000 due at 1000000 and handled at 1001000, the next is due at 1016000, so
    // delays do not add up. Handled at 1020000, that time has passed and the next is 1036000:
    // missed ticks are skipped, not made up in a burst.
    self->next_tick += self->tick_us;
    if (self->next_tick <= now) self->next_tick = now + self->tick_us;
    pa_context_rttime_restart(self->context, event, self->next_tick);
  }
};

PulseRecorder::PulseRecorder() = default;

PulseRecorder::~PulseRecorder() = default;

std::expected<void, std::string> PulseRecorder::run(std::uint32_t pid, std::uint64_t tick_interval_us,
                                                    Callbacks callbacks) {
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return std::unexpected(std::string("no PulseAudio main loop"));
  {
    std::lock_guard lock(mutex_);
    // A quit that came before the loop existed had nothing to wake, so the flag is checked before
    // connecting. This counts as a normal end.
    if (quit_) {
      pa_mainloop_free(loop);
      return {};
    }
    loop_ = loop;
  }
  // Lives on this stack while PulseAudio holds its address for the callbacks, so the teardown
  // below has to be complete before this function returns.
  Session session;
  session.api = pa_mainloop_get_api(loop);
  session.pid = pid;
  session.tick_us = tick_interval_us;
  session.callbacks = std::move(callbacks);
  session.context = pa_context_new(session.api, "zelmo");
  if (!session.context) {
    session.error = "no PulseAudio context";
  } else {
    pa_context_set_state_callback(session.context, &Session::on_context_state, &session);
    // Success only means that connecting has begun; the outcome arrives in on_context_state. No
    // server is started if none is running.
    if (pa_context_connect(session.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      session.error = pa_strerror(pa_context_errno(session.context));
    } else {
      // The timer does not wait for the connection or for sound, so ticks also come while nothing
      // is recorded.
      if (tick_interval_us > 0 && session.callbacks.tick) {
        session.next_tick = pa_rtclock_now() + tick_interval_us;
        session.timer = pa_context_rttime_new(session.context, session.next_tick, &Session::on_timer, &session);
      }
      for (;;) {
        {
          // The lock is released before the blocking iterate; held across it, it would keep quit
          // from ever setting the flag.
          std::lock_guard lock(mutex_);
          if (quit_) break;
        }
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
      }
    }
  }
  // Taken down from the inside out: the stream needs its context, and stream, timer and context
  // all need the loop, which is freed last.
  session.close_stream();
  if (session.timer) session.api->time_free(session.timer);
  if (session.context) {
    // Disconnecting moves the context to its terminated state. With the callback still set, that
    // would fill `error` and turn a normal quit into a failure.
    pa_context_set_state_callback(session.context, nullptr, nullptr);
    pa_context_disconnect(session.context);
    pa_context_unref(session.context);
  }
  {
    std::lock_guard lock(mutex_);
    // Cleared under the lock before the loop is freed, so quit cannot wake a loop that is gone.
    loop_ = nullptr;
  }
  pa_mainloop_free(loop);
  if (!session.error.empty()) return std::unexpected(session.error);
  return {};
}

void PulseRecorder::quit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  // Wakes the poll; the loop sees the flag before its next one.
  if (loop_) pa_mainloop_wakeup(loop_);
}

}  // namespace zelmo::platform
