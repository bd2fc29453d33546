// A guide from a local file end to end: `parse_epg_file` through the
// dispatcher on the generated feed of 1,000 channels and 500,000
// programmes written as a plain file, every channel matched, into a library
// that has all of the programme table's indexes. Counters: programmes per
// second and the peak resident memory of the run.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/fs_scope.hpp"
#include "served_feed.hpp"

namespace {

using namespace zelmo;

const bench::FeedShape kShape{};

void BM_EpgLocalFileEndToEnd(benchmark::State& state) {
  testing::TempFolder feed_folder;
  const auto feed_path = feed_folder.path() / "guide.xml";
  bench::write_generated_feed(kShape, feed_path);
  // As the user's choice in the open dialog would: only a picked file is read.
  platform::add_picked_path(feed_folder.path());
  const nlohmann::json args = {{"sourceId", "bench"},
                               {"filePath", feed_path.string()},
                               {"channelMappings", bench::feed_channel_mappings(kShape)},
                               {"advancedEpgMatching", false},
                               {"clearExisting", true}};
  // Target: 6 s, and the memory of the same guide from a link.
  bench::time_single_source_guide(state, "parse_epg_file", args, kShape, 6, 400);
}

}  // namespace

BENCHMARK(BM_EpgLocalFileEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
