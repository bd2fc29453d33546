// Show tracking's two heavy statements on a real `zelmo.db`: replacing a
// long-running show's 1,000 episodes (one transaction, as a sync or the daily
// refresh does it per show; target under 50 ms), and the calendar's month over
// a library of 50,000 episodes of 100 tracked shows, each airing weekly over
// ten years (target under 5 ms). Logging goes to a sink that drops it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "shows/show_storage.hpp"
#include "store/dvr_database.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace zelmo;

struct ShowLibrary : testing::TempFolder {
  ShowLibrary() {
    base::set_log_sink([](base::LogLevel, std::string_view) {});
    auto opened = store::init_dvr_database(path());
    if (!opened) std::abort();
    database.emplace(std::move(*opened));
  }
  std::optional<store::DvrDatabase> database;
};

// `count` weekly episodes of the show from 2020-01-01 on (dates need not be
// real calendar days to be spread like them).
std::vector<shows::TvMazeEpisode> weekly_episodes(std::int64_t show, int count, int first_day = 0) {
  std::vector<shows::TvMazeEpisode> episodes;
  episodes.reserve(count);
  for (int i = 0; i < count; ++i) {
    const int day = first_day + i * 7;
    char date[11];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2020 + day / 360, 1 + day % 360 / 30, 1 + day % 30);
    shows::TvMazeEpisode e;
    e.id = show * 10'000 + i;
    e.name = "Episode " + std::to_string(i);
    e.season = 1 + i / 20;
    e.number = 1 + i % 20;
    e.airdate = date;
    e.airtime = "21:00";
    e.airstamp = std::string(date) + "T21:00:00+00:00";
    e.runtime = 45;
    episodes.push_back(std::move(e));
  }
  return episodes;
}

void track(const store::DvrDatabase& database, std::int64_t show) {
  if (!shows::add_favorite(database, {.tvmaze_id = show, .show_name = "Show " + std::to_string(show), .status = "Running"}))
    std::abort();
}

void BM_UpsertEpisodes(benchmark::State& state) {
  ShowLibrary library;
  track(*library.database, 1);
  const auto episodes = weekly_episodes(1, 1000);
  for (auto _ : state)
    if (!shows::upsert_episodes(*library.database, 1, episodes)) std::abort();
}

void BM_CalendarMonth(benchmark::State& state) {
  ShowLibrary library;
  for (std::int64_t show = 1; show <= 100; ++show) {
    track(*library.database, show);
    if (!shows::upsert_episodes(*library.database, show, weekly_episodes(show, 500, static_cast<int>(show % 7))))
      std::abort();
  }
  std::size_t found = 0;
  for (auto _ : state) {
    auto month = shows::get_calendar_episodes(*library.database, "2024-06");
    if (!month) std::abort();
    found = month->size();
  }
  state.counters["episodes"] = static_cast<double>(found);
}

}  // namespace

BENCHMARK(BM_UpsertEpisodes)->Name("show_storage/upsert_episodes_1000")->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_CalendarMonth)->Name("show_storage/calendar_month_of_50000")->Unit(benchmark::kMillisecond)->Iterations(200);
