/*
 * Builds the DVR at program set-up and hands it to the rest of the application. One database
 * handle is opened first, then the recorder, the cleanup and the scheduler are built around it and
 * gathered in a single state object. That object is complete before it is registered, because
 * other code may look it up from that moment on. Only afterwards are the rows of a killed run
 * finished, and a promise tells waiters when that is done. The scheduler is created here but not
 * started. A second step, run after a successful set-up, wraps the registered state for the exit
 * guard.
 */
#include "dvr/dvr_state.hpp"

#include <boost/asio/post.hpp>

#include "base/log.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_files.hpp"
#include "dvr/recording_task.hpp"
#include "platform/playable_folders.hpp"
#include "store/settings_store.hpp"

namespace zelmo::dvr {

namespace {

// Both failure exits share these lines; the caller still has to return the reason itself.
void setup_failed(const std::string& reason) {
  base::log_error("[DVR Setup] WARNING: Failed to initialize full DVR: " + reason);
  base::log_error("[DVR Setup] DVR features (recording) will be unavailable.");
  base::log_error("[DVR Setup] Bulk sync operations may also be affected.");
}

// What the exit guard asks of the DVR: the running recordings, and the whole
// stop at "Stop recording & quit".
class DvrSystem final : public RecordingManager {
 public:
  // Shares ownership, so the state lives as long as the exit guard can ask for it. The recorder is
  // dereferenced unchecked below, which is why `manage_dvr_shutdown` builds this only for a state
  // that has one.
  explicit DvrSystem(std::shared_ptr<DvrState> state) : state_(std::move(state)) {}
  std::vector<std::string> active_recordings() const override { return state_->recorder->active_recordings(); }
  void stop_dvr_system(DvrStopCause cause) override { shutdown_dvr(*state_, cause); }

 private:
  std::shared_ptr<DvrState> state_;
};

}  // namespace

std::expected<void, std::string> start_dvr_database(commands::AppHandle& app, const std::filesystem::path& data_folder,
                                                    store::DatabaseOptions options,
                                                    std::function<void(store::DvrDatabase)> show_refresh) {
  base::log_info("[DVR Setup] Starting DVR initialization...");
  base::log_info("[DVR State] Initializing DVR system...");
  base::log_info("[DVR State] Creating DvrDatabase...");
  auto database = store::init_dvr_database(data_folder, std::move(options));
  if (!database) {
    const std::string& reason = database.error().message;
    base::log_error("[DVR State] ERROR: Failed to create DvrDatabase: " + reason);
    setup_failed(reason);
    return std::unexpected(reason);
  }
  base::log_info("[DVR State] DVR database created successfully");

  // The folder the desktop set, read from the settings file on each use.
  auto stores = app.states().try_get<store::StoreRegistry>();
  // Must come before the next statement, which moves `stores` away. Without a registered settings
  // store the step is skipped and the record is made from a null pointer.
  if (stores) adopt_recordings_folder(*database, *stores);
  auto folder_record = RecordingsFolderRecord::in(std::move(stores));

  base::log_info("[DVR State] Creating RecordingManager...");
  auto recorder = Recorder::create(*database, app.events(), folder_record);
  if (!recorder) {
    base::log_error("[DVR State] ERROR: Failed to create RecordingManager: " + recorder.error());
    setup_failed(recorder.error());
    return std::unexpected(recorder.error());
  }
  base::log_info("[DVR State] RecordingManager created successfully");

  base::log_info("[DVR State] Creating CleanupManager...");
  auto cleanup = std::make_shared<CleanupManager>(*database, folder_record);
  base::log_info("[DVR State] CleanupManager created successfully");

  // One object for two owners: it is registered under its own type and also held by the state, so
  // both reach the same database handle.
  auto library = std::make_shared<store::LibraryDatabase>(store::LibraryDatabase{*database});
  auto state = std::make_shared<DvrState>(DvrState{library});
  state->recorder = *recorder;
  state->cleanup = std::move(cleanup);
  state->folder_record = folder_record;
  state->show_refresh = std::move(show_refresh);

  base::log_info("[DVR State] Creating Scheduler...");
  RecordingTaskEnv task_env = recording_task_env(app);
  task_env.answers = state->stream_url_answers;  // the state is not registered yet
  // Kept as a plain pointer in `spawn`, so the app's runtime must outlive the scheduler and each
  // other copy of `env`.
  boost::asio::thread_pool* tasks = &app.runtime().tasks();
  SchedulerEnv env{.now = unix_now,
                   .period = std::chrono::seconds(30),
                   .run_recording = [recorder = *recorder, task_env = std::move(task_env)](DvrSchedule schedule) {
                     return run_recording(*recorder, task_env, std::move(schedule));
                   },
                   .spawn = [tasks](std::function<void()> task) { boost::asio::post(*tasks, std::move(task)); }};
  // `env` is not moved here, since `mark_left_recordings` needs it again at the end.
  state->scheduler = std::make_shared<Scheduler>(*database, env, app.runtime().io());
  base::log_info("[DVR State] Scheduler created successfully");

  // The player plays recordings from these folders alone, asked at each load
  // (the user may choose another folder meanwhile).
  app.states().manage(std::make_shared<platform::PlayableFolders>(
      [database = *database, default_folder = std::expected<std::filesystem::path, std::string>(
                                  (*recorder)->default_recordings_folder()),
       folder_record] { return RecordingsFolders::of(database, default_folder, folder_record.get()).paths(); }));

  // The future has to be in the state before the registration, as `init_dvr` may wait on it right
  // after. Should an exception leave this function early, the destroyed promise still makes the
  // future ready (with a broken-promise error), so a waiter is not held forever.
  std::promise<void> left_rows;
  state->left_rows_finished = left_rows.get_future().share();
  base::log_info("[DVR Setup] System initialized successfully, managing state...");
  app.states().manage(std::move(library));
  // `state` is empty after this move; the steps below use only the local database, `env`, recorder
  // and folder record.
  app.states().manage(std::move(state));
  base::log_info("[DVR Setup] State managed successfully");

  // A run killed while recording left rows that no task will finish.
  mark_left_recordings(*database, env, (*recorder)->ffmpeg_path(), folder_record.get());
  left_rows.set_value();
  return {};
}

void manage_dvr_shutdown(commands::AppHandle& app) {
  auto state = app.states().try_get<DvrState>();
  // No state means the set-up failed or has not registered it yet; then no exit guard object is
  // registered either.
  if (!state || !state->recorder) return;
  app.states().manage(std::shared_ptr<RecordingManager>(std::make_shared<DvrSystem>(std::move(state))));
}

}  // namespace zelmo::dvr
