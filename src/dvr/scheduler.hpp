#pragma once
// The scheduler turns stored schedules into running recordings. While it is
// started, a steady_timer loop polls `dvr_schedules` every period (30 s) for
// rows due around now, marks each one "recording" and launches a detached
// recording task for it. When a task ends, the schedule is marked failed if
// the recording failed (unless a cancel stands) and a repeating schedule
// gets its next occurrence as a new row.
//
// The stored status is the only guard against starting a schedule twice:
// `start_recording` launches only when its conditional write changed the row.

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "dvr/dvr_records.hpp"
#include "store/dvr_database.hpp"

namespace zelmo::dvr {

inline constexpr std::int64_t kDueWindowSeconds = 60;
inline constexpr std::int64_t kMissedStartGraceSeconds = 300;
inline constexpr std::int64_t kSecondsPerDay = 86400;

// What the scheduler needs of the application; production fills it from the
// runtime and the recorder, tests bring a fake clock and a fake recorder.
struct SchedulerEnv {
  std::function<std::int64_t()> now;  // whole Unix seconds
  std::chrono::steady_clock::duration period = std::chrono::seconds(30);
  // Records one started schedule to its end (blocks for the whole recording).
  std::function<std::expected<void, std::string>(DvrSchedule)> run_recording;
  // Runs a detached task off the caller's thread.
  std::function<void(std::function<void()>)> spawn;
};

// The period in seconds of a recurrence text: "daily", "weekly" or
// "every:N" with N > 0 days; none for anything else or when N days do not
// fit in 64 bits. Exact and case-sensitive.
std::optional<std::int64_t> recurrence_period(const std::optional<std::string>& recurrence);

// The first start of the series after `now` and the end moved by the same
// amount (an end of 0, "until stopped", stays 0); none when it overflows.
struct Occurrence {
  std::int64_t start = 0;
  std::int64_t end = 0;
};
std::optional<Occurrence> next_occurrence(std::int64_t start, std::int64_t end, std::int64_t period,
                                          std::int64_t now);

// Stores the next occurrence of `row` (stream link dropped, everything else
// kept); success without storing when the rule gives no period or the next
// start does not fit.
std::expected<void, std::string> reschedule_recurring(const store::DvrDatabase& database, const DvrSchedule& row,
                                                      const std::optional<std::string>& recurrence,
                                                      std::int64_t now);

// After a row's recording ended or its slot passed: stores its next
// occurrence unless the row is gone, canceled or plays once.
void repeat_if_recurring(const store::DvrDatabase& database, const SchedulerEnv& env, std::int64_t id);

// Marks the schedule "recording" if it still is "scheduled" and launches its
// task; answers whether it launched (false: another starter or a cancel came
// first), or the database error of the write.
std::expected<bool, std::string> start_recording(const store::DvrDatabase& database, const SchedulerEnv& env,
                                                 const DvrSchedule& schedule);

// The detached task of one started schedule (runs on the caller's thread).
void run_scheduled_recording(const store::DvrDatabase& database, const SchedulerEnv& env, DvrSchedule schedule);

// One poll: starts the due schedules in `scheduled_start` order and gives up
// the "scheduled" rows whose padded end has passed (failed, "missed"),
// storing their next occurrence.
std::expected<void, std::string> dvr_scheduler_job_poll(const store::DvrDatabase& database, const SchedulerEnv& env);

class Scheduler {
 public:
  Scheduler(store::DvrDatabase database, SchedulerEnv env, boost::asio::io_context& io);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // `start_dvr_scheduler`: polls once at once, then every period. A started
  // scheduler only warns.
  std::expected<void, std::string> start();
  // `stop_dvr_scheduler`: no poll starts after it returns; one running is
  // waited for.
  void stop();
  bool running() const;

  const SchedulerEnv& env() const { return env_; }

 private:
  struct Job;
  store::DvrDatabase database_;
  SchedulerEnv env_;
  boost::asio::io_context& io_;
  mutable std::mutex mutex_;  // the scheduler's write lock
  std::shared_ptr<Job> job_;
};

}  // namespace zelmo::dvr
