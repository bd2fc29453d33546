// The schedule commands through the dispatcher, on a real `zelmo.db` and a
// scheduler with a fake clock and a fake recorder: instant starts at the
// padded start, the stored defaults, refused times, and the conflict texts.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dvr/dvr_commands.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/dvr_statements.hpp"
#include "support/command_harness.hpp"
#include "support/dvr_library_test.hpp"

namespace zelmo::dvr {
namespace {

using nlohmann::json;

constexpr std::int64_t kNow = 1'800'000'000;

class ScheduleCommandsTest : public zelmo::testing::DvrLibraryTest {
 protected:
  void SetUp() override {
    DvrLibraryTest::SetUp();
    auto library = std::make_shared<store::LibraryDatabase>(store::LibraryDatabase{*database_});
    SchedulerEnv env{.now = [] { return kNow; },
                     .period = std::chrono::hours(1),
                     .run_recording = [this](DvrSchedule schedule) -> std::expected<void, std::string> {
                       std::lock_guard lock(mutex_);
                       recorded_.push_back(schedule.id);
                       return {};
                     },
                     .spawn = [](std::function<void()> task) { task(); }};
    auto state = std::make_shared<DvrState>(DvrState{library});
    state->scheduler = std::make_shared<Scheduler>(*database_, std::move(env), harness_.runtime.io());
    harness_.states.manage(std::move(state));
    register_dvr_commands(harness_.table);
  }

  json request(std::int64_t start, std::int64_t end) {
    return {{"source_id", "src"},    {"channel_id", "s_1"},   {"channel_name", "One"},
            {"program_title", "Show"}, {"scheduled_start", start}, {"scheduled_end", end}};
  }

  std::string conflicts(std::int64_t start, std::int64_t end) {
    auto answer = harness_.call("check_schedule_conflicts",
                                {{"sourceId", "src"}, {"channelId", "s_1"}, {"start", start}, {"end", end}});
    if (!answer) return "error: " + answer.error();
    return (*answer)["message"].is_null() ? "null" : (*answer)["message"].get<std::string>();
  }

  void limit(const std::string& value) {
    exec("INSERT OR REPLACE INTO sourcesMeta (source_id, max_connections) VALUES ('src', '" + value + "')");
  }

  void watch(const std::string& source) {
    auto answer = harness_.call("update_playing_stream", {{"sourceId", source},
                                                          {"channelId", "s_9"},
                                                          {"channelName", "Nine"},
                                                          {"streamUrl", nullptr},
                                                          {"isPlaying", true}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
  }

  zelmo::testing::CommandHarness harness_;
  std::mutex mutex_;
  std::vector<std::int64_t> recorded_;
};

TEST_F(ScheduleCommandsTest, StartsAtOnceWhenThePaddedStartHasCome) {
  auto due = request(kNow + 60, kNow + 3600);
  due["start_padding_sec"] = 60;  // padded start = now
  auto waiting = request(kNow + 61, kNow + 3600);
  waiting["start_padding_sec"] = 60;  // one second ahead
  auto first = harness_.call("schedule_recording", {{"request", due}});
  auto second = harness_.call("schedule_recording", {{"request", waiting}});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(rows("SELECT id, status, started_at FROM dvr_schedules ORDER BY id"),
            first->dump() + "|recording|" + std::to_string(kNow) + ";" + second->dump() + "|scheduled|NULL");
  std::lock_guard lock(mutex_);
  EXPECT_EQ(recorded_, std::vector<std::int64_t>{first->get<std::int64_t>()});
}

TEST_F(ScheduleCommandsTest, StoresDefaultPaddingsAndRefusesAnEndBeforeTheStart) {
  ASSERT_TRUE(harness_.call("schedule_recording", {{"request", request(kNow + 3600, kNow + 7200)}}));
  EXPECT_EQ(rows("SELECT start_padding_sec, end_padding_sec FROM dvr_schedules"), "60|300");
  auto refused = harness_.call("schedule_recording", {{"request", request(kNow + 3600, kNow + 3599)}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Failed to schedule recording: scheduled_end is before scheduled_start");
  // An end of 0 records until stopped.
  EXPECT_TRUE(harness_.call("schedule_recording", {{"request", request(kNow + 3600, 0)}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM dvr_schedules"), "2");
}

TEST_F(ScheduleCommandsTest, UpdateScheduleSettingsWritesPaddingsAndRecurrence) {
  ASSERT_TRUE(harness_.call("schedule_recording", {{"request", request(kNow + 3600, kNow + 7200)}}));
  ASSERT_TRUE(harness_.call("update_schedule_settings",
                            {{"id", 1}, {"startPaddingSec", 0}, {"endPaddingSec", 30}, {"recurrence", "weekly"}}));
  EXPECT_EQ(rows("SELECT start_padding_sec, end_padding_sec, recurrence FROM dvr_schedules"), "0|30|weekly");
  ASSERT_TRUE(harness_.call("update_schedule_settings",
                            {{"id", 1}, {"startPaddingSec", 0}, {"endPaddingSec", 30}, {"recurrence", nullptr}}));
  EXPECT_EQ(rows("SELECT recurrence FROM dvr_schedules"), "NULL");
}

TEST_F(ScheduleCommandsTest, ConflictMessages) {
  const std::int64_t start = kNow + 3600;
  EXPECT_EQ(conflicts(start, start + 600), "null");
  ASSERT_TRUE(harness_.call("schedule_recording", {{"request", request(start, start + 600)}}));
  EXPECT_EQ(conflicts(start, start + 600), "1 overlapping recording(s) reaches/exceeds connection limit (1 max)");
  limit("0");
  EXPECT_EQ(conflicts(kNow + 90'000, kNow + 91'000),
            "0 overlapping recording(s) reaches/exceeds connection limit (0 max)");
  limit("2");
  EXPECT_EQ(conflicts(start, start + 600), "null");
}

TEST_F(ScheduleCommandsTest, WatchingTheSameSourceConflictsWithinFiveMinutes) {
  auto stored = request(kNow + 200, kNow + 600);
  stored["end_padding_sec"] = 0;
  ASSERT_TRUE(harness_.call("schedule_recording", {{"request", stored}}));
  watch("src");
  EXPECT_EQ(conflicts(kNow + 100, kNow + 600),
            "1 overlapping recording(s) reaches/exceeds connection limit (1 max), you are currently watching this "
            "source");
  EXPECT_EQ(conflicts(kNow + 5000, kNow + 6000), "null");  // starts later than 300 s from now
  limit("3");
  EXPECT_EQ(conflicts(kNow + 100, kNow + 600), "null");
  limit("1");
  EXPECT_EQ(conflicts(kNow + 10, kNow + 100), "you are currently watching this source");
  limit("x");
  EXPECT_EQ(conflicts(kNow + 10, kNow + 100).rfind("error: Failed to check viewing conflict: Failed to parse "
                                                    "max_connections 'x': ",
                                                    0),
            0u);
  watch("other");
  EXPECT_EQ(conflicts(kNow + 10, kNow + 100), "null");
}

}  // namespace
}  // namespace zelmo::dvr
