#pragma once
// What the download engines read from the outside programs they run: the
// "[download]" lines of yt-dlp's standard output and the status lines of
// ffmpeg's error output. Lines that do not parse give absent values, never
// an error.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zelmo::downloads {

struct YtdlpProgress {
  std::optional<double> percent;
  std::optional<std::uint64_t> total_bytes;
  std::optional<std::uint64_t> speed_bytes;  // per second
  bool operator==(const YtdlpProgress&) const = default;
};
// "[download]  45.0% of ~ 10.00MiB at 2.00MiB/s ETA 00:04" gives 45.0,
// 10485760 and 2097152; sizes in B, KiB, MiB and GiB.
YtdlpProgress parse_ytdlp_progress_line(std::string_view line);

struct FfmpegLineProgress {
  std::optional<double> position_secs;   // "time=HH:MM:SS.ss"
  std::optional<std::uint64_t> size_bytes;  // "size=<n>kB", times 1024
  bool operator==(const FfmpegLineProgress&) const = default;
};
// The recorder reads the same fields of the same lines.
FfmpegLineProgress parse_ffmpeg_progress_line(std::string_view line);

// The seconds of the input's "Duration: HH:MM:SS.ss," when that is more
// than 0.
std::optional<double> parse_ffmpeg_duration_line(std::string_view line);

}  // namespace zelmo::downloads
