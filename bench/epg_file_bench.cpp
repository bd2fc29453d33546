// A guide from a local file end to end: `parse_epg_file` through the
// dispatcher on the generated feed of 1,000 channels and 500,000
// programmes written as a plain file, every channel matched, into a library
// that has all of the programme table's indexes. Counters: programmes per
// second and the peak resident memory of the run.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench_support.hpp"
#include "epg/epg_commands.hpp"
#include "served_feed.hpp"

namespace {

using namespace zelmo;

const bench::FeedShape kShape{};

void BM_EpgLocalFileEndToEnd(benchmark::State& state) {
  testing::TempFolder feed_folder;
  const auto feed_path = feed_folder.path() / "guide.xml";
  bench::write_generated_feed(kShape, feed_path);
  nlohmann::json mappings = nlohmann::json::array();
  for (std::size_t c = 0; c < kShape.channels; ++c)
    mappings.push_back({{"epg_channel_id", bench::feed_channel_id(c)},
                        {"stream_id", "bench_" + std::to_string(c)},
                        {"channel_name", "Channel " + std::to_string(c)}});
  const nlohmann::json args = {{"sourceId", "bench"},           {"filePath", feed_path.string()},
                               {"channelMappings", mappings},   {"advancedEpgMatching", false},
                               {"clearExisting", true}};
  bench::reset_peak_rss();
  for (auto _ : state) {
    state.PauseTiming();
    auto library = std::make_unique<bench::BenchLibrary>(epg::register_epg_commands);
    state.ResumeTiming();
    auto answer = library->call("parse_epg_file", args);
    if (!answer || (*answer)["inserted_programs"] != kShape.programmes) {
      state.SkipWithError(answer ? "wrong count" : answer.error().c_str());
      break;
    }
    state.PauseTiming();
    state.counters["parse_ms"] = (*answer)["parse_ms"].get<double>();
    state.counters["insert_ms"] = (*answer)["insert_ms"].get<double>();
    library.reset();
    state.ResumeTiming();
  }
  state.counters["programmes_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kShape.programmes), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = bench::peak_rss_mib();
}

}  // namespace

BENCHMARK(BM_EpgLocalFileEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
