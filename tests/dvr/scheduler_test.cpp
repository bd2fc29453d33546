// The recording scheduler on a real `zelmo.db`, with a fake clock, a short
// fake period and a fake recorder: which rows are due, the order they start
// in, the recurrence rules, cancels and two starters of one row.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dvr/dvr_statements.hpp"
#include "dvr/scheduler.hpp"
#include "support/dvr_library_test.hpp"

namespace zelmo::dvr {
// This file's own namespace: the tests of a folder compile as one unit.
namespace scheduler_test {

using namespace std::chrono_literals;

// Unix seconds for 2027-01-15 08:00:00 UTC. Tests write row times as offsets from it, so each
// expected boundary can be read off the offset.
constexpr std::int64_t kNow = 1'800'000'000;

// The fake recorder notes the id it was given and then blocks until released_ is set, so a test
// can look at rows while their recordings are still under way. mutex_ guards started_, released_,
// defer_ and deferred_ once tasks can run.
class SchedulerTest : public zelmo::testing::DvrLibraryTest {
 protected:
  // The order matters: a recording still waiting on released_ would keep pool_.join() from
  // returning, and the work guard in the io thread keeps io_.run() going until io_.stop().
  void TearDown() override {
    release_recordings();
    pool_.join();
    io_.stop();
    if (io_thread_.joinable()) io_thread_.join();
  }

  // period_ is read when env() is called, so a test has to change it first. The clock goes through
  // now_ on each call, so a later change of now_ is seen by a scheduler that is already running.
  SchedulerEnv env() {
    return SchedulerEnv{
        .now = [this] { return now_.load(); },
        .period = period_,
        .run_recording =
            [this](DvrSchedule schedule) -> std::expected<void, std::string> {
          std::unique_lock lock(mutex_);
          started_.push_back(schedule.id);
          changed_.notify_all();
          // The wait gives up mutex_, so several recordings can be held here at the same time
          // while the test reads started_.
          changed_.wait(lock, [this] { return released_; });
          if (fail_recordings_) return std::unexpected(std::string("Recording cancelled by user"));
          return {};
        },
        .spawn =
            [this](std::function<void()> task) {
              std::lock_guard lock(mutex_);
              if (defer_) {
                deferred_.push_back(std::move(task));
                return;
              }
              // post() never runs the task inside the call. That is why mutex_ may be held here
              // although the task locks it again in run_recording.
              boost::asio::post(pool_, std::move(task));
            }};
  }

  // Runs the held tasks one after the other in launch order, recordings
  // ending at once.
  void run_deferred() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      // The tasks are moved out so they can run without mutex_, which run_recording takes.
      // released_ has to be true by then: they run on the calling thread, and the first would
      // otherwise wait for a release nobody could give.
      tasks.swap(deferred_);
      // Later launches go to the pool again.
      defer_ = false;
      released_ = true;
    }
    for (auto& task : tasks) task();
  }

  // start and end are the times without padding: with the default padding a start of kNow + 120 is
  // due from kNow + 60, and 300 s are added to the end. An end of 0 means no end. A failed insert
  // is reported as a test failure and answers 0.
  std::int64_t schedule(std::int64_t start, std::int64_t end, std::int32_t start_padding = 60,
                        std::optional<std::string> recurrence = std::nullopt) {
    ScheduleRequest request{.source_id = "src",
                            .channel_id = "s_1",
                            .channel_name = "One",
                            .program_title = "Show",
                            .scheduled_start = start,
                            .scheduled_end = end,
                            .start_padding_sec = start_padding,
                            .end_padding_sec = 300,
                            .series_match_title = "Show",
                            .recurrence = std::move(recurrence),
                            .stream_url = "http://127.0.0.1:1/live.m3u8"};
    auto id = add_schedule(db(), request);
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }

  // Gives up after 5 s and then answers what has started so far, so a missing start shows up in
  // the caller's comparison and not as a hang.
  std::vector<std::int64_t> wait_started(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return started_.size() >= count; });
    return started_;
  }

  // Nothing sets released_ back, so recordings started later in the same test end at once.
  void release_recordings() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  // Lets the recordings end and waits for their tasks.
  void finish_recordings() {
    release_recordings();
    // A joined pool runs no further tasks, so this belongs after the last launch of a test. The
    // second join in TearDown then has nothing left to wait for.
    pool_.join();
  }

  std::string status(std::int64_t id) {
    return rows("SELECT status FROM dvr_schedules WHERE id = " + std::to_string(id));
  }

  // Atomic because the test moves the clock while the io thread may be reading it.
  std::atomic<std::int64_t> now_ = kNow;
  // An hour keeps the timer from firing during a test; the timer test shortens it.
  std::chrono::steady_clock::duration period_ = 1h;
  // Set it before the poll: the pool threads read it once they are released.
  bool fail_recordings_ = false;
  // Four threads, so up to four recordings can block at once without holding up another launch.
  boost::asio::thread_pool pool_{4};
  boost::asio::io_context io_;
  std::thread io_thread_;
  std::mutex mutex_;
  // Shared by two kinds of waiters, the test waiting for started_ and recordings waiting for
  // released_, hence notify_all everywhere.
  std::condition_variable changed_;
  std::vector<std::int64_t> started_;
  bool released_ = false;
  bool defer_ = false;
  std::vector<std::function<void()>> deferred_;
};

TEST_F(SchedulerTest, DueBoundariesOfThePaddedStartTheMissedStartAndThePaddedEnd) {
  const auto padded_at_edge = schedule(kNow + 120, kNow + 3600);       // padded start now+60
  const auto padded_past_edge = schedule(kNow + 121, kNow + 3600);     // now+61
  const auto missed_at_grace = schedule(kNow - 300, kNow + 3600, 0);   // never started, 300 s ago
  // Begun before the program ran, 13 minutes left: the rest is recorded.
  const auto late_with_time_left = schedule(kNow - 2700, kNow + 780, 0);
  const auto late_until_stopped = schedule(kNow - 2600, 0, 0);  // nothing bounds it: left as it is
  const auto late_at_padded_end = schedule(kNow - 2500, kNow - 300, 0);  // padded end now: nothing left
  const auto late_past_padded_end = schedule(kNow - 2400, kNow - 301, 0);
  // Holding the tasks back makes the start order exact; on four pool threads started_ could be
  // filled in another order than the launches.
  defer_ = true;
  ASSERT_TRUE(dvr_scheduler_job_poll(db(), env()).has_value());
  run_deferred();
  // Ordered by start time and not by id: the offsets are -2700, -300 and +120, while the rows were
  // inserted in the reverse order.
  EXPECT_EQ(wait_started(3), (std::vector<std::int64_t>{late_with_time_left, missed_at_grace, padded_at_edge}));
  // The tasks have ended by now, but a recording that returns without error leaves its row in the
  // status written at launch.
  EXPECT_EQ(status(padded_at_edge), "recording");
  EXPECT_EQ(status(missed_at_grace), "recording");
  EXPECT_EQ(status(late_with_time_left), "recording");
  EXPECT_EQ(status(late_until_stopped), "scheduled");
  EXPECT_EQ(status(padded_past_edge), "scheduled");
  EXPECT_EQ(status(late_at_padded_end), "scheduled");
  EXPECT_EQ(status(late_past_padded_end), "failed");  // missed, as before
}

TEST_F(SchedulerTest, ADueScheduleStartsDuringTheStartAndLaterOnesByTheTimer) {
  const auto later = schedule(kNow + 3600, kNow + 7200);
  const auto second = schedule(kNow + 30, kNow + 3600);
  const auto first = schedule(kNow + 10, kNow + 3600);
  period_ = 20ms;
  defer_ = true;
  // env() is taken after period_ was set to 20 ms. The io_context is not running yet, so the
  // scheduler's timer cannot fire here.
  Scheduler scheduler(*database_, env(), io_);
  ASSERT_TRUE(scheduler.start().has_value());
  // Started by the initial poll, before the timer ran at all.
  EXPECT_EQ(status(first), "recording");
  EXPECT_EQ(status(second), "recording");
  run_deferred();
  EXPECT_EQ(wait_started(2), (std::vector<std::int64_t>{first, second}));

  // The row `later` became due at kNow + 3540, its start less 60 s of padding. defer_ is off and
  // released_ is on since run_deferred(), so its task runs on the pool and ends at once.
  now_ = kNow + 3600;
  io_thread_ = std::thread([this] {
    // Without the guard run() could return as soon as no timer is pending; with it the thread
    // lasts until TearDown stops the context.
    auto guard = boost::asio::make_work_guard(io_);
    io_.run();
  });
  EXPECT_EQ(wait_started(3).back(), later);
  EXPECT_TRUE(scheduler.start().has_value());  // a started scheduler only warns
  scheduler.stop();
  EXPECT_FALSE(scheduler.running());
  // Starts exactly at the fake clock's time, so a poll would launch it. The sleep below spans five
  // periods of 20 ms.
  const auto after_stop = schedule(kNow + 3600, kNow + 7200);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(status(after_stop), "scheduled");
}

TEST_F(SchedulerTest, RecurrenceRules) {
  struct Case {
    std::optional<std::string> rule;
    std::int64_t days;  // 0: no new row
  };
  // The last two rules overflow in different places. The largest int64 already overflows when
  // multiplied by 86400. 106751991167300 * 86400 is 9223372036854720000, which still fits, 55807
  // below the limit, and only adding the start of about 1.8 billion goes over.
  const std::vector<Case> cases = {
      {"daily", 1},       {"weekly", 7},       {"every:3", 3},   {"every:+3", 3},   {"every:0", 0},
      {"every:-1", 0},    {"every: 3", 0},     {"every:3:", 0},  {"every:x", 0},    {"Daily", 0},
      {"once", 0},        {"", 0},             {std::nullopt, 0}, {"every:", 0},
      {"every:9223372036854775807", 0},        {"every:106751991167300", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule.value_or("<none>"));
    // With an empty table, any row whose id differs from the one inserted next was added by the
    // rescheduling.
    exec("DELETE FROM dvr_schedules");
    const auto id = schedule(kNow - 600, kNow - 60, 60, c.rule);
    auto row = get_schedule(db(), id);
    ASSERT_TRUE(row && *row);
    ASSERT_TRUE(reschedule_recurring(db(), **row, c.rule, kNow).has_value());
    const std::string added = rows(
        "SELECT scheduled_start, scheduled_end, start_padding_sec, end_padding_sec, series_match_title, "
        "recurrence, stream_url, status, started_at FROM dvr_schedules WHERE id != " +
        std::to_string(id));
    if (c.days == 0) {
      EXPECT_EQ(added, "");
    } else {
      // Both times move by whole days and the paddings, title and rule are carried over: "every:3"
      // turns a start of kNow - 600 into kNow + 258600. The stream URL is not carried over,
      // although the first row had one.
      EXPECT_EQ(added, std::to_string(kNow - 600 + c.days * 86400) + "|" +
                           std::to_string(kNow - 60 + c.days * 86400) + "|60|300|Show|" + *c.rule +
                           "|NULL|scheduled|NULL");
    }
  }
}

TEST_F(SchedulerTest, NextStartIsTheFirstAfterNowInOneStep) {
  const std::int64_t week = 7 * 86400;
  // Periods are counted from the old start, not from now: -15 days becomes -8, -1 and then +6, the
  // first value after now.
  auto next = next_occurrence(kNow - 15 * 86400, kNow - 15 * 86400 + 3600, week, kNow);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->start, kNow + 6 * 86400);  // 21 days after the old start
  EXPECT_EQ(next->end, next->start + 3600);
  // Starting exactly now moves one more period; a start in the future moves one.
  EXPECT_EQ(next_occurrence(kNow - week, kNow, week, kNow)->start, kNow + week);
  EXPECT_EQ(next_occurrence(kNow + 10, kNow + 20, week, kNow)->start, kNow + 10 + week);
  // An open end stays open; a start from the far past costs no loop.
  EXPECT_EQ(next_occurrence(kNow - 10, 0, 86400, kNow)->end, 0);
  // The distance from the smallest int64 to now does not fit an int64, and in the next case adding
  // one day passes the largest. Both answer nullopt.
  EXPECT_EQ(next_occurrence(std::numeric_limits<std::int64_t>::min(), 0, 86400, kNow), std::nullopt);
  EXPECT_EQ(next_occurrence(std::numeric_limits<std::int64_t>::max() - 10, 0, 86400, kNow), std::nullopt);
}

TEST_F(SchedulerTest, AFailedDailyRecordingIsMarkedFailedAndRepeats) {
  fail_recordings_ = true;
  const auto id = schedule(kNow, kNow + 3600, 60, "daily");
  ASSERT_TRUE(dvr_scheduler_job_poll(db(), env()).has_value());
  wait_started(1);
  // The join makes sure the task has written the status and the next row before they are read.
  finish_recordings();
  EXPECT_EQ(status(id), "failed");
  EXPECT_EQ(rows("SELECT scheduled_start, status FROM dvr_schedules WHERE id != " + std::to_string(id)),
            std::to_string(kNow + 86400) + "|scheduled");
}

TEST_F(SchedulerTest, CancelDuringARunningRecurringRecordingEndsTheSeries) {
  fail_recordings_ = true;  // a cancelled recording ends with an error
  const auto id = schedule(kNow, kNow + 3600, 60, "daily");
  ASSERT_TRUE(dvr_scheduler_job_poll(db(), env()).has_value());
  wait_started(1);
  // The recording is still blocked in the fake here, so the row is already canceled when its error
  // arrives. The task must then neither overwrite the status with failed nor add tomorrow's row.
  ASSERT_TRUE(update_schedule_status(db(), id, ScheduleStatus::canceled).has_value());
  finish_recordings();
  EXPECT_EQ(status(id), "canceled");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM dvr_schedules"), "1");
}

TEST_F(SchedulerTest, TwoConcurrentStartersLaunchOneTask) {
  const auto id = schedule(kNow, kNow + 3600);
  auto row = get_schedule(db(), id);
  ASSERT_TRUE(row && *row);
  const SchedulerEnv shared = env();
  // Both threads pass the same copy of the row, which says scheduled for both. The copy cannot
  // settle who wins, so the claim has to be made in the database.
  auto start = [&] { return start_recording(db(), shared, **row); };
  auto one = std::async(std::launch::async, start);
  auto two = std::async(std::launch::async, start);
  auto a = one.get();
  auto b = two.get();
  ASSERT_TRUE(a && b);
  // Each call answers whether it launched the recording, and exactly one may say so.
  EXPECT_NE(*a, *b);
  // wait_started(1) returns at the first start, so a wrongly launched second task gets time to
  // show up before the count.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(wait_started(1).size(), 1u);
}

TEST_F(SchedulerTest, AMissedOccurrenceFailsAndTheSeriesGoesOn) {
  const auto missed = schedule(kNow - 7200, kNow - 3600, 60, "weekly");  // padded end 3300 s ago
  const auto open_end = schedule(kNow - 7200, 0, 60);                    // no end: never missed
  ASSERT_TRUE(dvr_scheduler_job_poll(db(), env()).has_value());
  EXPECT_EQ(status(missed), "failed");
  EXPECT_EQ(status(open_end), "scheduled");
  // Ids above the last inserted one belong to rows the poll added: a single one, a week after the
  // missed start, and none for the row without an end.
  EXPECT_EQ(rows("SELECT scheduled_start, status FROM dvr_schedules WHERE id > " + std::to_string(open_end)),
            std::to_string(kNow - 7200 + 7 * 86400) + "|scheduled");
}

}  // namespace scheduler_test
}  // namespace zelmo::dvr
