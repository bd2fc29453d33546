/*
 * Checks a list of channels with an HTTP probe and, for the alive ones, an ffmpeg media step,
 * spread over the worker threads of one Scan. The start command fills a Scan and posts its run;
 * workers take channels from a locked queue, count them in shared atomics and send results through
 * a bounded channel to one emitter thread, which groups them into batches. Pause and cancel are
 * flags in the scan's ScanControl that workers poll between steps. The end has a fixed order: join
 * the workers, close the channel, join the emitter, then sum up and send the finished event.
 */
#include "probe/batch_probe.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <thread>

#include <boost/asio/post.hpp>

#include "base/bounded_channel.hpp"
#include "base/log.hpp"
#include "base/url_log_form.hpp"
#include "base/utf8.hpp"
#include "net/network.hpp"

namespace zelmo::probe {

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

// Results waiting for the batch emitter; a full channel holds workers back.
constexpr std::size_t kResultsCapacity = 64;
// A scan waits on its streams for as long as it runs: it has a lane of its
// own, with room for a scan that is winding down after a new one started.
constexpr commands::TransferLane kScanLane{"channel scan", 4};

// An absent value becomes JSON null, so its key still appears in the payload.
template <class T>
Json or_null(const std::optional<T>& value) {
  if (!value) return nullptr;
  return *value;
}

// Unlike or_null, an absent id adds no key at all.
void with_scan_id(Json& payload, const std::optional<std::string>& scan_id) {
  if (scan_id) payload["scan_id"] = *scan_id;
}

std::uint64_t ms_since(Clock::time_point start) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The state of one scan, kept alive by the shared pointer in the posted task. The threads capture
// a plain `this`, so run has to join them before it returns.
struct Scan {
  std::vector<ProbeChannelInput> channels;
  AppliedProbeOptions options;
  std::optional<std::filesystem::path> ffmpeg;
  net::Network network;
  std::shared_ptr<ScanControl> control;
  // Borrowed from the app handle: the hub must outlive the scan.
  commands::EventHub* events = nullptr;

  ScanCounters counters;
  Clock::time_point started;
  std::mutex queue_mutex;
  // Points into `channels`, which must not grow or shrink once run has filled the queue.
  std::deque<const ProbeChannelInput*> queue;
  base::BoundedChannel<ProbeResult> results{kResultsCapacity};

  // Called by workers and by the emitter thread, so progress and batch events can interleave in
  // any order.
  void emit(std::string_view event, const Json& payload) const {
    try {
      // The conversion is inside the try too, so a payload that fails to convert costs one event
      // and not the worker thread.
      events->emit(event, commands::Json(payload));
    } catch (...) {
      // A window that cannot take an event never stops the scan.
    }
  }

  bool cancelled() const { return control->cancelled.load(); }

  // Waits while the scan is paused; false when it is cancelled.
  bool pass_pause_gate() const {
    while (control->paused.load() && !cancelled()) std::this_thread::sleep_for(kProbePausePoll);
    // A cancel also ends a pause: the loop stops at its next poll, without waiting for a resume.
    return !cancelled();
  }

  // Null means the list is used up. Nothing is put back, so no two workers get the same entry.
  const ProbeChannelInput* next_channel() {
    std::lock_guard lock(queue_mutex);
    if (queue.empty()) return nullptr;
    const ProbeChannelInput* channel = queue.front();
    queue.pop_front();
    return channel;
  }

  // Asks once and repeats while the answer is dead; other statuses are final at once. With
  // max_retries 2 a dead channel gets up to three requests, each at least 400 ms after the one
  // before it ended.
  HttpProbeOutcome probe_with_retries(const ProbeChannelInput& channel) const {
    HttpProbeOutcome outcome = probe_http(network, channel.url, channel.user_agent, options.timeout);
    for (std::uint32_t retry = 0; outcome.status == kStatusDead && retry < options.max_retries && !cancelled();
         ++retry) {
      std::this_thread::sleep_for(kProbeRetryWait);
      // On a cancel the last dead outcome is kept and still becomes the channel's result.
      if (!pass_pause_gate()) break;
      outcome = probe_http(network, channel.url, channel.user_agent, options.timeout);
    }
    return outcome;
  }

  void run_media_step(const ProbeChannelInput& channel, ProbeResult& result) {
    // Waits out a pause; a cancel lets this channel's media step run still.
    pass_pause_gate();
    // Without ffmpeg the result keeps its HTTP facts alone and no quality is counted.
    if (!ffmpeg) return;
    FfmpegProbeInput input{*ffmpeg,
                           channel.url,
                           channel.user_agent,
                           options.media_limit(),
                           options.media_sample_secs(),
                           network.proxy};
    VideoProbeOutcome video = probe_video_with_ffmpeg(input);
    take_media_facts(result, video.info, options.measure_bitrate);
    // A second ffmpeg run after the video one has ended, so measuring bitrate lengthens the step
    // and opens the stream again.
    if (options.measure_bitrate) result.audio_bitrate_kbps = probe_audio_with_ffmpeg(input);
    // A reason already given by the HTTP stage is not overwritten.
    if (video.error && !result.error_reason) {
      result.error_reason = video.error;
      base::log_debug("[StreamProbe] " + base::url_log_form(channel.url) + ": " +
                      base::redact_urls_in_text(*video.error));
    }
    // An alive channel that never gets here, or has no label, still counts in the divisor of the
    // score's quality part and so lowers it.
    counters.count_quality(result.quality_label);
  }

  // Counts the channel as finished and describes where the scan stands.
  Json progress_for(const ProbeChannelInput& channel) {
    // Using the value of the increment itself gives each worker its own `current`. The other
    // counters are read separately and may already include channels that another worker is still
    // handling.
    const std::uint64_t current = ++counters.processed;
    const std::uint64_t elapsed = ms_since(started);
    // A first channel done within the same millisecond would otherwise divide by zero.
    const double rate = elapsed == 0 ? 0.0 : static_cast<double>(current) / (static_cast<double>(elapsed) / 1000.0);
    Json eta = nullptr;
    // At a tenth of a channel per second or slower no estimate is made and `eta_secs` stays null.
    if (rate > 0.1) {
      // With 200 channels and 50 done in 10 s the rate is 5, 150 are left and the estimate is 30
      // s. The comparison keeps the unsigned subtraction from wrapping.
      const std::uint64_t left = channels.size() > current ? channels.size() - current : 0;
      eta = static_cast<std::uint64_t>(std::ceil(static_cast<double>(left) / rate));
    }
    // The rate is shown to one decimal, 4.26 as 4.3, while the estimate above uses the unrounded
    // one.
    Json out{{"current", current},
             {"total", channels.size()},
             {"alive", counters.alive.load()},
             {"dead", counters.dead.load()},
             {"geoblocked", counters.geoblocked.load()},
             {"drm", counters.drm.load()},
             {"placeholder", counters.placeholder.load()},
             {"channels_per_sec", std::round(rate * 10.0) / 10.0},
             {"elapsed_ms", elapsed},
             {"eta_secs", eta},
             {"active_stream_name", channel.name}};
    with_scan_id(out, options.scan_id);
    return out;
  }

  void work() {
    while (true) {
      // Waiting before the take leaves the channels of a paused scan in the queue.
      if (!pass_pause_gate()) return;
      const ProbeChannelInput* channel = next_channel();
      if (!channel) return;
      // A channel taken but not probed before a cancel leaves no result.
      if (!pass_pause_gate()) return;
      HttpProbeOutcome outcome = probe_with_retries(*channel);

      ProbeResult result;
      result.stream_id = channel->stream_id;
      result.source_id = channel->source_id;
      result.name = channel->name;
      result.url = channel->url;
      result.category_id = channel->category_id;
      result.category_name = channel->category_name;
      result.status = outcome.status;
      result.http_status = outcome.http_status;
      result.latency_ms = outcome.latency_ms;
      result.error_reason = outcome.error_reason;
      // Counted before the media step and before progress_for, so the channel's own progress event
      // already includes its status.
      counters.count_status(result);
      if (result.status == kStatusAlive) run_media_step(*channel, result);

      // The numbers are taken before send, which may wait for room in the channel. With several
      // workers, progress events can therefore arrive out of the order of `current`.
      Json progress = progress_for(*channel);
      results.send(std::move(result));
      emit(kProbeProgressEvent, progress);
    }
  }

  // Runs on the emitter thread alone, so the buffer needs no lock. The loop goes on until run
  // closes the sending side.
  void emit_batches() {
    std::vector<ProbeResult> buffer;
    auto last_flush = Clock::now();
    auto flush = [&] {
      Json batch = Json::array();
      // The batch is a bare array with no place for an id of its own, so each item carries the
      // scan's id.
      for (const ProbeResult& result : buffer) {
        Json item = result.to_json();
        with_scan_id(item, options.scan_id);
        batch.push_back(std::move(item));
      }
      emit(kProbeBatchEvent, batch);
      buffer.clear();
      last_flush = Clock::now();
    };
    while (auto result = results.receive()) {
      buffer.push_back(std::move(*result));
      // The clock is looked at just when a result arrives. Results coming 40, 80 and 160 ms after
      // the last flush go out as a batch of three; five quick ones go out by count.
      if (buffer.size() >= kProbeBatchSize || Clock::now() - last_flush >= kProbeBatchInterval) flush();
    }
    // Sends the rest that filled no batch; with nothing left, no empty batch goes out.
    if (!buffer.empty()) flush();
  }

  void run() {
    started = Clock::now();
    // No lock is needed here, since no worker has been started yet.
    for (const auto& channel : channels) queue.push_back(&channel);
    // The emitter must run before any worker does: with nobody receiving, work would block for
    // good once the results channel is full, above all when it runs on this thread.
    std::thread emitter([this] { emit_batches(); });
    std::vector<std::thread> workers;
    // Threads beyond the number of channels find the queue empty and end at once.
    for (std::size_t i = 0; i < options.concurrency; ++i) {
      try {
        workers.emplace_back([this] { work(); });
      } catch (const std::system_error& e) {
        // Fewer workers than asked still finish the list.
        base::log_error(std::string("[StreamProbe] Could not start a worker: ") + e.what());
        break;
      }
    }
    // When not one thread could be started, this thread works through the list itself.
    if (workers.empty()) work();
    for (auto& worker : workers) worker.join();
    // Closed after the last worker is joined, so no result is sent to a closed channel, and before
    // the emitter is joined, which would otherwise wait for more results without end.
    results.close_sender();
    emitter.join();

    // A cancelled scan comes here too. Its total is still the whole list, while the counts cover
    // just the channels that were finished.
    const ProbeSummary summary = summarize_scan(counters, channels.size(), ms_since(started));
    char score[16];
    std::snprintf(score, sizeof score, "%.1f", summary.health_score);
    base::log_info("[StreamProbe] Scan finished in " + std::to_string(summary.elapsed_ms) + "ms: " +
                   std::to_string(summary.alive) + " alive, " + std::to_string(summary.dead) + " dead, " +
                   std::to_string(summary.geoblocked) + " geoblocked, " + std::to_string(summary.drm) +
                   " drm, score: " + score);
    // Sent after the emitter is joined, so it follows the scan's last batch.
    emit(kProbeFinishedEvent, summary.to_json(options.scan_id));
  }
};

// Built once, on the first call. The strings are the JSON keys the page sends, so renaming a
// member must leave its key alone.
const base::RecordReader<ProbeChannelInput>& channel_reader() {
  using R = ProbeChannelInput;
  static const auto reader = base::RecordReader<R>("ProbeChannelInput")
                                 .field("stream_id", &R::stream_id)
                                 .field("source_id", &R::source_id)
                                 .field("name", &R::name)
                                 .field("url", &R::url)
                                 .field("category_id", &R::category_id)
                                 .field("category_name", &R::category_name)
                                 .field("user_agent", &R::user_agent);
  return reader;
}

// The same build-once scheme for the options. Members such as `screenshots_dir` are read here
// although apply_probe_options makes no use of them.
const base::RecordReader<ProbeOptions>& options_reader() {
  using R = ProbeOptions;
  static const auto reader = base::RecordReader<R>("ProbeOptions")
                                 .field("concurrency", &R::concurrency)
                                 .field("timeout_secs", &R::timeout_secs)
                                 .field("max_retries", &R::max_retries)
                                 .field("capture_screenshots", &R::capture_screenshots)
                                 .field("screenshots_dir", &R::screenshots_dir)
                                 .field("measure_bitrate", &R::measure_bitrate)
                                 .field("bitrate_sample_secs", &R::bitrate_sample_secs)
                                 .field("auto_save_badges", &R::auto_save_badges)
                                 .field("scan_id", &R::scan_id);
  return reader;
}

// Treats NaN and infinity like an absent value. A NaN would pass through std::clamp in
// apply_probe_options and reach the llround in media_limit.
double finite_or(std::optional<double> value, double fallback) {
  return value && std::isfinite(*value) ? *value : fallback;
}

}  // namespace

const base::RecordReader<ProbeChannelInput>& ProbeChannelInput::json_reader() { return channel_reader(); }
const base::RecordReader<ProbeOptions>& ProbeOptions::json_reader() { return options_reader(); }

// A bitrate sample needs its own length plus two seconds to get going. A sample of 8 s asks for
// 10000 ms and overrides a timeout of 8000; a sample of 3 s asks for 5000 and the timeout stands.
std::chrono::milliseconds AppliedProbeOptions::media_limit() const {
  if (!measure_bitrate) return timeout;
  const auto sample = std::chrono::milliseconds(std::llround((bitrate_sample_secs + 2.0) * 1000.0));
  return std::max(timeout, sample);
}

// The value 1.0 also keeps video_probe_arguments at its quieter verbosity, which changes above one
// second.
double AppliedProbeOptions::media_sample_secs() const { return measure_bitrate ? bitrate_sample_secs : 1.0; }

// Turns the page's wishes into bounded values, so the scan itself checks nothing again. For
// concurrency, absent gives 6, 0 gives 1 and 100 gives 32.
AppliedProbeOptions apply_probe_options(const ProbeOptions& options) {
  AppliedProbeOptions applied;
  applied.concurrency =
      static_cast<std::size_t>(std::clamp<std::uint64_t>(options.concurrency.value_or(6), 1, kMaxProbeWorkers));
  // Kept for the log line; the limit in use comes from normalize_probe_timeout.
  applied.timeout_secs_given = finite_or(options.timeout_secs, 8.0);
  applied.timeout = normalize_probe_timeout(options.timeout_secs);
  // The bound is applied in 64 bits before the cast, so a huge number becomes 10 and is not cut
  // down to some arbitrary small one.
  applied.max_retries = static_cast<std::uint32_t>(std::min<std::uint64_t>(options.max_retries.value_or(0), 10));
  applied.measure_bitrate = options.measure_bitrate.value_or(false);
  // A sample of 1 s is raised to 3 and one of 60 s lowered to 15.
  applied.bitrate_sample_secs = std::clamp(finite_or(options.bitrate_sample_secs, 8.0), 3.0, 15.0);
  applied.scan_id = options.scan_id;
  return applied;
}

void ScanCounters::count_status(const ProbeResult& result) {
  if (result.status == kStatusDrm) {
    ++drm;
  } else if (result.status == kStatusDead) {
    ++dead;
  } else if (result.status == kStatusGeoblocked) {
    ++geoblocked;
  } else if (result.status != kStatusAlive) {
    // A status that is none of the four named ones lands here, so each result moves exactly one
    // status counter.
    ++placeholder;
  } else {
    ++alive;
    // An alive result may lack a latency; the separate count keeps such a channel out of the
    // average.
    if (result.latency_ms) {
      latency_sum += *result.latency_ms;
      ++latency_count;
    }
  }
}

// Labels are compared as exact text, and one that matches none of the three, such as "480p",
// counts as SD.
void ScanCounters::count_quality(const std::optional<std::string>& label) {
  if (!label) return;
  if (*label == "4K") ++quality_4k;
  else if (*label == "1080p") ++quality_1080p;
  else if (*label == "720p") ++quality_720p;
  else ++quality_sd;
}

// Adds three shares of 0.5, 0.3 and 0.2 and scales the sum to ten. With 80 of 100 alive, all
// 1080p, at 300 ms on average: 0.4 + 0.27 + 0.15 = 0.82, so 8.2.
double probe_health_score(const ProbeSummary& s) {
  const double availability = s.total == 0 ? 0.0 : static_cast<double>(s.alive) / static_cast<double>(s.total) * 0.5;
  const double quality =
      s.alive == 0 ? 0.0
                   : (static_cast<double>(s.quality_4k) * 1.0 + static_cast<double>(s.quality_1080p) * 0.9 +
                      static_cast<double>(s.quality_720p) * 0.75 + static_cast<double>(s.quality_sd) * 0.5) /
                         static_cast<double>(s.alive) * 0.3;
  // An average of 1200 ms or more earns nothing. With no latency known half the share is given, so
  // a scan with nothing alive scores 1.0.
  const double latency =
      s.avg_latency_ms
          ? (1200.0 - static_cast<double>(std::min<std::uint64_t>(*s.avg_latency_ms, 1200))) / 1200.0 * 0.2
          : 0.1;
  return std::round(std::min(std::max((availability + quality + latency) * 10.0, 0.0), 10.0) * 10.0) / 10.0;
}

// Reads the atomics one by one, which gives a consistent picture because run calls it after the
// workers are joined.
ProbeSummary summarize_scan(const ScanCounters& c, std::uint64_t total, std::uint64_t elapsed_ms) {
  ProbeSummary s;
  s.total = total;
  s.alive = c.alive.load();
  s.dead = c.dead.load();
  s.geoblocked = c.geoblocked.load();
  s.drm = c.drm.load();
  s.placeholder = c.placeholder.load();
  s.quality_4k = c.quality_4k.load();
  s.quality_1080p = c.quality_1080p.load();
  s.quality_720p = c.quality_720p.load();
  s.quality_sd = c.quality_sd.load();
  // Whole-number division: latencies of 100 and 101 average to 100. With no latency counted the
  // average stays unset.
  if (const std::uint64_t count = c.latency_count.load(); count > 0) s.avg_latency_ms = c.latency_sum.load() / count;
  s.elapsed_ms = elapsed_ms;
  // Has to come last, since the score is worked out from the fields set above.
  s.health_score = probe_health_score(s);
  return s;
}

nlohmann::ordered_json ProbeSummary::to_json(const std::optional<std::string>& scan_id) const {
  Json out{{"total", total},
           {"alive", alive},
           {"dead", dead},
           {"geoblocked", geoblocked},
           {"drm", drm},
           {"placeholder", placeholder},
           {"quality_4k", quality_4k},
           {"quality_1080p", quality_1080p},
           {"quality_720p", quality_720p},
           {"quality_sd", quality_sd},
           {"avg_latency_ms", or_null(avg_latency_ms)},
           {"elapsed_ms", elapsed_ms},
           {"health_score", health_score}};
  with_scan_id(out, scan_id);
  return out;
}

ChannelProbeControl& ChannelProbeControl::instance() {
  static ChannelProbeControl control;
  return control;
}

// The displaced scan holds its own pointer to its control, so it still sees the cancel after the
// slot has moved on.
std::shared_ptr<ScanControl> ChannelProbeControl::replace() {
  std::shared_ptr<ScanControl> old;
  {
    std::lock_guard lock(mutex_);
    old = std::move(current_);
  }
  // This just raises a flag: the old scan winds down in its own time and can overlap the new one
  // for a while.
  if (old) old->cancelled = true;
  auto fresh = std::make_shared<ScanControl>();
  std::lock_guard lock(mutex_);
  current_ = fresh;
  return fresh;
}

// True tells that the slot is filled, not that a scan is still running: run does not empty the
// slot at its end.
bool ChannelProbeControl::set_paused(bool paused) {
  std::lock_guard lock(mutex_);
  if (!current_) return false;
  current_->paused = paused;
  return true;
}

// Emptying the slot makes a later pause, resume or second cancel answer false until the next
// start.
bool ChannelProbeControl::cancel() {
  std::shared_ptr<ScanControl> old;
  {
    std::lock_guard lock(mutex_);
    old = std::move(current_);
  }
  if (!old) return false;
  old->cancelled = true;
  return true;
}

// `locate` is copied into the start command and asked at each start, so an ffmpeg that appears
// later is found by the next scan.
void register_batch_probe_commands(commands::CommandTable& table, FfmpegLocator locate) {
  using commands::AppArg;
  using commands::AppHandle;
  using commands::Arg;
  using commands::CommandKind;

  table.add(
      "start_channel_probe", CommandKind::Async,
      [locate](std::vector<ProbeChannelInput> channels, std::optional<ProbeOptions> options,
               AppHandle& app) -> std::expected<std::string, std::string> {
        // Refused before the control is replaced, so an empty list leaves a running scan alone.
        if (channels.empty()) return std::unexpected(std::string("No channels provided to probe"));
        auto scan = std::make_shared<Scan>();
        scan->control = ChannelProbeControl::instance().replace();
        scan->options = apply_probe_options(options.value_or(ProbeOptions{}));
        scan->ffmpeg = locate();
        scan->network = net::network_of(app);
        scan->events = &app.events();
        const AppliedProbeOptions& applied = scan->options;
        char timeout[32];
        std::snprintf(timeout, sizeof timeout, "%g", applied.timeout_secs_given);
        base::log_info("[StreamProbe] Starting probe for " + std::to_string(channels.size()) +
                       " channels with concurrency=" + std::to_string(applied.concurrency) + ", timeout=" + timeout +
                       "s, max_retries=" + std::to_string(applied.max_retries) +
                       ", ffmpeg=" + (scan->ffmpeg ? base::to_valid_utf8(scan->ffmpeg->string()) : "None"));
        // Moved after the log line that still reads its size, and before the post, since run takes
        // pointers into the scan's copy.
        scan->channels = std::move(channels);
        // The captured pointer keeps the scan alive. The command answers without waiting for it,
        // so outcomes reach the page as events alone.
        boost::asio::post(app.runtime().transfers(kScanLane), [scan] { scan->run(); });
        return std::string("Probe started");
      },
      Arg<std::vector<ProbeChannelInput>>{"channels"}, Arg<std::optional<ProbeOptions>>{"options"}, AppArg{});

  // Pausing stops no request under way: workers finish the current one and wait at the next gate.
  table.add("pause_channel_probe", CommandKind::Async, []() -> std::expected<void, std::string> {
    if (!ChannelProbeControl::instance().set_paused(true))
      return std::unexpected(std::string("No active scan to pause"));
    base::log_info("[StreamProbe] Scan paused");
    return {};
  });

  // Waiting workers notice at their next poll, up to about 100 ms later.
  table.add("resume_channel_probe", CommandKind::Async, []() -> std::expected<void, std::string> {
    if (!ChannelProbeControl::instance().set_paused(false))
      return std::unexpected(std::string("No active scan to resume"));
    base::log_info("[StreamProbe] Scan resumed");
    return {};
  });

  // Cancelling with an empty slot is no error; it merely logs nothing.
  table.add("cancel_channel_probe", CommandKind::Async, [] {
    if (ChannelProbeControl::instance().cancel()) base::log_info("[StreamProbe] Scan cancelled");
  });
}

}  // namespace zelmo::probe
