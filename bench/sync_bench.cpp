// Native playlist syncs end to end against the fake provider on loopback:
// a 200,000-entry M3U (about 46 MB) and a 50,000-stream Xtream account,
// each downloaded, parsed and written into a fresh library database through
// the commands. Counters: entries per second and the peak resident memory
// of the run (the provider streams its bodies, so it adds little).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "fixtures/fake_provider/fake_provider.hpp"
#include "app/dispatcher.hpp"
#include "dvr/dvr_state.hpp"
#include "store/db_log.hpp"
#include "sync/sync_commands.hpp"

namespace {

using namespace zelmo;

constexpr int kM3uEntries = 200'000;
constexpr int kXtreamStreams = 50'000;

constexpr const char* kTables = R"(
CREATE TABLE IF NOT EXISTS channels (stream_id TEXT PRIMARY KEY, source_id TEXT, category_ids TEXT, name TEXT,
  channel_num INTEGER, is_favorite BOOLEAN, enabled BOOLEAN, num INTEGER, provider_order INTEGER, stream_type TEXT,
  stream_icon TEXT, epg_channel_id TEXT, added TEXT, custom_sid TEXT, tv_archive INTEGER, tv_archive_duration INTEGER,
  direct_source TEXT, direct_url TEXT, xmltv_id TEXT, series_no INTEGER, live INTEGER, is_adult BOOLEAN, alias TEXT,
  xtream_stream_id TEXT, catchup_type TEXT, catchup_source TEXT, catchup_days INTEGER, fav_order INTEGER,
  display_order INTEGER);
CREATE TABLE IF NOT EXISTS channel_categories (stream_id TEXT NOT NULL, source_id TEXT NOT NULL,
  category_id TEXT NOT NULL, PRIMARY KEY (stream_id, category_id));
CREATE INDEX IF NOT EXISTS idx_channel_categories_lookup ON channel_categories(source_id, category_id);
CREATE INDEX IF NOT EXISTS idx_channels_source ON channels(source_id);
CREATE INDEX IF NOT EXISTS idx_channels_name ON channels(name COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_channels_epg ON channels(epg_channel_id);
CREATE TABLE IF NOT EXISTS categories (category_id TEXT PRIMARY KEY, source_id TEXT, category_name TEXT,
  parent_id INTEGER, enabled BOOLEAN, display_order INTEGER, channel_count INTEGER, filter_words TEXT, alias TEXT,
  folder_id TEXT);
CREATE INDEX IF NOT EXISTS idx_categories_source ON categories(source_id);
)";

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Lets the kernel count the peak afresh, so each case shows its own.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Library {
  std::filesystem::path folder;
  app::Runtime runtime{2, 1};
  app::StateRegistry states;
  app::EventHub events;
  app::AppHandle app{states, events, runtime};
  app::CommandTable table;
  app::Dispatcher dispatcher{table, app};

  Library() {
    store::set_db_log_sink([](store::LogLevel, std::string_view) {});
    std::string pattern = (std::filesystem::temp_directory_path() / "zelmo-sync-bench-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    if (!dvr::start_dvr_database(app, folder)) std::abort();
    auto connection = states.try_get<dvr::DvrState>()->database.get_connection();
    if (!connection || !(*connection)->exec(kTables)) std::abort();
    sync::register_sync_commands(table);
  }
  ~Library() { std::filesystem::remove_all(folder); }

  app::CommandResult call(const std::string& name, app::Json args) {
    app::Invocation invocation;
    invocation.command = name;
    invocation.args = std::move(args);
    std::promise<app::CommandResult> promise;
    auto future = promise.get_future();
    invocation.responder = app::Responder([&](app::CommandResult r) { promise.set_value(std::move(r)); });
    dispatcher.dispatch(invocation);
    return future.get();
  }
};

void report(benchmark::State& state, std::int64_t entries) {
  state.counters["entries_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * entries), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

// Each iteration syncs into a new database: the first sync of a source, the
// heaviest case (every row inserted).
void BM_M3uSyncEndToEnd(benchmark::State& state) {
  testing::FakeProvider provider;
  const std::string url = provider.url("/generated.m3u?entries=" + std::to_string(kM3uEntries));
  reset_peak_rss();
  for (auto _ : state) {
    state.PauseTiming();
    auto library = std::make_unique<Library>();
    state.ResumeTiming();
    auto answer = library->call("sync_m3u_source", {{"sourceId", "bench"}, {"url", url}});
    if (!answer || (*answer)["entries"] != kM3uEntries) state.SkipWithError(answer ? "wrong count" : answer.error().c_str());
    state.PauseTiming();
    library.reset();
    state.ResumeTiming();
  }
  report(state, kM3uEntries);
}

void BM_XtreamSyncEndToEnd(benchmark::State& state) {
  testing::FakeProvider provider;
  testing::XtreamAccountData account;
  account.password = "pass";
  account.live_categories = testing::generated_categories(100);
  account.generated_streams = kXtreamStreams;
  provider.add_account("user", account);
  reset_peak_rss();
  for (auto _ : state) {
    state.PauseTiming();
    auto library = std::make_unique<Library>();
    state.ResumeTiming();
    auto answer = library->call("sync_xtream_source", {{"sourceId", "bench"},
                                                       {"baseUrl", provider.url("")},
                                                       {"username", "user"},
                                                       {"password", "pass"}});
    if (!answer || (*answer)["entries"] != kXtreamStreams)
      state.SkipWithError(answer ? "wrong count" : answer.error().c_str());
    state.PauseTiming();
    library.reset();
    state.ResumeTiming();
  }
  report(state, kXtreamStreams);
}

}  // namespace

BENCHMARK(BM_M3uSyncEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_XtreamSyncEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
