#pragma once
// The TVmaze API as the show-tracking commands and the daily refresh ask it:
// plain GETs through the network in force at each request, each with its own time
// limits, so that one hung answer cannot stop a sync or the refresh for good.
// Any status outside 2xx fails as "TVmaze HTTP {status}"; an error body is
// never decoded as if it were the answer.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/app_handle.hpp"
#include "net/network.hpp"
#include "shows/tvmaze_records.hpp"

namespace zelmo::shows {

// The service's name in the test endpoints file, and its real base URL.
inline constexpr std::string_view kTvMazeService = "tvmaze";
inline constexpr std::string_view kTvMazeBaseUrl = "https://api.tvmaze.com";
// The longest-running shows' episode lists, summaries included, are a few
// megabytes; a longer answer stops downloading here ("JSON larger than 16 MB").
inline constexpr std::size_t kMaxTvMazeAnswerBytes = 16 * 1024 * 1024;

// The clock, the pauses and the limits of show tracking, as managed state so
// that tests can run a sync or a refresh without waiting real hours; without
// it the defaults below hold.
struct ShowTrackingTiming {
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
  // The pause between two shows of a sync (blocking the calling task).
  std::function<void(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
  // Between two shows of a sync or a refresh pass: keeps the request rate
  // towards the service at two a second at most.
  std::chrono::milliseconds pacing{500};
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  std::chrono::milliseconds request_timeout{std::chrono::seconds(30)};
  // The wait before each refresh pass, the first included.
  std::chrono::milliseconds refresh_period{std::chrono::hours(24)};
};

// The timing of this application: the managed one, else the defaults.
std::shared_ptr<const ShowTrackingTiming> show_tracking_timing(const commands::AppHandle& app);

// Everything a TVmaze request needs, taken from the application once, so that
// a background task does not reach back into an application that is ending.
struct TvMazeAccess {
  // The service is on the internet; this machine is only reached where the
  // user allows sources here, as for any other address.
  net::NetworkSource network;
  std::shared_ptr<const ShowTrackingTiming> timing;
  std::string base_url;  // without a trailing "/"

  // Fails as "TVmaze HTTP {status}" outside 2xx, "TVmaze request timed out"
  // past the request limit, else with the client's own error text.
  std::expected<std::string, std::string> get(const std::string& path_and_query) const;
};

TvMazeAccess tvmaze_access(const commands::AppHandle& app);

std::expected<std::vector<TvMazeShowResult>, std::string> search_shows(const TvMazeAccess& tvmaze,
                                                                       std::string_view query);
std::expected<TvMazeShowDetails, std::string> fetch_show_details(const TvMazeAccess& tvmaze, std::int64_t tvmaze_id);
// The episode list as the service sends it, summaries included.
std::expected<std::vector<TvMazeEpisode>, std::string> fetch_episode_list(const TvMazeAccess& tvmaze,
                                                                          std::int64_t tvmaze_id);
// The episode list without summaries, as it is stored.
std::expected<std::vector<TvMazeEpisode>, std::string> fetch_show_episodes(const TvMazeAccess& tvmaze,
                                                                           std::int64_t tvmaze_id);
// The service's answer for one episode, any JSON value, unchanged.
std::expected<nlohmann::ordered_json, std::string> fetch_episode_details(const TvMazeAccess& tvmaze,
                                                                        std::int64_t episode_id);

}  // namespace zelmo::shows
