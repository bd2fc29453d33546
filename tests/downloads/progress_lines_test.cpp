// The lines the download engines read from yt-dlp (2023.03.04) and ffmpeg.

#include <gtest/gtest.h>

#include "downloads/progress_lines.hpp"

namespace zelmo::downloads {
namespace {

TEST(ProgressLinesTest, YtdlpDownloadLines) {
  struct Case {
    const char* line;
    YtdlpProgress expected;
  };
  // Units are powers of 1024 and fractions of a byte are cut off: 752.73KiB is 770795.52 bytes and
  // must give 770795. The three values are read independently, so an unknown speed, an infinite
  // percentage or a size without a unit leaves just that one unset. Without the "[download]" tag
  // nothing is read.
  const Case cases[] = {
      {"[download]   4.1% of ~ 752.73KiB at  535.88KiB/s ETA 00:01 (frag 0/10)", {4.1, 770795, 548741}},
      {"[download] 100% of  753.84KiB in 00:00:00 at 7.44MiB/s", {100.0, 771932, 7801405}},
      {"[download]  45.0% of ~ 10.00MiB at 2.00MiB/s ETA 00:04", {45.0, 10485760, 2097152}},
      {"[download]  12.5% of 1.50GiB at 100B/s ETA 10:00", {12.5, 1610612736, 100}},
      {"[download]  12.5% of ~1.00MiB at Unknown B/s ETA Unknown", {12.5, 1048576, std::nullopt}},
      {"[download] Destination: /v/Film.mkv.temp.ts", {}},
      {"[download]  inf% of 10.00MiB at 1.00KiB/s", {std::nullopt, 10485760, 1024}},
      {"[hlsnative] Total fragments: 10", {}},
      {"  50.0% of 10.00MiB at 1.00MiB/s", {}},
      {"[download]  50.0% of 10.00 at 1.00MiB/s", {50.0, std::nullopt, 1048576}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ytdlp_progress_line(c.line), c.expected) << c.line;
}

TEST(ProgressLinesTest, FfmpegStatusAndDurationLines) {
  struct Case {
    const char* line;
    FfmpegLineProgress expected;
    std::optional<double> duration;
  };
  // Each line goes through both parsers, so a Duration line must not pass for a status line, nor
  // the reverse. ffmpeg's kB counts as 1024 bytes: 2048kB is 2097152. A size too large for 64 bits
  // is left unset instead of wrapping, and a duration of zero counts as unknown, since progress is
  // measured against it.
  const Case cases[] = {
      {"  Duration: 00:10:00.00, start: 1.400000, bitrate: N/A", {}, 600.0},
      {"  Duration: 00:00:20.02", {}, 20.02},
      {"  Duration: N/A, start: 0.000000, bitrate: N/A", {}, std::nullopt},
      {"  Duration: 00:00:00.00, start: 0.000000", {}, std::nullopt},
      {"frame=  100 fps=0.0 q=-1.0 size=    2048kB time=00:00:10.00 bitrate=1677.7kbits/s speed=20x",
       {10.0, 2097152}, std::nullopt},
      {"size=N/A time=00:01:30.50 bitrate=N/A", {90.5, std::nullopt}, std::nullopt},
      {"frame=1 size=99999999999999999999kB time=N/A", {}, std::nullopt},
      {"Input #0, hls, from 'http://127.0.0.1/x.m3u8':", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_ffmpeg_progress_line(c.line), c.expected) << c.line;
    EXPECT_EQ(parse_ffmpeg_duration_line(c.line), c.duration) << c.line;
  }
}

}  // namespace
}  // namespace zelmo::downloads
