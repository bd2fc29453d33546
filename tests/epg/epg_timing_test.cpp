// The timing record's answer shape and the optional timing log.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "epg/epg_commands.hpp"
#include "epg/epg_timing.hpp"
#include "support/command_harness.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::epg {
namespace {

// Expects one complete JSON document on each line. A damaged line makes parse throw, which fails
// the test, and a file that does not exist gives an empty list.
std::vector<nlohmann::json> lines_of(const std::filesystem::path& file) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

class EpgTimingLog : public ::testing::Test {
 protected:
  // The switch belongs to the whole process, not to a fixture, so it is turned off again before
  // another test can write records by accident.
  void TearDown() override { decide_epg_timing(nullptr); }
  zelmo::testing::TempFolder folder_;
};

TEST_F(EpgTimingLog, OffWithoutTheVariable) {
  decide_epg_timing(nullptr);
  append_epg_timing_record(folder_.path(), "a", "A", "http://x", {});
  // With timing off the summary still answers with success; it just leaves no file behind.
  ASSERT_TRUE(write_epg_run_summary(folder_.path(), 1, 2, 3).has_value());
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "epg_timings.jsonl"));
}

TEST_F(EpgTimingLog, RecordsCountIntoOneRunLineEachRunEnd) {
  // A lone 0xff byte is not valid UTF-8, and such a value leaves timing off.
  decide_epg_timing("\xff");
  EXPECT_FALSE(epg_timing_enabled());
  // Any value switches it on, an empty one too.
  decide_epg_timing("");
  EpgTimingRecord record;
  record.source_id = "a";
  record.inserted_programs = 10;
  record.download_ms = 5;
  record.duration_ms = 40;
  append_epg_timing_record(folder_.path(), "a", "Provider A", "http://host/xmltv.php?username=me&password=hunter2",
                           record);
  append_epg_timing_record(folder_.path(), "b", "Provider B", "http://host/b.xml", record);
  // The same record was added for two sources, so this run line holds doubled figures: 10 + 10
  // inserted, 5 + 5 ms of download and 40 + 40 ms in total. Writing it closes the run, which is
  // why the second summary starts again from 0 sources.
  ASSERT_TRUE(write_epg_run_summary(folder_.path(), 12, std::nullopt, 0).has_value());
  ASSERT_TRUE(write_epg_run_summary(folder_.path(), std::nullopt, std::nullopt, std::nullopt).has_value());

  auto lines = lines_of(folder_.path() / "epg_timings.jsonl");
  // Two source lines and then two run lines. Only the run lines carry a kind.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["url"], "http://host/xmltv.php?username=***&password=***");
  EXPECT_EQ(lines[0]["source_name"], "Provider A");
  EXPECT_EQ(lines[0]["total_ms"], 40);
  EXPECT_FALSE(lines[0].contains("kind"));
  EXPECT_FALSE(lines[0].contains("matched_channels"));
  EXPECT_EQ(lines[2]["kind"], "run");
  EXPECT_EQ(lines[2]["sources"], 2);
  EXPECT_EQ(lines[2]["total_inserted"], 20);
  EXPECT_EQ(lines[2]["sum_download_ms"], 10);
  EXPECT_EQ(lines[2]["sum_total_ms"], 80);
  EXPECT_EQ(lines[2]["alignment_max_ms"], 12);
  EXPECT_EQ(lines[2]["sources_ok"], nullptr);
  EXPECT_EQ(lines[2]["sources_failed"], 0);
  EXPECT_EQ(lines[3]["sources"], 0);
  EXPECT_EQ(lines[3]["wall_ms"], 0);
}

TEST(EpgTimingRunEnd, TakesWholeNumbersAndAnswersNullWhileTimingIsOff) {
  // This test has no fixture to reset the switch, so it does so itself.
  decide_epg_timing(nullptr);
  zelmo::testing::CommandHarness harness;
  register_epg_commands(harness.table);
  auto ended = harness.call("epg_timing_run_end", {{"alignmentMaxMs", 12}, {"sourcesOk", 3}});
  ASSERT_TRUE(ended.has_value()) << ended.error();
  EXPECT_TRUE(ended->is_null());
  // A fraction is refused even while timing is off, because the arguments are checked in any case.
  // Leaving out sourcesFailed in the call above was accepted.
  auto fraction = harness.call("epg_timing_run_end", {{"alignmentMaxMs", 12.5}});
  ASSERT_FALSE(fraction.has_value());
  EXPECT_TRUE(fraction.error().starts_with("invalid args `alignmentMaxMs` for command `epg_timing_run_end`: "))
      << fraction.error();
}

TEST(EpgTimingRecordText, LogLineNamesEveryFigureWithTheUrlMasked) {
  // The values are given by position, so a field added in the middle of the record would shift all
  // that follow. The log line has an order of its own: 90 is the total, 1234 the bytes, and 10, 0,
  // 20, 30 and 5 are the times of the single steps.
  EpgTimingRecord r{"src", 4, 3, 3, 1, 2, 90, 1234, 10, 0, 20, 30, 5};
  EXPECT_EQ(epg_timing_log_line("Src (src)", "http://h/g.xml?password=pw", r),
            "[EPG TIMING] source=\"Src (src)\" url=\"http://h/g.xml?password=***\" download_ms=10 decompress_ms=0 "
            "parse_ms=20 insert_ms=30 lock_wait_ms=5 total_ms=90 bytes=1234 programs=4 matched=3 inserted=3 "
            "unmatched_channels=1");
}

}  // namespace
}  // namespace zelmo::epg
