#pragma once
// ffmpeg's error output while it records: the "time=" and "size=" fields of
// its progress reports become three progress cells, and the rest is kept as
// a bounded tail for the failure message. Every line passes
// `redact_urls_in_text` before it is logged or given out, since ffmpeg
// prints its full input URL. Progress reports are logged at debug level, one
// in ten seconds; every other line at info level.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/output_lines.hpp"

namespace zelmo::platform {

struct FfmpegProgress {
  std::optional<double> seconds;       // from "time=HH:MM:SS.ss"
  std::optional<std::uint64_t> bytes;  // from "size=<n>kB" (or KiB), in bytes
};
FfmpegProgress parse_ffmpeg_progress(std::string_view line);

// Shared between the reader, the table entry and the list of running
// recordings; each cell is read and written on its own.
struct ProgressCells {
  std::atomic<double> seconds{0.0};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::uint64_t> speed{0};  // bytes per second; 0 while unmeasured
};

class FfmpegStderrReader {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kTailLines = 200;
  static constexpr std::size_t kTailBytes = 64 * 1024;

  FfmpegStderrReader(std::shared_ptr<ProgressCells> cells, std::int64_t recording_id,
                     Clock::time_point now = Clock::now());
  // Its line splitter calls back into it.
  FfmpegStderrReader(const FfmpegStderrReader&) = delete;
  FfmpegStderrReader& operator=(const FfmpegStderrReader&) = delete;

  // Bytes as read from the pipe; a carriage return or a line feed ends a
  // line, and empty lines are passed over. A line longer than the tail's
  // byte bound is cut there.
  void feed(std::string_view bytes, Clock::time_point now = Clock::now());
  // Hands on a last line that had no line end.
  void finish(Clock::time_point now = Clock::now());

  // A later ffmpeg of the same recording counts its "time=" and "size="
  // from zero again: the cells go on from what the parts before it held, so
  // the figures the interface shows keep growing across parts.
  void continue_from(double seconds, std::uint64_t bytes);

  // When this ffmpeg's "time=" first and last moved forward: the wall-clock
  // span in which the stream delivered. None while it never moved.
  struct Advance {
    Clock::time_point first;
    Clock::time_point last;
  };
  std::optional<Advance> advance() const { return advance_; }

  // The last lines (at most kTailLines and kTailBytes, counted as read),
  // redacted, each followed by a line feed.
  std::string tail() const;

 private:
  void line_ended(std::string_view raw);

  std::shared_ptr<ProgressCells> cells_;
  std::int64_t recording_id_;
  OutputLines lines_;
  Clock::time_point now_;  // of the bytes being fed
  std::deque<std::string> tail_;
  std::size_t tail_bytes_ = 0;
  std::uint64_t last_bytes_ = 0;
  double base_seconds_ = 0.0;
  std::uint64_t base_bytes_ = 0;
  double last_seconds_ = 0.0;
  std::optional<Advance> advance_;
  Clock::time_point sampled_at_;
  Clock::time_point logged_report_at_;
};

}  // namespace zelmo::platform
