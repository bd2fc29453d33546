#pragma once
// The background check of whole channel lists: workers run the HTTP stage on
// each channel (with retries for dead ones) and the media stage on the alive
// ones, and the scan reports to every window as it goes (`probe:progress`
// per channel, `probe:batch` with up to five results, `probe:finished` with
// a summary and a health score). One scan runs at a time; a new start
// cancels the one before. Every event carries the scan's `scan_id` when the
// page gave one, so that a page can tell a cancelled scan's late events from
// those of the scan it started next.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_read.hpp"
#include "commands/command_table.hpp"
#include "probe/probe_commands.hpp"

namespace zelmo::probe {

inline constexpr std::string_view kProbeProgressEvent = "probe:progress";
inline constexpr std::string_view kProbeBatchEvent = "probe:batch";
inline constexpr std::string_view kProbeFinishedEvent = "probe:finished";

// Results held back before a `probe:batch` goes out, and the time after
// which an arriving result flushes what is held.
inline constexpr std::size_t kProbeBatchSize = 5;
inline constexpr std::chrono::milliseconds kProbeBatchInterval{150};
inline constexpr std::chrono::milliseconds kProbeRetryWait{400};
inline constexpr std::chrono::milliseconds kProbePausePoll{100};
inline constexpr std::size_t kMaxProbeWorkers = 32;

struct ProbeChannelInput {
  std::string stream_id;
  std::string source_id;
  std::string name;
  std::string url;
  std::optional<std::string> category_id;
  std::optional<std::string> category_name;
  std::optional<std::string> user_agent;

  static const base::RecordReader<ProbeChannelInput>& json_reader();
};

struct ProbeOptions {
  std::optional<std::uint64_t> concurrency;
  std::optional<double> timeout_secs;
  std::optional<std::uint64_t> max_retries;
  std::optional<bool> capture_screenshots;  // accepted; the batch takes no stills
  std::optional<std::string> screenshots_dir;
  std::optional<bool> measure_bitrate;
  std::optional<double> bitrate_sample_secs;
  std::optional<bool> auto_save_badges;  // the page's own copy decides
  std::optional<std::string> scan_id;

  static const base::RecordReader<ProbeOptions>& json_reader();
};

// The options as the scan uses them, held to their bounds.
struct AppliedProbeOptions {
  std::size_t concurrency = 6;
  std::chrono::milliseconds timeout{8000};
  double timeout_secs_given = 8.0;  // as the page sent it, for the log
  std::uint32_t max_retries = 0;
  bool measure_bitrate = false;
  double bitrate_sample_secs = 8.0;
  std::optional<std::string> scan_id;

  // The media stage's time limit and how much of the stream it reads.
  std::chrono::milliseconds media_limit() const;
  double media_sample_secs() const;
};

AppliedProbeOptions apply_probe_options(const ProbeOptions& options);

// What a scan has counted, shared by its workers.
struct ScanCounters {
  std::atomic<std::uint64_t> processed{0}, alive{0}, dead{0}, geoblocked{0}, drm{0}, placeholder{0};
  std::atomic<std::uint64_t> quality_4k{0}, quality_1080p{0}, quality_720p{0}, quality_sd{0};
  std::atomic<std::uint64_t> latency_sum{0}, latency_count{0};

  // Counts one finished channel's status (and its latency when alive).
  void count_status(const ProbeResult& result);
  // Counts an alive channel's quality label; none moves nothing.
  void count_quality(const std::optional<std::string>& label);
};

struct ProbeSummary {
  std::uint64_t total = 0;
  std::uint64_t alive = 0, dead = 0, geoblocked = 0, drm = 0, placeholder = 0;
  std::uint64_t quality_4k = 0, quality_1080p = 0, quality_720p = 0, quality_sd = 0;
  std::optional<std::uint64_t> avg_latency_ms;
  std::uint64_t elapsed_ms = 0;
  double health_score = 0;

  nlohmann::ordered_json to_json(const std::optional<std::string>& scan_id) const;
};

// The summary of the counters; the health score weighs availability (half),
// picture quality (three tenths) and latency (a fifth), 0.0 to 10.0.
ProbeSummary summarize_scan(const ScanCounters& counters, std::uint64_t total, std::uint64_t elapsed_ms);
double probe_health_score(const ProbeSummary& summary);

// One scan's cancel and pause switches, shared by everyone that holds it.
struct ScanControl {
  std::atomic<bool> cancelled{false};
  std::atomic<bool> paused{false};
};

// The one control slot of the batch probe: the current (or last) scan's
// switches; a start replaces them, a cancel empties the slot.
class ChannelProbeControl {
 public:
  static ChannelProbeControl& instance();

  // Cancels what the slot holds and fills it with a fresh control.
  std::shared_ptr<ScanControl> replace();
  // False when the slot is empty.
  bool set_paused(bool paused);
  // Cancels and empties the slot; false when it was empty already.
  bool cancel();

 private:
  std::mutex mutex_;
  std::shared_ptr<ScanControl> current_;
};

// `start_channel_probe`, `pause_channel_probe`, `resume_channel_probe` and
// `cancel_channel_probe`.
void register_batch_probe_commands(commands::CommandTable& table, FfmpegLocator locate = find_probe_ffmpeg);

}  // namespace zelmo::probe
