// A guide refresh end to end: `stream_parse_epg` through the dispatcher,
// the generated feed of 1,000 channels and 500,000 programmes (about 270 MB)
// served plain from 127.0.0.1, every channel matched, into a library that
// has all of the programme table's indexes. Counters: programmes per second
// and the peak resident memory of the run. The feed is written to a file
// once and served from it in pieces, so the server adds little to the peak.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.hpp"
#include "epg/epg_commands.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "support/loopback_http_server.hpp"
#include "served_feed.hpp"

namespace {

using namespace zelmo;

const bench::FeedShape kShape{};

struct Library : bench::BenchLibrary {
  Library() : BenchLibrary(epg::register_epg_commands) {
    auto stores = std::make_shared<store::StoreRegistry>(path(), [key = path() / ".settings.key"] {
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    });
    // The feed is served from this machine: a source the user allows.
    stores->load(store::kSettingsStoreName)->second->set("settings", {{"allowLanSources", true}});
    states.manage(stores);
  }
};

void BM_EpgIngestEndToEnd(benchmark::State& state) {
  testing::TempFolder feed_folder;
  const auto feed_path = feed_folder.path() / "guide.xml";
  const std::size_t feed_bytes = bench::write_generated_feed(kShape, feed_path);
  testing::LoopbackHttpServer server(bench::serve_feed_file(feed_path, feed_bytes));
  nlohmann::json mappings = nlohmann::json::array();
  for (std::size_t c = 0; c < kShape.channels; ++c)
    mappings.push_back({{"epg_channel_id", bench::feed_channel_id(c)},
                        {"stream_id", "bench_" + std::to_string(c)},
                        {"channel_name", "Channel " + std::to_string(c)}});
  const nlohmann::json args = {{"sourceId", "bench"},        {"sourceName", "Bench"},
                               {"epgUrl", server.url("/guide.xml")}, {"channelMappings", mappings},
                               {"advancedEpgMatching", false}, {"clearExisting", true}};
  bench::reset_peak_rss();
  for (auto _ : state) {
    state.PauseTiming();
    auto library = std::make_unique<Library>();
    state.ResumeTiming();
    auto answer = library->call("stream_parse_epg", args);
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

BENCHMARK(BM_EpgIngestEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
