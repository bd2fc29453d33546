/*
 * Keeps stored episode lists current from a worker thread owned by the managed state object: it
 * sleeps one period, fetches and stores the running shows, then sleeps again. The pass and the
 * sleep use the same interruptible wait, so destroying the object ends a long sleep as well as the
 * pause between two shows. A pass holds the lock it shares with the show commands from its first
 * read to its last pause.
 */
#include "shows/episode_refresh.hpp"

#include <string>
#include <utility>

#include "base/log.hpp"
#include "shows/show_commands.hpp"

namespace zelmo::shows {

void refresh_running_shows(const store::DvrDatabase& database, const TvMazeAccess& tvmaze,
                           const std::function<bool(std::chrono::milliseconds)>& wait) {
  base::log_info("[TVMaze Sync] Starting 24h episode refresh...");
  std::unique_lock rewrites(episode_rewrites_lock());
  auto shows = get_running_shows(database);
  if (!shows) {
    base::log_error("[TVMaze Sync] Failed to get shows: " + shows.error().message);
    return;
  }
  std::size_t refreshed = 0;
  for (const RunningShow& show : *shows) {
    auto episodes = fetch_show_episodes(tvmaze, show.tvmaze_id);
    if (!episodes) {
      // A failed fetch costs only this show: its stored episodes stay as they were and the pass
      // goes on.
      base::log_error("[TVMaze Sync] Error for " + show.show_name + ": " + episodes.error());
    } else {
      (void)upsert_episodes(database, show.tvmaze_id, *episodes);
      (void)touch_favorite_synced(database, show.tvmaze_id);
      ++refreshed;
      base::log_info("[TVMaze Sync] Refreshed: " + show.show_name);
    }
    if (!wait(tvmaze.timing->pacing)) return;
  }
  base::log_info("[TVMaze Sync] Done. Refreshed " + std::to_string(refreshed) + " shows.");
}

TvMazeBackgroundSync::TvMazeBackgroundSync(std::shared_ptr<store::LibraryDatabase> library, TvMazeAccess tvmaze)
    : worker_([this, library = std::move(library), tvmaze = std::move(tvmaze)](std::stop_token stop) {
        std::function<bool(std::chrono::milliseconds)> pause = [this, &stop](std::chrono::milliseconds duration) { return wait(stop, duration); };
        while (pause(tvmaze.timing->refresh_period)) refresh_running_shows(library->database, tvmaze, pause);
      }) {}

TvMazeBackgroundSync::~TvMazeBackgroundSync() {
  // The stop ends a sleeping wait at once. worker_, declared last, is then destroyed first and
  // joins while the mutex and the condition variable still exist.
  worker_.request_stop();
  wake_.notify_all();
}

bool TvMazeBackgroundSync::wait(std::stop_token stop, std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // The predicate never turns true, so only the timeout or a stop ends the sleep; a spurious
  // wakeup does not shorten it.
  wake_.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

bool start_tvmaze_background_sync(commands::AppHandle& app, std::shared_ptr<store::LibraryDatabase> library) {
  static std::mutex starting;
  // Makes the check and the registration one step, so two simultaneous calls cannot both start a
  // worker.
  std::lock_guard lock(starting);
  if (app.states().try_get<TvMazeBackgroundSync>()) return false;
  app.states().manage(std::make_shared<TvMazeBackgroundSync>(std::move(library), tvmaze_access(app)));
  base::log_info("TVMaze background sync task started");
  return true;
}

}  // namespace zelmo::shows
