// One feed for several sources end to end: `stream_parse_epg_multi` through
// the dispatcher, the generated feed of 1,000 channels and 500,000
// programmes served plain from 127.0.0.1 into three sources whose 1,000
// channels each all match it (1,500,000 rows written). Counters: feed
// programmes per second and the peak resident memory of the run. Argument
// 1: inside a bulk load, as a sync of all sources runs it (the three
// secondary programme indexes dropped first, by `epg_bulk_load_start`, in
// the timed part); 0: into a table that keeps all four indexes.
//
// And the index rebuild that ends a sync of all sources: the four indexes
// of a programme table of 2,000,000 rows made again.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench_support.hpp"
#include "epg/bulk_load.hpp"
#include "epg/epg_commands.hpp"
#include "support/loopback_http_server.hpp"
#include "served_feed.hpp"

namespace {

using namespace zelmo;

const bench::FeedShape kShape{};
constexpr int kSources = 3;

struct Library : bench::FeedLibrary {
  Library() {
    for (int s = 0; s < kSources; ++s)
      add_feed_channels(kShape, "s" + std::to_string(s) + "_", "source" + std::to_string(s));
  }
};

void BM_EpgMultiSourceEndToEnd(benchmark::State& state) {
  testing::TempFolder feed_folder;
  const auto feed_path = feed_folder.path() / "guide.xml";
  const std::size_t feed_bytes = bench::write_generated_feed(kShape, feed_path);
  testing::LoopbackHttpServer server(bench::serve_feed_file(feed_path, feed_bytes));
  nlohmann::json sources = nlohmann::json::array();
  for (int s = 0; s < kSources; ++s)
    sources.push_back({{"sourceId", "source" + std::to_string(s)}, {"sourceName", "Source " + std::to_string(s)},
                       {"advancedEpgMatching", false}, {"timeshiftHours", 0}, {"clearExisting", true}});
  const nlohmann::json args = {{"epgUrl", server.url("/guide.xml")}, {"sources", sources},
                               {"feedRef", "global_epg_bench"}};
  bench::reset_peak_rss();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto library = std::make_unique<Library>();
    state.ResumeTiming();
    const auto load_started = std::chrono::steady_clock::now();
    if (state.range(0) == 1 && !library->call("epg_bulk_load_start", nlohmann::json::object())) {
      state.SkipWithError("bulk load start failed");
      break;
    }
    const auto started = std::chrono::steady_clock::now();
    auto answer = library->call("stream_parse_epg_multi", args);
    seconds += bench::seconds_since(state.range(0) == 1 ? load_started : started);
    if (!answer || answer->size() != kSources || (*answer)[kSources - 1]["inserted_programs"] != kShape.programmes) {
      state.SkipWithError(answer ? "wrong count" : answer.error().c_str());
      break;
    }
    state.PauseTiming();
    state.counters["parse_ms"] = (*answer)[0]["parse_ms"].get<double>();
    for (int s = 0; s < kSources; ++s)
      state.counters["insert_ms_" + std::to_string(s)] = (*answer)[s]["insert_ms"].get<double>();
    state.counters["duration_ms"] = (*answer)[0]["duration_ms"].get<double>();
    library.reset();
    state.ResumeTiming();
  }
  state.counters["programmes_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kShape.programmes), benchmark::Counter::kIsRate);
  // Target: 10 s and 900 MiB inside a bulk load; none for the other case.
  bench::report_against_targets(state, seconds, state.range(0) == 1 ? 10 : 0, state.range(0) == 1 ? 900 : 0);
}

void BM_EpgProgrammeIndexRebuild(benchmark::State& state) {
  bench::BenchLibrary library(epg::register_epg_commands);
  {
    auto connection = library.database().get_connection();
    // Rows shaped as a guide's: a stream per 500 rows, half-hour slots.
    if (!(*connection)->exec(R"(
          DROP INDEX idx_programs_time; DROP INDEX idx_programs_source; DROP INDEX idx_programs_title;
          DROP INDEX idx_programs_stream;
          WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999999)
          INSERT INTO programs SELECT 's' || (i / 500) || '_' || i, 's' || (i / 500),
            'Title ' || (i % 97), 'Episode ' || (i % 13), 'A description of the programme', 
            strftime('%Y-%m-%dT%H:%M:%S.000Z', 1700000000 + (i % 500) * 1800, 'unixepoch'),
            strftime('%Y-%m-%dT%H:%M:%S.000Z', 1700001800 + (i % 500) * 1800, 'unixepoch'),
            'source' || (i / 700000) FROM n;)"))
      state.SkipWithError("could not fill the programme table");
  }
  bench::reset_peak_rss();
  double seconds = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    if (!epg::rebuild_programs_indexes(library.database())) {
      state.SkipWithError("rebuild failed");
      break;
    }
    seconds += bench::seconds_since(started);
    state.PauseTiming();
    if (!epg::drop_programs_secondary_indexes(library.database())) state.SkipWithError("drop failed");
    auto connection = library.database().get_connection();
    (void)(*connection)->exec("DROP INDEX idx_programs_stream");
    // The rows are those the search index was filled from, so with its
    // triggers back it is in step again: every run makes the programme
    // indexes alone, as the first one does, and not the search index too.
    for (const char* trigger : testing::kProgrammeSearchTriggers)
      if (!(*connection)->exec(trigger)) state.SkipWithError("could not put the search triggers back");
    state.ResumeTiming();
  }
  state.counters["rows"] = 2'000'000;
  // Target: 4 s; the peak counts the 2,000,000 rows made first, so none is set.
  bench::report_against_targets(state, seconds, 4, 0);
}

}  // namespace

BENCHMARK(BM_EpgMultiSourceEndToEnd)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EpgProgrammeIndexRebuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
