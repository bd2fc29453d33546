// The page's log records (`plugin:log|log`), which the window runs on its
// main thread: one record of 1, 16, 48 and 200 MiB (lines of a page dump
// with a credential in each) through the dispatcher into a real log file.
// A record is cut at webview::plugins::kMaxPageLogLineBytes before any pass
// over it, so the time of a call is the reading of its argument (linear in
// what the page sent) plus a fixed cost. Target: the same time per MiB sent
// at every size (counter ms_per_MiB, within a factor of 2 from 1 to
// 200 MiB), at most 20 ms per MiB on the default build.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "base/log.hpp"
#include "support/command_harness.hpp"
#include "support/temp_folder.hpp"
#include "webview/plugins/log_plugin.hpp"

namespace {

using namespace zelmo;

std::string page_dump(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 128);
  for (int i = 0; text.size() < bytes; ++i)
    text += "{\"channel\":" + std::to_string(i) + ",\"url\":\"http://h.test/live/u/p/" + std::to_string(i) +
            ".ts?token=abc\",\"name\":\"Channel " + std::to_string(i) + "\"}\n";
  text.resize(bytes);
  return text;
}

void BM_PageLogRecord(benchmark::State& state) {
  const std::size_t mib = static_cast<std::size_t>(state.range(0));
  testing::TempFolder temp;
  std::filesystem::create_directories(temp.path() / "logs");
  base::start_logging(temp.path() / "logs", {"zelmo.log"});
  testing::CommandHarness harness;
  webview::plugins::register_log_plugin(harness.table);
  const nlohmann::json args = {{"level", 4}, {"message", page_dump(mib << 20)}};
  for (auto _ : state) {
    auto answer = harness.call("plugin:log|log", args);
    if (!answer) state.SkipWithError(answer.error().c_str());
  }
  base::stop_logging();
  state.counters["ms_per_MiB"] = benchmark::Counter(static_cast<double>(mib) / 1000.0,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageLogRecord)->Arg(1)->Arg(16)->Arg(48)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
