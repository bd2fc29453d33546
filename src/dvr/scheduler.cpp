/*
 * Finds schedules that are due, hands each to a recording task and keeps recurring ones going. A
 * poll first gives up missed rows, then claims each due row in the database before spawning its
 * task. A series is a chain of single rows: when one occurrence has been recorded, has failed or
 * was missed, the next is added as a new row. The repeating job moves between a strand, which owns
 * the timer, and the task pool, where the poll may block. Its stop flag and run mutex let a stop
 * wait for a poll in progress.
 */
#include "dvr/scheduler.hpp"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <charconv>
#include <ctime>
#include <iostream>
#include <limits>

#include "base/log.hpp"
#include "base/try.hpp"
#include "dvr/dvr_statements.hpp"

namespace zelmo::dvr {

namespace {

// The flush with each line shows progress at once even when the output goes to a pipe or a file.
void print(const std::string& line) { std::cout << line << std::endl; }

// "Fri, 18 Dec 2026 07:30:00 +0000"; empty when the time is no date.
std::string rfc2822(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // gmtime_r gives null when the year does not fit its field.
  if (!gmtime_r(&time, &parts)) return {};
  char text[64];
  if (std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &parts) == 0) return {};
  return text;
}

// A signed 64-bit decimal: optional sign, digits only; anything else is 0.
std::int64_t count_of(std::string_view text) {
  // from_chars accepts a minus but no plus, so one plus is taken off here; a second one makes the
  // text invalid.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return 0;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both checks are needed: "3x" parses as 3 but stops before the end, and a number too large for
  // 64 bits reports an error.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

// Turns the stored text into seconds: "every:3" gives three times kSecondsPerDay. No value means
// the row does not repeat, which covers "once", unknown words, "every:", "every:0", a negative
// count, a second colon as in "every:3:x", and a product that overflows.
std::optional<std::int64_t> recurrence_period(const std::optional<std::string>& recurrence) {
  if (!recurrence) return std::nullopt;
  if (*recurrence == "daily") return kSecondsPerDay;
  if (*recurrence == "weekly") return 7 * kSecondsPerDay;
  std::string_view text = *recurrence;
  constexpr std::string_view prefix = "every:";
  if (!text.starts_with(prefix)) return std::nullopt;
  const std::string_view count_text = text.substr(prefix.size());
  if (count_text.find(':') != std::string_view::npos) return std::nullopt;
  const std::int64_t days = count_of(count_text);
  std::int64_t seconds = 0;
  if (days <= 0 || __builtin_mul_overflow(days, kSecondsPerDay, &seconds)) return std::nullopt;
  return seconds;
}

// Moves start and end by the same whole number of periods, so the length and the phase of the
// series stay. With start 1000, end 1060, period 100 and now 1250, behind is 250, steps is 3, and
// the result is 1300 to 1360. A start equal to now also moves on, since the new start must lie
// after now. Any overflow gives no occurrence instead of a wrapped time.
std::optional<Occurrence> next_occurrence(std::int64_t start, std::int64_t end, std::int64_t period,
                                          std::int64_t now) {
  if (period <= 0) return std::nullopt;
  // The number of periods that puts the start after now, at least one:
  // computed at once, a far-past start costs no loop.
  std::int64_t steps = 1;
  // A start still ahead, as when padding began the recording early and it has already ended, moves
  // by exactly one period, so the same occurrence is not added again.
  if (start <= now) {
    std::int64_t behind = 0;
    if (__builtin_sub_overflow(now, start, &behind)) return std::nullopt;
    steps = behind / period + 1;
  }
  std::int64_t shift = 0;
  Occurrence next;
  if (__builtin_mul_overflow(steps, period, &shift) || __builtin_add_overflow(start, shift, &next.start))
    return std::nullopt;
  // An end of 0 means no end is set; shifting it would turn it into a real time.
  if (end == 0) {
    next.end = 0;
  } else if (__builtin_add_overflow(end, shift, &next.end)) {
    return std::nullopt;
  }
  return next;
}

// Adds the next occurrence as a row of its own, with the paddings and series fields carried over.
// A recurrence that yields no period, or no start that fits, counts as success; only a failed
// insert is returned as an error.
std::expected<void, std::string> reschedule_recurring(const store::DvrDatabase& database, const DvrSchedule& row,
                                                      const std::optional<std::string>& recurrence,
                                                      std::int64_t now) {
  const auto period = recurrence_period(recurrence);
  if (!period) return {};
  const auto next = next_occurrence(row.scheduled_start, row.scheduled_end, *period, now);
  if (!next) {
    base::log_warn("Recurring recording '" + row.program_title + "' has no next start that fits; not repeated");
    return {};
  }
  // The link is left out, so the new row does not inherit one from this occurrence.
  ScheduleRequest request{.source_id = row.source_id,
                          .channel_id = row.channel_id,
                          .channel_name = row.channel_name,
                          .program_title = row.program_title,
                          .scheduled_start = next->start,
                          .scheduled_end = next->end,
                          .start_padding_sec = row.start_padding_sec,
                          .end_padding_sec = row.end_padding_sec,
                          .series_match_title = row.series_match_title,
                          .recurrence = recurrence,
                          .stream_url = std::nullopt};
  base::log_info("Rescheduling recurring recording '" + row.program_title + "' to start at " +
                 rfc2822(next->start) + " (recurrence: " + *recurrence + ")");
  ZELMO_TRY(add_schedule(database, request));
  return {};
}

// Reads the row again instead of taking the caller's copy, because the user may have cancelled it
// or changed its recurrence while it recorded. A row that cannot be read or is gone ends here
// without a new occurrence.
void repeat_if_recurring(const store::DvrDatabase& database, const SchedulerEnv& env, std::int64_t id) {
  auto stored = get_schedule(database, id);
  if (!stored || !*stored) return;
  const DvrSchedule& row = **stored;
  if (row.status == ScheduleStatus::canceled) return;
  if (!row.recurrence || row.recurrence->empty() || *row.recurrence == "once") return;
  if (auto done = reschedule_recurring(database, row, row.recurrence, env.now()); !done)
    base::log_error("Failed to reschedule recurring recording: " + done.error());
}

// Returns false, not an error, when another starter or a cancel got to the row first. True means
// the task was handed over, not that anything has been recorded yet.
std::expected<bool, std::string> start_recording(const store::DvrDatabase& database, const SchedulerEnv& env,
                                                 const DvrSchedule& schedule) {
  const std::string id = std::to_string(schedule.id);
  print("[DVR Scheduler] start_recording called for ID " + id + ": " + schedule.program_title);
  base::log_info("Starting recording: " + schedule.program_title + " - " + schedule.channel_name + " on " +
                 schedule.channel_id);
  print("[DVR Scheduler] Updating schedule status to Recording...");
  // Only a row still "scheduled" starts: two starters (two polls, a poll and
  // an instant start) or a cancel in between leave one task at most.
  const auto changed = ZELMO_TRY(start_schedule_if_scheduled(database, schedule.id, env.now()));
  if (changed == 0) {
    print("[DVR Scheduler] Schedule " + id + " is no longer scheduled; not starting it again");
    return false;
  }
  print("[DVR Scheduler] Status updated, spawning recording task...");
  // Everything is captured by value because the task can outlive the caller, whose schedule is an
  // element of a poll's local list.
  env.spawn([database, env, schedule] { run_scheduled_recording(database, env, schedule); });
  return true;
}

// Blocks for the whole recording. The next occurrence is added only afterwards, and after a
// failure too, so one bad recording does not end a series.
void run_scheduled_recording(const store::DvrDatabase& database, const SchedulerEnv& env, DvrSchedule schedule) {
  const std::string id = std::to_string(schedule.id);
  print("[DVR Scheduler] Recording task spawned for ID " + id + ": " + schedule.program_title);
  auto recorded = env.run_recording(schedule);
  if (recorded) {
    print("[DVR Scheduler] Recording completed successfully for ID " + id);
  } else {
    base::log_error("Recording failed for " + schedule.program_title + ": " + recorded.error());
    print("[DVR Scheduler] ERROR: Recording failed for " + schedule.program_title + ": " + recorded.error());
    // A cancel written while the recording ran stands: it also ends the series.
    if (auto written = finish_schedule_if_recording(database, schedule.id, ScheduleStatus::failed); !written)
      base::log_error("Failed to update schedule status: " + written.error().message);
  }
  repeat_if_recurring(database, env, schedule.id);
}

// One pass over the table. A failed query or missed mark ends the pass with an error; a recording
// that cannot start is only logged, so the others due still get their turn.
std::expected<void, std::string> dvr_scheduler_job_poll(const store::DvrDatabase& database, const SchedulerEnv& env) {
  const std::int64_t now = env.now();
  print("[DVR Scheduler] Polling at timestamp: " + std::to_string(now) + " (" + rfc2822(now) + ")");
  const auto count = ZELMO_TRY(count_scheduled(database));
  print("[DVR Scheduler] Found " + std::to_string(count) + " scheduled recordings");
  if (count == 0) return {};

  // A slot that passed while nothing polled (the application was closed) is
  // given up, so that its series goes on instead of ending silently.
  for (const auto& schedule : ZELMO_TRY(get_missed_schedules(database, now))) {
    // Zero changed rows means something else took the row since the query; repeating it here as
    // well could add the next occurrence twice.
    if (ZELMO_TRY(mark_schedule_missed(database, schedule.id)) == 0) continue;
    base::log_warn("Schedule " + std::to_string(schedule.id) + " (" + schedule.program_title +
                   ") failed: missed");
    repeat_if_recurring(database, env, schedule.id);
  }

  print("[DVR Scheduler] Looking for recordings between " + std::to_string(now - kDueWindowSeconds) + " and " +
        std::to_string(now + kDueWindowSeconds) + " (window: \u00b1" + std::to_string(kDueWindowSeconds) + "s)");
  // Queried after the missed rows are handled, so an occurrence just added above can already be
  // found in this pass.
  const auto due = ZELMO_TRY(get_scheduled_recordings(database, now, kDueWindowSeconds, kMissedStartGraceSeconds));
  print("[DVR Scheduler] Found " + std::to_string(due.size()) + " recordings ready to start");
  for (const auto& schedule : due)
    print("[DVR Scheduler]   - ID " + std::to_string(schedule.id) + ": " + schedule.program_title +
          " (start: " + std::to_string(schedule.scheduled_start) + ", end: " + std::to_string(schedule.scheduled_end) +
          ", actual_start: " + std::to_string(schedule.scheduled_start - schedule.start_padding_sec) + ")");
  if (!due.empty()) base::log_info("Found " + std::to_string(due.size()) + " recording(s) ready to start");
  for (const auto& schedule : due) {
    print("[DVR Scheduler] About to start recording ID " + std::to_string(schedule.id) + ": " +
          schedule.program_title);
    auto started = start_recording(database, env, schedule);
    if (started) {
      print("[DVR Scheduler] Recording started successfully");
    } else {
      base::log_error("Failed to start recording: " + started.error());
      print("[DVR Scheduler] ERROR: Failed to start recording: " + started.error());
    }
  }
  return {};
}

// The repeating job: a timer on its own strand hands each run to the task
// pool and is armed again only after that run, so runs never overlap.
struct Scheduler::Job : std::enable_shared_from_this<Job> {
  // The first expiry lies one full period ahead, because start() does the first poll itself.
  Job(store::DvrDatabase db, SchedulerEnv e, boost::asio::io_context& io)
      : database(std::move(db)), env(std::move(e)), strand(boost::asio::make_strand(io)), timer(strand) {
    timer.expires_after(env.period);
  }

  void wait() {
    // The handler holds a shared pointer, so the job outlives the scheduler's own reference until
    // the wait has ended. A cancelled timer arrives here as an error and ends the chain.
    timer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
      if (error || self->stopped) return;
      self->env.spawn([self] { self->run(); });
    });
  }

  void run() {
    {
      // Held for the whole poll, which is what makes stop() wait for it; the flag is checked under
      // the lock so that no poll begins after a stop.
      std::lock_guard lock(run_mutex);
      if (stopped) return;
      if (auto polled = dvr_scheduler_job_poll(database, env); !polled)
        base::log_error("Error polling schedules: " + polled.error());
    }
    // The timer is not thread-safe, so the pool thread goes back to the strand to arm it.
    boost::asio::post(strand, [self = shared_from_this()] {
      if (self->stopped) return;
      // Counts from the last expiry, not from now, so poll time adds no drift: with a 30 second
      // period, an expiry at 60 and a poll that ends at 65, the next is at 90. An expiry already
      // past fires at once.
      self->timer.expires_at(self->timer.expiry() + self->env.period);
      self->wait();
    });
  }

  // Returns once a running poll is over, and must not be called from inside one, since the run
  // mutex would then deadlock. Recording tasks already spawned go on.
  void stop() {
    {
      std::lock_guard lock(run_mutex);
      stopped = true;
    }
    boost::asio::post(strand, [self = shared_from_this()] { self->timer.cancel(); });
  }

  store::DvrDatabase database;
  SchedulerEnv env;
  // Declared before the timer, which is built on it; members are initialised in declaration order.
  boost::asio::strand<boost::asio::io_context::executor_type> strand;
  boost::asio::steady_timer timer;
  std::mutex run_mutex;
  std::atomic<bool> stopped = false;
};

Scheduler::Scheduler(store::DvrDatabase database, SchedulerEnv env, boost::asio::io_context& io)
    : database_(std::move(database)), env_(std::move(env)), io_(io) {}

Scheduler::~Scheduler() { stop(); }

// Polls once on the calling thread before the timer takes over. The mutex is held meanwhile, so
// stop() and running() wait for that poll. Its failure is only logged, and the timer tries again.
std::expected<void, std::string> Scheduler::start() {
  std::lock_guard lock(mutex_);
  if (job_) {
    base::log_warn("Scheduler already running");
    return {};
  }
  base::log_info("Starting DVR scheduler (polling every " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(env_.period).count()) +
                 " seconds)");
  auto job = std::make_shared<Job>(database_, env_, io_);
  if (auto polled = dvr_scheduler_job_poll(database_, env_); !polled)
    base::log_error("Error in initial poll: " + polled.error());
  // Posted while the mutex is held, so the cancel of a later stop() queues on the strand behind
  // this wait and finds it armed.
  boost::asio::post(job->strand, [job] { job->wait(); });
  job_ = std::move(job);
  base::log_info("DVR scheduler started successfully");
  return {};
}

// Does nothing without a job, so the destructor may follow an explicit stop. Afterwards start()
// can build a new job.
void Scheduler::stop() {
  std::lock_guard lock(mutex_);
  if (!job_) return;
  base::log_info("Stopping DVR scheduler");
  job_->stop();
  job_.reset();
  base::log_info("DVR scheduler stopped");
}

bool Scheduler::running() const {
  std::lock_guard lock(mutex_);
  return job_ != nullptr;
}

}  // namespace zelmo::dvr
