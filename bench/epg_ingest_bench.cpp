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

#include "served_feed.hpp"
#include "support/loopback_http_server.hpp"

namespace {

using namespace zelmo;

const bench::FeedShape kShape{};

void BM_EpgIngestEndToEnd(benchmark::State& state) {
  testing::TempFolder feed_folder;
  const auto feed_path = feed_folder.path() / "guide.xml";
  const std::size_t feed_bytes = bench::write_generated_feed(kShape, feed_path);
  testing::LoopbackHttpServer server(bench::serve_feed_file(feed_path, feed_bytes));
  const nlohmann::json args = {{"sourceId", "bench"},
                               {"sourceName", "Bench"},
                               {"epgUrl", server.url("/guide.xml")},
                               {"channelMappings", bench::feed_channel_mappings(kShape)},
                               {"advancedEpgMatching", false},
                               {"clearExisting", true}};
  // Target: 4 s and 400 MB with the interface open.
  bench::time_single_source_guide(state, "stream_parse_epg", args, kShape, 4, 400);
}

}  // namespace

BENCHMARK(BM_EpgIngestEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
