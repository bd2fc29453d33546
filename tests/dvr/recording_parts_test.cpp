// The parts of an interrupted recording: the restart schedule, the names of
// parts, the gap named in the row, and the join of real MPEG-TS parts made
// by Debian's ffmpeg into one file (and what a failed join keeps).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dvr/recording_parts.hpp"
#include "support/stream_fixtures.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::dvr::recording_parts_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = platform::FfmpegStderrReader::Clock;

TEST(RestartDelay, OneTwoFourThenEveryFiveSeconds) {
  const std::pair<int, std::chrono::seconds> cases[] = {{0, 1s}, {1, 2s}, {2, 4s}, {3, 5s}, {4, 5s}, {100, 5s}};
  for (const auto& [failed, delay] : cases) EXPECT_EQ(restart_delay(failed), delay) << failed;
}

TEST(PartPath, HiddenBesideTheFileWithTheRecordingsIdAndExtension) {
  EXPECT_EQ(part_path("/v/rec/2026-01-02T10-00-00_News_Live.ts", 42, 2), fs::path("/v/rec/.rec42.part2.ts"));
  EXPECT_EQ(part_path("/v/rec/a.ts", 4, 12), fs::path("/v/rec/.rec4.part12.ts"));
  // Recording 4's parts are not recording 42's.
  EXPECT_NE(part_path("/v/rec/a.ts", 4, 2), part_path("/v/rec/a.ts", 42, 2));
}

TEST(InterruptionText, NamesTheTimesAndTheSecondsMissing) {
  EXPECT_EQ(interruption_text(1, 12), "interrupted 1 time, 12 s missing");
  EXPECT_EQ(interruption_text(3, 21), "interrupted 3 times, 21 s missing");
  EXPECT_EQ(interruption_text(2, 0), "interrupted 2 times, 0 s missing");
}

TEST(MissingSeconds, TheTimeNoPartDeliveredFromTheFirstDeliveryToTheEnd) {
  const Clock::time_point t0{};
  using Spans = std::vector<platform::FfmpegStderrReader::Advance>;
  struct Case {
    const char* name;
    Spans spans;
    Clock::time_point end;
    std::int64_t missing;
  };
  const Case cases[] = {
      {"nothing delivered", {}, t0 + 30s, 0},
      {"one part to the end", {{t0, t0 + 30s}}, t0 + 30s, 0},
      {"a gap between two parts", {{t0, t0 + 10s}, {t0 + 18s, t0 + 30s}}, t0 + 30s, 8},
      {"a stream that never came back", {{t0 + 2s, t0 + 10s}}, t0 + 40s, 30},
      {"two gaps, rounded", {{t0, t0 + 5s}, {t0 + 9400ms, t0 + 20s}, {t0 + 27s, t0 + 40s}}, t0 + 40s, 11},
  };
  for (const auto& c : cases) EXPECT_EQ(missing_seconds(c.spans, c.end), c.missing) << c.name;
}

class JoinPartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zelmo::testing::have_debian_ffmpeg()) GTEST_SKIP() << "Debian's ffmpeg is not installed";
    fs::create_directories(folder_);
  }
  std::vector<std::string> names() {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path().filename().string());
    std::ranges::sort(found);
    return found;
  }

  zelmo::testing::TempFolder temp_;
  // A quote in the folder's name, as a user's folder may have.
  fs::path folder_ = temp_.path() / "Bob's recordings";
  fs::path file_ = folder_ / "2026-01-02T10-00-00_News_Live.ts";
};

TEST_F(JoinPartsTest, PartsBecomeTheRecordingsOneFileAndAreRemoved) {
  ASSERT_TRUE(zelmo::testing::make_finite_ts(file_, 4));
  ASSERT_TRUE(zelmo::testing::make_finite_ts(part_path(file_, 7, 2), 3));
  ASSERT_TRUE(zelmo::testing::make_finite_ts(part_path(file_, 7, 3), 2));

  auto joined = join_parts(zelmo::testing::kDebianFfmpeg, file_, 7, {part_path(file_, 7, 2), part_path(file_, 7, 3)});
  ASSERT_TRUE(joined) << joined.error();
  EXPECT_NEAR(zelmo::testing::media_seconds(file_), 9.0, 0.5);
  EXPECT_EQ(names(), std::vector<std::string>{file_.filename().string()});
}

TEST_F(JoinPartsTest, AFailedJoinKeepsTheFirstPartAsTheFileAndTheRestBesideIt) {
  ASSERT_TRUE(zelmo::testing::make_finite_ts(file_, 4));
  const auto first_size = fs::file_size(file_);
  const fs::path broken = part_path(file_, 7, 2);
  std::ofstream(broken) << "not a media file";

  auto joined = join_parts(zelmo::testing::kDebianFfmpeg, file_, 7, {broken});
  ASSERT_FALSE(joined);
  EXPECT_TRUE(joined.error().starts_with("ffmpeg could not join them: ")) << joined.error();
  EXPECT_EQ(fs::file_size(file_), first_size);
  EXPECT_NEAR(zelmo::testing::media_seconds(file_), 4.0, 0.5);
  // No list or working file left; the part stays for the user.
  EXPECT_EQ(names(), (std::vector<std::string>{".rec7.part2.ts", file_.filename().string()}));
}

TEST_F(JoinPartsTest, ALinkAtTheWorkingNameIsNeitherFollowedNorReplaced) {
  ASSERT_TRUE(zelmo::testing::make_finite_ts(file_, 2));
  ASSERT_TRUE(zelmo::testing::make_finite_ts(part_path(file_, 7, 2), 2));
  const fs::path outside = temp_.path() / "outside.ts";
  std::ofstream(outside) << "keep me";
  fs::create_symlink(outside, folder_ / ".rec7.joined.ts");

  auto joined = join_parts(zelmo::testing::kDebianFfmpeg, file_, 7, {part_path(file_, 7, 2)});
  ASSERT_FALSE(joined);
  std::ifstream kept(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
  EXPECT_TRUE(fs::is_symlink(folder_ / ".rec7.joined.ts"));
  EXPECT_NEAR(zelmo::testing::media_seconds(file_), 2.0, 0.5);
}

}  // namespace zelmo::dvr::recording_parts_test
