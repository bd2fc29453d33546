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

// Sends JSON requests through the command harness and judges them by the answer, the rows left in
// dvr_schedules and the ids handed to a fake recorder. SetUp puts a Scheduler into the managed
// DvrState and registers the commands, which has to happen before any call. The clock always reads
// this constant, so times written as offsets from it are exact to the second. The helpers reduce
// an answer to one string, which lets refusals, conflicts and successes be compared alike.
constexpr std::int64_t kNow = 1'800'000'000;

class ScheduleCommandsTest : public zelmo::testing::DvrLibraryTest {
 protected:
  void SetUp() override {
    DvrLibraryTest::SetUp();
    auto library = std::make_shared<store::LibraryDatabase>(store::LibraryDatabase{*database_});
    // The spawn hook runs its task on the calling thread, so the id of a started recording is in
    // recorded_ by the time the hook returns. outcome() relies on this when it compares sizes
    // right after the call.
    SchedulerEnv env{.now = [] { return kNow; },
                     .period = std::chrono::hours(1),
                     .run_recording = [this](DvrSchedule schedule) -> std::expected<void, std::string> {
                       // recorded_ is written only here, and the tests take the same mutex
                       // whenever they read it.
                       std::lock_guard lock(mutex_);
                       recorded_.push_back(schedule.id);
                       return {};
                     },
                     .spawn = [](std::function<void()> task) { task(); }};
    auto state = std::make_shared<DvrState>(DvrState{library});
    // The scheduler is attached before the state is moved into the harness, since `state` is empty
    // after that move.
    state->scheduler = std::make_shared<Scheduler>(*database_, std::move(env), harness_.runtime.io());
    harness_.states.manage(std::move(state));
    register_dvr_commands(harness_.table);
  }

  // Leaves both paddings out, so a stored request gets the defaults of 60 seconds before and 300
  // after. Tests that depend on exact seconds add their own values.
  json request(std::int64_t start, std::int64_t end) {
    return {{"source_id", "src"},    {"channel_id", "s_1"},   {"channel_name", "One"},
            {"program_title", "Show"}, {"scheduled_start", start}, {"scheduled_end", end}};
  }

  // Folds three results into one string: "error: " plus the text for a failed command, "null" for
  // no conflict, or the conflict message itself.
  std::string conflicts(std::int64_t start, std::int64_t end) {
    auto answer = harness_.call("check_schedule_conflicts",
                                {{"sourceId", "src"}, {"channelId", "s_1"}, {"start", start}, {"end", end}});
    if (!answer) return "error: " + answer.error();
    return (*answer)["message"].is_null() ? "null" : (*answer)["message"].get<std::string>();
  }

  // A stored channel of the source, with or without an archive.
  void channel(const std::string& stream_id, const std::string& live_url, bool archive) {
    // The values are pasted into the SQL text, so they must not contain a single quote.
    exec("INSERT INTO channels (stream_id, source_id, name, direct_url, tv_archive) VALUES ('" + stream_id +
         "', 'src', 'One', '" + live_url + "', " + (archive ? "1" : "0") + ")");
  }

  // The answer of schedule_recording: its error text, or "stored" once a row
  // was stored (and "started" when its recording began).
  std::string outcome(const json& asked, bool record_anyway = false) {
    // The row count is taken first so that a refusal can be checked for leaving the table as it
    // was.
    const auto before = rows("SELECT COUNT(*) FROM dvr_schedules");
    std::size_t recorded_before = 0;
    {
      // The lock is confined to this block because the command below may call the fake recorder on
      // this same thread. That takes the same non-recursive mutex, so holding it across the call
      // would deadlock.
      std::lock_guard lock(mutex_);
      recorded_before = recorded_.size();
    }
    json args = {{"request", asked}};
    if (record_anyway) args["recordAnyway"] = true;
    auto answer = harness_.call("schedule_recording", args);
    if (!answer) {
      EXPECT_EQ(rows("SELECT COUNT(*) FROM dvr_schedules"), before) << "a refused request stored a row";
      return answer.error();
    }
    std::lock_guard lock(mutex_);
    // Growth of recorded_ is what tells "started" from "stored"; the row's status is not looked
    // at.
    return recorded_.size() > recorded_before ? "started" : "stored";
  }

  void limit(const std::string& value) {
    // The limit is written as quoted text, which lets a test store a value that is no number, such
    // as x.
    exec("INSERT OR REPLACE INTO sourcesMeta (source_id, max_connections) VALUES ('src', '" + value + "')");
  }

  // The watched channel, s_9, is not one the requests ask for, so a clash found through this
  // helper comes from the shared source and not from the channel.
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
  waiting["source_id"] = "other";     // not a clash with the first
  auto first = harness_.call("schedule_recording", {{"request", due}});
  auto second = harness_.call("schedule_recording", {{"request", waiting}});
  ASSERT_TRUE(first && second);
  // rows() joins columns with | and rows with ;. The due row carries the fake clock's time as
  // started_at, while the waiting row has none yet.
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
  auto until_stopped = request(kNow + 3600, 0);
  // With the same source, the open-ended recording would overlap the row stored above and be
  // refused at the default limit of one connection.
  until_stopped["source_id"] = "other";
  EXPECT_TRUE(harness_.call("schedule_recording", {{"request", until_stopped}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM dvr_schedules"), "2");
}

TEST_F(ScheduleCommandsTest, UpdateScheduleSettingsWritesPaddingsAndRecurrence) {
  ASSERT_TRUE(harness_.call("schedule_recording", {{"request", request(kNow + 3600, kNow + 7200)}}));
  ASSERT_TRUE(harness_.call("update_schedule_settings",
                            {{"id", 1}, {"startPaddingSec", 0}, {"endPaddingSec", 30}, {"recurrence", "weekly"}}));
  EXPECT_EQ(rows("SELECT start_padding_sec, end_padding_sec, recurrence FROM dvr_schedules"), "0|30|weekly");
  // A null recurrence is written as SQL NULL; it does not mean "leave the old value".
  ASSERT_TRUE(harness_.call("update_schedule_settings",
                            {{"id", 1}, {"startPaddingSec", 0}, {"endPaddingSec", 30}, {"recurrence", nullptr}}));
  EXPECT_EQ(rows("SELECT recurrence FROM dvr_schedules"), "NULL");
}

TEST_F(ScheduleCommandsTest, ConflictMessages) {
  const std::int64_t start = kNow + 3600;
  EXPECT_EQ(conflicts(start, start + 600), "null");
  ASSERT_TRUE(harness_.call("schedule_recording", {{"request", request(start, start + 600)}}));
  // No limit is stored for the source yet, so one connection is assumed and a single overlap
  // already reaches it.
  EXPECT_EQ(conflicts(start, start + 600), "1 overlapping recording(s) reaches/exceeds connection limit (1 max)");
  limit("0");
  // The slot is a day away from the stored one and overlaps nothing, but 0 overlaps still reach a
  // limit of 0.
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
  // One overlapping recording and the watched stream fit within three connections, so watching the
  // source is not a conflict by itself.
  limit("3");
  EXPECT_EQ(conflicts(kNow + 100, kNow + 600), "null");
  limit("1");
  // The stored row begins at kNow + 200 - 60 = kNow + 140 with its default start padding. A slot
  // ending at kNow + 100 misses it, which leaves watching as the only reason.
  EXPECT_EQ(conflicts(kNow + 10, kNow + 100), "you are currently watching this source");
  limit("x");
  // rfind with position 0 matches only at the start of the text, so the parser's own reason after
  // the prefix is left open.
  EXPECT_EQ(conflicts(kNow + 10, kNow + 100).rfind("error: Failed to check viewing conflict: Failed to parse "
                                                    "max_connections 'x': ",
                                                    0),
            0u);
  // The new stream replaces the watched one. The limit is still x here, yet no parse error is
  // expected once another source is being watched.
  watch("other");
  EXPECT_EQ(conflicts(kNow + 10, kNow + 100), "null");
}

TEST_F(ScheduleCommandsTest, AProgrammeThatHasEndedIsRefusedUnlessItComesFromTheArchive) {
  channel("s_1", "http://p.test/live/u/p/1.ts", true);
  channel("s_2", "http://p.test/live/u/p/2.ts", false);
  const std::string archive = "http://p.test/timeshift/u/p/60/2026-12-27:20-00/1.ts";
  struct Case {
    const char* name;
    std::int64_t end;  // with an end padding of 300
    const char* channel;
    std::optional<std::string> stream_url;
    std::string expected;
  };
  // The padded end decides: kNow - 300 + 300 is kNow and counts as ended, while kNow - 299 + 300
  // leaves one second and starts. After the end, both an archive link and a channel stored with an
  // archive are needed.
  const Case cases[] = {
      {"ended yesterday", kNow - 86'400 + 3600, "s_1", std::nullopt, "This programme has already ended"},
      {"padded end is now", kNow - 300, "s_1", std::nullopt, "This programme has already ended"},
      {"a second of the padding left", kNow - 299, "s_1", std::nullopt, "started"},
      {"ended, the channel's live link", kNow - 3600, "s_1", "http://p.test/live/u/p/1.ts",
       "This programme has already ended"},
      {"ended, an archive link of a channel without an archive", kNow - 3600, "s_2", archive,
       "This programme has already ended"},
      {"ended, from the channel's archive", kNow - 3600, "s_1", archive, "started"},
  };
  for (const auto& c : cases) {
    // Without this, a row started by an earlier case could overlap the next one and turn its
    // answer into a connection conflict.
    exec("DELETE FROM dvr_schedules");
    // The start lies 1800 seconds before the end, so it is past in every case and an accepted
    // request answers "started", not "stored".
    auto asked = request(c.end - 1800, c.end);
    asked["channel_id"] = c.channel;
    asked["end_padding_sec"] = 300;
    if (c.stream_url) asked["stream_url"] = *c.stream_url;
    EXPECT_EQ(outcome(asked), c.expected) << c.name;
  }
}

TEST_F(ScheduleCommandsTest, AClashWithTheSourcesConnectionsIsRefusedUnlessTheUserChoseToRecordAnyway) {
  const std::string full = "1 overlapping recording(s) reaches/exceeds connection limit (1 max)";
  ASSERT_EQ(outcome(request(kNow + 3600, kNow + 7200)), "stored");
  EXPECT_EQ(outcome(request(kNow + 5000, kNow + 9000)), full);
  // The flag lets the same request through, and its row counts from then on: the next slot begins
  // at kNow + 7000, before both stored ends, and so meets 2 overlaps.
  EXPECT_EQ(outcome(request(kNow + 5000, kNow + 9000), true), "stored");
  EXPECT_EQ(outcome(request(kNow + 7000, kNow + 10'000)),
            "2 overlapping recording(s) reaches/exceeds connection limit (1 max)");
  limit("3");
  // Two stored rows overlap this slot, which is below 3, so it is stored; the identical request
  // after it finds three and is refused.
  EXPECT_EQ(outcome(request(kNow + 5000, kNow + 9000)), "stored");
  EXPECT_EQ(outcome(request(kNow + 5000, kNow + 9000)), "3 overlapping recording(s) reaches/exceeds connection "
                                                        "limit (3 max)");

  // A recording until stopped holds its connection with no end in sight;
  // one of them asked for holds every later slot.
  exec("DELETE FROM dvr_schedules");
  limit("1");
  ASSERT_EQ(outcome(request(kNow - 10, 0)), "started");
  EXPECT_EQ(outcome(request(kNow + 86'400, kNow + 90'000)), full);
  exec("DELETE FROM dvr_schedules");
  ASSERT_EQ(outcome(request(kNow + 86'400, kNow + 90'000)), "stored");
  // The reverse order: the request has no end, so it runs into the slot stored for a day later.
  EXPECT_EQ(outcome(request(kNow + 3600, 0)), full);

  // Watching the source is a clash too, for a slot about to begin.
  exec("DELETE FROM dvr_schedules");
  watch("src");
  // The table is empty, so watching is the only reason given. With the flag the row is "stored"
  // and not "started", as its padded start, kNow + 40, is still ahead.
  EXPECT_EQ(outcome(request(kNow + 100, kNow + 600)), "you are currently watching this source");
  EXPECT_EQ(outcome(request(kNow + 100, kNow + 600), true), "stored");
}

}  // namespace
}  // namespace zelmo::dvr
