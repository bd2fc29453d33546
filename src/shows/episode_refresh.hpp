#pragma once
// The daily refresh of the episode lists of every tracked show that is still
// running, so that the calendar and later syncs see current air dates even
// when the user never syncs. It waits a whole period before each pass (the
// first included), so a pass only happens in a run that lasts that long, and
// it never touches the watchlist.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "commands/app_handle.hpp"
#include "shows/tvmaze_client.hpp"
#include "store/library_database.hpp"

namespace zelmo::shows {

// One pass: every running show one after the other, a pause after each.
// `wait` pauses and answers false when the refresh is being stopped.
void refresh_running_shows(const store::DvrDatabase& database, const TvMazeAccess& tvmaze,
                           const std::function<bool(std::chrono::milliseconds)>& wait);

// The refresh task of the application, as managed state: it runs until the
// state is dropped (with the application).
class TvMazeBackgroundSync {
 public:
  TvMazeBackgroundSync(std::shared_ptr<store::LibraryDatabase> library, TvMazeAccess tvmaze);
  ~TvMazeBackgroundSync();
  TvMazeBackgroundSync(const TvMazeBackgroundSync&) = delete;
  TvMazeBackgroundSync& operator=(const TvMazeBackgroundSync&) = delete;

 private:
  // Sleeps `duration`; false when the refresh is stopping.
  bool wait(std::stop_token stop, std::chrono::milliseconds duration);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread worker_;  // last: it starts once the members above exist
};

// Starts the application's refresh over the DVR database, once: `init_dvr`
// calls it after the DVR scheduler and the cleanup loop; a later call (the
// interface mounting its shell again) finds it running and answers false.
bool start_tvmaze_background_sync(commands::AppHandle& app, std::shared_ptr<store::LibraryDatabase> library);

}  // namespace zelmo::shows
