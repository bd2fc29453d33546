// ffmpeg's error output during a recording: the progress fields, the speed
// sampling, the bounded and redacted tail, and which lines reach the log at
// which level.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "base/ascii_text.hpp"
#include "platform/ffmpeg_progress.hpp"

namespace zelmo::platform {
namespace {

using namespace std::chrono_literals;

TEST(FfmpegProgress, Fields) {
  // An empty optional means that the field is absent or unreadable. A kB counts 1024 bytes, so
  // 2048kB gives 2097152. A time needs exactly three parts: 01:02:03.50 is 3600 + 120 + 3.5 =
  // 3723.5 seconds, while two or four parts give nothing. A size too large for 64 bits gives
  // nothing instead of a wrapped number.
  struct Case {
    std::string line;
    std::optional<double> seconds;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"frame=  250 fps= 25 q=-1.0 size=    2048kB time=00:00:10.00 bitrate=1677.7kbits/s speed=1.0x", 10.0, 2097152},
      {"frame= 9 Lsize=     512kB time=01:02:03.50 bitrate=N/A", 3723.5, 524288},
      {"size=    1024KiB time=00:00:01.00", 1.0, 1048576},
      {"size=N/A time=N/A bitrate=N/A", std::nullopt, std::nullopt},
      {"time=00:10.00 size=", std::nullopt, std::nullopt},
      {"time=1:2:3:4", std::nullopt, std::nullopt},
      {"time=00:xx:01", std::nullopt, std::nullopt},
      {"size=99999999999999999999kB", std::nullopt, std::nullopt},
      {"Input #0, hls, from 'http://127.0.0.1/live.m3u8':", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto progress = parse_ffmpeg_progress(c.line);
    EXPECT_EQ(progress.seconds, c.seconds) << c.line;
    EXPECT_EQ(progress.bytes, c.bytes) << c.line;
  }
  // The Arabic-Indic three is a digit in Unicode but not in ASCII, so it is dropped along with the
  // letter.
  EXPECT_EQ(base::keep_ascii_digits("12a3٣4"), "1234");
}

// Collects log lines for as long as it lives. The sink captures this object, so the destructor
// must put the previous sink back before the members are gone.
struct Logged {
  std::mutex mutex;
  std::vector<std::pair<base::LogLevel, std::string>> lines;
  base::LogSink previous;
  Logged() {
    previous = base::set_log_sink([this](base::LogLevel level, std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(level, std::string(line));
    });
  }
  ~Logged() { base::set_log_sink(previous); }
};

TEST(FfmpegStderrReader, CarriageReturnsEndReportsAndSpeedIsSampled) {
  auto cells = std::make_shared<ProgressCells>();
  // The test hands every time to the reader itself, so the sampling intervals are exact and
  // nothing has to sleep.
  auto t0 = FfmpegStderrReader::Clock::time_point{} + 100s;
  FfmpegStderrReader reader(cells, 7, t0);
  reader.feed("size=     512kB time=00:00:01.00\r", t0 + 200ms);
  EXPECT_EQ(cells->bytes.load(), 524288u);
  EXPECT_EQ(cells->seconds.load(), 1.0);
  EXPECT_EQ(cells->speed.load(), 0u);  // 0.2 s is too soon to sample
  // The speed is measured from the start, not from the report at 200 ms that was too early to
  // sample: 1048576 bytes / 0.5 s = 2097152.
  reader.feed("size=    1024kB time=00:00:02.00\r", t0 + 500ms);
  EXPECT_EQ(cells->speed.load(), 2097152u);  // 1 MiB over 0.5 s
  // Fields without a value leave the cells as they were instead of setting them to zero.
  reader.feed("size=N/A time=N/A\r", t0 + 2s);
  EXPECT_EQ(cells->bytes.load(), 1048576u);
  EXPECT_EQ(cells->seconds.load(), 2.0);
  EXPECT_EQ(cells->speed.load(), 2097152u);
  reader.feed("size=    1024kB time=00:00:03.00\r\n", t0 + 5500ms);  // no growth for 5 s
  EXPECT_EQ(cells->speed.load(), 0u);
  // The stalled report became the new starting point: 1536 - 1024 = 512 KiB between 5.5 s and 6.5
  // s. Counted from the last growth at 0.5 s, the speed would come out far lower.
  reader.feed("size=    1536kB time=00:00:04.00\n", t0 + 6500ms);
  EXPECT_EQ(cells->speed.load(), 524288u);  // 512 KiB over 1 s since the reset
}

TEST(FfmpegStderrReader, ALaterPartGoesOnFromThePartsBeforeAndTellsWhenItDelivered) {
  auto cells = std::make_shared<ProgressCells>();
  auto t0 = FfmpegStderrReader::Clock::time_point{} + 100s;
  FfmpegStderrReader reader(cells, 7, t0);
  // The counts in a new part's reports begin at zero again, so the totals of the earlier parts are
  // added to them: 30 + 2 = 32 seconds and 4 + 1 = 5 MiB at the end. The cells show the earlier
  // total before the first report arrives.
  reader.continue_from(30.0, 4 * 1048576);
  EXPECT_EQ(cells->seconds.load(), 30.0);
  reader.feed("size=       0kB time=00:00:00.00\r", t0 + 1s);  // connected, nothing yet
  EXPECT_EQ(reader.advance(), std::nullopt);
  EXPECT_EQ(cells->bytes.load(), 4u * 1048576);
  reader.feed("size=     512kB time=00:00:01.00\r", t0 + 2s);
  reader.feed("size=    1024kB time=00:00:02.00\r", t0 + 3s);
  reader.feed("size=    1024kB time=00:00:02.00\r", t0 + 4s);  // stalled: no later delivery
  EXPECT_EQ(cells->seconds.load(), 32.0);
  EXPECT_EQ(cells->bytes.load(), 5u * 1048576);
  // The last growth was 512 KiB in one second. One stalled second after it does not bring the
  // speed to zero, unlike the five seconds in the case above.
  EXPECT_EQ(cells->speed.load(), 524288u);  // this part's growth, not the total's
  auto advance = reader.advance();
  ASSERT_TRUE(advance);
  EXPECT_EQ(advance->first, t0 + 2s);
  EXPECT_EQ(advance->last, t0 + 3s);
}

TEST(FfmpegStderrReader, TailIsBoundedAndRedactedAndReportsAreSparseAtDebug) {
  Logged logged;
  auto cells = std::make_shared<ProgressCells>();
  FfmpegStderrReader reader(cells, 3);
  reader.feed("Input #0, hls, from 'http://user:pw@127.0.0.1:8080/live/user/pw/1.m3u8?token=abc':\n");
  for (int i = 0; i < 500; ++i) reader.feed("size=  " + std::to_string(i) + "kB time=00:00:01.00\r");
  reader.feed("last words without a line end");
  reader.finish();
  std::string tail = reader.tail();
  EXPECT_EQ(tail.find("token"), std::string::npos);
  EXPECT_EQ(tail.find("pw"), std::string::npos);
  EXPECT_TRUE(tail.ends_with("size=  499kB time=00:00:01.00\nlast words without a line end\n"));
  // Counting the last words as one line, there is room for 199 reports before them, which are
  // numbers 301 to 499.
  EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 200);

  {
    // The block ends the lock before the next reader runs. The sink takes the same mutex, so a
    // line logged by this thread while it held the lock would lock it twice.
    std::lock_guard lock(logged.mutex);
    std::size_t reports = 0;
    for (const auto& [level, line] : logged.lines) {
      EXPECT_EQ(line.find("token"), std::string::npos) << line;
      if (line.find("time=") != std::string::npos) {
        ++reports;
        EXPECT_EQ(level, base::LogLevel::debug) << line;
      } else {
        EXPECT_EQ(level, base::LogLevel::info) << line;
      }
    }
    EXPECT_EQ(reports, 1u);  // one report in ten seconds reaches the log
  }

  // One endless line does not grow the reader beyond the byte bound.
  FfmpegStderrReader wide(cells, 4);
  std::string chunk(8192, 'x');
  for (int i = 0; i < 64; ++i) wide.feed(chunk);
  wide.finish();
  // The input was 64 * 8192 = 524288 bytes without a line end. The one byte above the bound leaves
  // room for the line end that closes the last line of the tail.
  EXPECT_LE(wide.tail().size(), FfmpegStderrReader::kTailBytes + 1);
}

}  // namespace
}  // namespace zelmo::platform
