// A global link that keeps its whole feed, end to end: `cache_entire_epg_db`
// through the dispatcher, the generated feed of 1,000 channels and 500,000
// programmes served plain from 127.0.0.1 into the link's cache file and one
// source whose 1,000 channels all match it. Counters: the peak resident
// memory of the run, the cache file's size, and the time a VACUUM of that
// file takes (the compaction every run ends with, timed again on its own).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.hpp"
#include "epg/epg_commands.hpp"
#include "store/sqlite.hpp"
#include "support/loopback_http_server.hpp"
#include "served_feed.hpp"

namespace {

using namespace zelmo;

const bench::FeedShape kShape{};

struct Library : bench::FeedLibrary {
  Library() { add_feed_channels(kShape, "s_", "source"); }
};

void BM_EpgWholeFeedCache(benchmark::State& state) {
  testing::TempFolder feed_folder;
  const auto feed_path = feed_folder.path() / "guide.xml";
  const std::size_t feed_bytes = bench::write_generated_feed(kShape, feed_path);
  testing::LoopbackHttpServer server(bench::serve_feed_file(feed_path, feed_bytes));
  const nlohmann::json args = {
      {"epgUrl", server.url("/guide.xml")},
      {"epgLinkId", "bench"},
      {"sources", nlohmann::json::array({{{"sourceId", "source"}, {"sourceName", "Source"},
                                          {"advancedEpgMatching", false}, {"timeshiftHours", 0},
                                          {"clearExisting", false}}})}};
  bench::reset_peak_rss();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto library = std::make_unique<Library>();
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    auto answer = library->call("cache_entire_epg_db", args);
    seconds += bench::seconds_since(started);
    if (!answer || answer->size() != 1 || (*answer)[0]["inserted_programs"] != kShape.programmes) {
      state.SkipWithError(answer ? "wrong count" : answer.error().c_str());
      break;
    }
    state.PauseTiming();
    const auto cache = library->path() / "epg_cache_bench.db";
    state.counters["parse_ms"] = (*answer)[0]["parse_ms"].get<double>();
    state.counters["insert_ms"] = (*answer)[0]["insert_ms"].get<double>();
    state.counters["cache_MiB"] = static_cast<double>(std::filesystem::file_size(cache)) / (1 << 20);
    {
      auto connection = store::sqlite::Connection::open(cache, store::sqlite::Connection::OpenMode::Existing);
      const auto started = std::chrono::steady_clock::now();
      if (!connection || !connection->exec("VACUUM")) state.SkipWithError("VACUUM failed");
      state.counters["vacuum_ms"] = static_cast<double>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    }
    library.reset();
    state.ResumeTiming();
  }
  // Targets: 12 s and 800 MiB.
  bench::report_against_targets(state, seconds, 12, 800);
}

}  // namespace

BENCHMARK(BM_EpgWholeFeedCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
