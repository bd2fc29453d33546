#pragma once
// `DvrState`: the managed state of the DVR system. It shares the library
// database handle with every other desktop writer (see
// store/library_database.hpp); until the DVR set-up has registered the state,
// DVR commands answer the dispatcher's "state not managed" text.

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "commands/app_handle.hpp"
#include "dvr/recording_manager.hpp"
#include "dvr/scheduler.hpp"
#include "dvr/storage_cleanup.hpp"
#include "dvr/stream_url_answers.hpp"
#include "store/library_database.hpp"

namespace zelmo::dvr {

// What the user is watching now; replaced by `update_playing_stream`.
struct PlayingStreamInfo {
  std::optional<std::string> source_id;
  std::optional<std::string> channel_id;
  std::optional<std::string> channel_name;
  std::optional<std::string> stream_url;
  bool is_playing = false;
};

struct PlayingStream {
  mutable std::shared_mutex mutex;
  PlayingStreamInfo info;
};

struct DvrState {
  std::shared_ptr<store::LibraryDatabase> library;
  std::shared_ptr<PlayingStream> playing = std::make_shared<PlayingStream>();
  // Recording tasks waiting for the interface's fresh live link.
  std::shared_ptr<StreamUrlAnswers> stream_url_answers = std::make_shared<StreamUrlAnswers>();
  // Starts due schedules; guards its own start and stop.
  std::shared_ptr<Scheduler> scheduler;
  std::shared_ptr<Recorder> recorder;
  std::shared_ptr<CleanupManager> cleanup;
  // The recordings folder the desktop set: the only settings' folder the
  // recorder's commands follow.
  std::shared_ptr<const RecordingsFolderRecord> folder_record = std::make_shared<const RecordingsFolderRecord>();
  // The tracked-show refresh, started by `init_dvr` once show tracking
  // exists; none until then.
  std::function<void(store::DvrDatabase)> show_refresh;
  // Set by the first `init_dvr` that starts the background tasks: the page
  // asks at every load, and they run once per run of the program.
  std::shared_ptr<std::atomic<bool>> background_started = std::make_shared<std::atomic<bool>>(false);
  // Ready once the rows a killed run left are finished (mark_left_recordings,
  // whose joins of parts may take minutes): the scheduler starts after it.
  // Invalid: nothing to wait for.
  std::shared_future<void> left_rows_finished;
};

// Rows a run left "recording" (the program was killed): each recording's
// parts are joined into its file (with `ffmpeg`), and the row becomes partial
// when the file holds data, else failed. A schedule whose padded end is still
// ahead (by `env.now`) goes back to "scheduled", so that the scheduler
// records the rest into the same row; any other one ends completed when its
// recording holds data, else failed, and a repeating one gets its next
// occurrence.
void mark_left_recordings(const store::DvrDatabase& database, const SchedulerEnv& env,
                          const std::filesystem::path& ffmpeg, const RecordingsFolderRecord* record);

// Waits up to `wait` for the DVR set-up (and then, without a limit, for the
// rows a killed run left to be finished), then starts the scheduler, the
// hourly cleanup and the show refresh and sends `dvr:ready`.
std::expected<void, std::string> init_dvr(commands::AppHandle& app,
                                          std::chrono::milliseconds wait = std::chrono::seconds(20));

// Registers the exit guard's `RecordingManager`: the running recordings and
// `shutdown_dvr`. After a successful `start_dvr_database`.
void manage_dvr_shutdown(commands::AppHandle& app);

// At "Stop recording & quit" or a shutdown: stops the scheduler, marks the
// running schedules canceled (so no task repeats or fails them), stops every
// ffmpeg ("q", at most 5 s in all, then kill) and writes each recording row
// partial or failed, `stopped_by_user` or `stopped_by_shutdown`.
void shutdown_dvr(const DvrState& state, DvrStopCause cause);

// The database part of the DVR set-up: opens `zelmo.db` in `data_folder`
// with its desktop tables and registers `store::LibraryDatabase` and `DvrState`. Runs as a background
// task of the set-up routine; a failure is logged and leaves the state
// unregistered for the rest of the run. After the registration it finishes
// the rows a killed run left, so that a long join of their parts never
// holds up the registration that `init_dvr` waits for.
// `show_refresh` becomes the state's tracked-show refresh (set before the
// state is registered, so `init_dvr` never sees it half made).
std::expected<void, std::string> start_dvr_database(commands::AppHandle& app, const std::filesystem::path& data_folder,
                                                    store::DatabaseOptions options = {},
                                                    std::function<void(store::DvrDatabase)> show_refresh = {});

}  // namespace zelmo::dvr
