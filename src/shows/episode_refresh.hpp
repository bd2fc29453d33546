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
class EpisodeRefresh {
 public:
  EpisodeRefresh(std::shared_ptr<store::LibraryDatabase> library, TvMazeAccess tvmaze);
  ~EpisodeRefresh();
  EpisodeRefresh(const EpisodeRefresh&) = delete;
  EpisodeRefresh& operator=(const EpisodeRefresh&) = delete;

 private:
  // Sleeps `duration`; false when the refresh is stopping.
  bool wait(std::stop_token stop, std::chrono::milliseconds duration);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread worker_;  // last: it starts once the members above exist
};

// Starts the application's refresh over the DVR database, once: later calls
// (the DVR set-up run again) find it running and answer false.
bool start_episode_refresh(commands::AppHandle& app, std::shared_ptr<store::LibraryDatabase> library);

}  // namespace zelmo::shows
