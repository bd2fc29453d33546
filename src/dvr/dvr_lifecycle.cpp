// The DVR's life after set-up: start (`init_dvr` and the hourly cleanup),
// rows a killed run left behind, and the stop at "Stop recording & quit".

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <filesystem>
#include <map>
#include <thread>

#include "base/log.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_conversion.hpp"
#include "dvr/recording_files.hpp"
#include "dvr/recording_parts.hpp"
#include "dvr/recording_task.hpp"

namespace zelmo::dvr {

namespace {

constexpr std::string_view kDvrReady = "dvr:ready";

std::int64_t size_of(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::int64_t>(size);
}

// One storage cleanup pass at once, then every hour; a pass that outlasts
// the hour makes the next one follow at once.
struct CleanupLoop : std::enable_shared_from_this<CleanupLoop> {
  CleanupLoop(std::shared_ptr<CleanupManager> manager, commands::Runtime& runtime)
      : cleanup(std::move(manager)), tasks(runtime.tasks()), timer(runtime.io()) {}

  void tick() {
    boost::asio::post(tasks, [self = shared_from_this()] {
      if (auto done = self->cleanup->run_storage_cleanup(); !done)
        base::log_error("Cleanup failed: " + done.error());
      self->timer.expires_at(self->timer.expiry() + std::chrono::hours(1));
      self->timer.async_wait([self](const boost::system::error_code& error) {
        if (!error) self->tick();
      });
    });
  }

  std::shared_ptr<CleanupManager> cleanup;
  boost::asio::thread_pool& tasks;
  boost::asio::steady_timer timer;
};

}  // namespace

void mark_left_recordings(const store::DvrDatabase& database, const SchedulerEnv& env,
                          const std::filesystem::path& ffmpeg, const RecordingsFolderRecord* record) {
  // Per schedule: whether its left recording is whole again (its parts
  // joined), so that the rest of its slot may follow in it, and whether it
  // holds data.
  struct Left {
    bool whole = true;
    bool has_data = false;
  };
  std::map<std::int64_t, Left> by_schedule;
  if (auto left = get_left_recordings(database)) {
    // The rows' paths are measured only inside the recordings folders: the
    // size lands in a row the page reads.
    const RecordingsFolders folders = RecordingsFolders::of(database, record);
    for (const auto& recording : *left) {
      std::string message(kLeftUnfinished);
      PartsRecovery parts;
      // The claim keeps a delete from meeting the join (the row is
      // registered and listed meanwhile).
      if (const RecordingClaim claim(recording.id); claim && folders.holding(recording.file_path))
        parts = recover_left_parts(ffmpeg, recording.file_path, recording.id);
      if (parts.kept) message += "; " + *parts.kept;
      const auto file = folders.open_file(recording.file_path);
      const std::int64_t size = file ? static_cast<std::int64_t>(file->size) : 0;
      const auto status = size > 0 ? RecordingStatus::partial : RecordingStatus::failed;
      base::log_warn("[DVR Setup] Recording " + std::to_string(recording.id) +
                     " was left unfinished by an earlier run; marking it " + std::string(to_text(status)) +
                     (parts.joined > 0 ? " with its " + std::to_string(parts.joined) + " later part(s) joined" : ""));
      if (auto written = update_recording_status(database, recording.id, status, size, message, std::nullopt);
          !written)
        base::log_error("[DVR Setup] Failed to mark recording: " + written.error().message);
      if (recording.schedule_id) {
        Left& of_schedule = by_schedule[*recording.schedule_id];
        of_schedule.whole = of_schedule.whole && !parts.kept;
        of_schedule.has_data = of_schedule.has_data || size > 0;
      }
    }
  } else {
    base::log_error("[DVR Setup] Failed to read unfinished recordings: " + left.error().message);
  }
  if (auto left = get_recording_schedules(database)) {
    const std::int64_t now = env.now();
    for (const auto& schedule : *left) {
      const auto found = by_schedule.find(schedule.id);
      const Left recording = found == by_schedule.end() ? Left{} : found->second;
      // The rest of a slot still ahead is recorded, into the same row: the
      // scheduler takes the reopened row as a late start. A slot without an
      // end is not: nothing would bound it.
      const bool ahead = schedule.scheduled_end != 0 && schedule.scheduled_end + schedule.end_padding_sec > now;
      if (ahead && recording.whole) {
        if (auto reopened = reopen_left_schedule(database, schedule.id); !reopened) {
          base::log_error("[DVR Setup] Failed to reopen schedule: " + reopened.error().message);
        } else if (*reopened > 0) {
          base::log_info("[DVR Setup] Schedule " + std::to_string(schedule.id) +
                         " was left recording with its slot still ahead; the rest is recorded");
          continue;
        }
      }
      // What was recorded stays playable: its schedule did not fail.
      const auto status = recording.has_data ? ScheduleStatus::completed : ScheduleStatus::failed;
      auto marked = finish_schedule_if_recording(database, schedule.id, status);
      if (!marked) {
        base::log_error("[DVR Setup] Failed to mark schedule: " + marked.error().message);
        continue;
      }
      if (*marked > 0) repeat_if_recurring(database, env, schedule.id);
    }
  } else {
    base::log_error("[DVR Setup] Failed to read unfinished schedules: " + left.error().message);
  }
}

std::expected<void, std::string> init_dvr(commands::AppHandle& app, std::chrono::milliseconds wait) {
  base::log_info("[DVR Command] init_dvr called");
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto state = app.states().try_get<DvrState>();
  while (!state || !state->scheduler) {
    if (std::chrono::steady_clock::now() >= deadline)
      return std::unexpected(std::string("DVR failed to initialize in time"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    state = app.states().try_get<DvrState>();
  }
  if (state->left_rows_finished.valid()) state->left_rows_finished.wait();
  if (state->background_started->exchange(true)) {
    base::log_info("[DVR Command] init_dvr: the background tasks already run");
    app.events().emit(kDvrReady, commands::Json(true));
    return {};
  }
  base::event_info("Starting DVR background tasks...");
  if (auto started = state->scheduler->start(); !started) {
    *state->background_started = false;  // a later call tries again
    return std::unexpected("Failed to start DVR: " + started.error());
  }
  base::event_info("Scheduler started");
  if (state->cleanup) {
    auto loop = std::make_shared<CleanupLoop>(state->cleanup, app.runtime());
    loop->timer.expires_after(std::chrono::seconds(0));
    loop->tick();
    base::event_info("Periodic cleanup task started (every 1 hours)");
    base::event_info("Cleanup task started");
  }
  if (state->show_refresh) {
    boost::asio::post(app.runtime().tasks(),
                      [refresh = state->show_refresh, database = state->library->database] { refresh(database); });
    base::event_info("TVMaze background sync task started");
  }
  base::event_info("All DVR background tasks started");
  app.events().emit(kDvrReady, commands::Json(true));
  base::log_info("[DVR Command] init_dvr completed successfully");
  return {};
}

void shutdown_dvr(const DvrState& state, DvrStopCause cause) {
  base::event_info("Stopping DVR system...");
  if (state.scheduler) state.scheduler->stop();
  if (!state.recorder) {
    base::event_info("DVR system stopped");
    return;
  }
  const auto& database = state.library->database;
  const auto running = state.recorder->active();
  base::event_info("Stopping " + std::to_string(running.size()) + " active recordings");
  // Canceled first: the tasks that hear the stop neither fail nor repeat them.
  for (const auto& recording : running)
    if (auto written = update_schedule_status(database, recording.schedule_id, ScheduleStatus::canceled); !written)
      base::log_error("Failed to cancel schedule " + std::to_string(recording.schedule_id) + ": " +
                      written.error().message);
  state.recorder->stop_dvr_system(cause);
  const auto [text, reason] = stopped_outcome(cause);
  for (const auto& recording : running) {
    if (recording.recording_id == 0) continue;
    const std::int64_t size = size_of(recording.file_path);
    const auto status = size > 0 ? RecordingStatus::partial : RecordingStatus::failed;
    if (auto written = update_recording_status(database, recording.recording_id, status, size, std::string(text),
                                               std::string(to_text(reason)));
        !written)
      base::log_error("Failed to store recording " + std::to_string(recording.recording_id) + ": " +
                      written.error().message);
  }
  base::event_info("DVR system stopped");
}

}  // namespace zelmo::dvr
