// The batch channel scan through its command: 500 loopback channels through
// the HTTP stage alone (no media tool), at 6 and 32 workers, and 32 alive
// channels whose media stage runs at once (720p MPEG-TS made by Debian's
// ffmpeg, served by python3 on 127.0.0.1), with the peak memory of the
// process, of its ffmpeg children and of both together.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "base/log.hpp"
#include "bench_support.hpp"
#include "probe/batch_probe.hpp"
#include "probe/probe_fixture.hpp"
#include "support/download_fixture_server.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace zelmo;
namespace testing = zelmo::testing;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Also the number the summary must report as alive, so changing it changes both the load and the
// check that follows each scan.
constexpr int kHttpChannels = 500;
constexpr int kMediaChannels = 32;
// The two targets are only written out as counters beside the measured figures. Nothing here
// compares them, so a slow or large run still finishes normally.
constexpr double kTargetChannelsPerSecond = 200;
constexpr double kTargetMediaPeakMib = 256;

// Waits for the summary of the scan named `scan_id`.
class FinishedWait {
 public:
  // The listener is registered on construction and keeps `this`, so the object has to exist before
  // the scan starts and stay in place while the hub can still deliver. A summary that arrives
  // before wait() is called is kept in the list and found at once.
  explicit FinishedWait(commands::EventHub& hub) {
    hub.listen_desktop(std::string(probe::kProbeFinishedEvent), [this](const Json& payload) {
      std::lock_guard lock(mutex_);
      finished_.push_back(payload);
      changed_.notify_all();
    });
  }

  // Blocks without a time limit until a summary with this id is stored. Summaries are never
  // removed, so an id used twice would return the earlier scan's summary straight away; the
  // callers number their ids for that reason.
  Json wait(const std::string& scan_id) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      for (const auto& f : finished_)
        if (f.value("scan_id", "") == scan_id) return true;
      return false;
    });
    for (const auto& f : finished_)
      if (f.value("scan_id", "") == scan_id) return f;
    return {};
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> finished_;
};

// Calls `url` once for each index from 0 to count - 1, so the channels can differ in address as
// well as in stream id.
Json channels_at(int count, const std::function<std::string(int)>& url) {
  Json channels = Json::array();
  for (int i = 0; i < count; ++i)
    channels.push_back({{"stream_id", "bench_" + std::to_string(i)},
                        {"source_id", "bench"},
                        {"name", "Channel " + std::to_string(i)},
                        {"url", url(i)}});
  return channels;
}

void BM_ProbeBatchHttp(benchmark::State& state) {
  base::set_log_sink([](base::LogLevel, std::string_view) {});
  testing::LoopbackHttpServer server([](const testing::LoopbackHttpServer::Request&) {
    testing::LoopbackHttpServer::Response r;
    r.headers = {{"Content-Type", "video/mp2t"}};
    // 188 bytes is the length of one MPEG-TS packet and 'G' is 0x47, its sync byte, so the body
    // starts as a transport stream does.
    r.body = std::string(188, 'G');
    return r;
  });
  // No media tool: the HTTP stage alone is timed.
  testing::ProbeHarness harness([] { return std::optional<std::filesystem::path>(); });
  FinishedWait finished(harness.harness.events);
  const Json channels = channels_at(kHttpChannels, [&](int i) { return server.url("/live/" + std::to_string(i) + ".ts"); });
  double seconds = 0;
  int run = 0;
  for (auto _ : state) {
    const std::string scan_id = "http-" + std::to_string(++run);
    // The call itself only has to be accepted; the clock runs on until the summary arrives, so the
    // whole scan is counted.
    const auto start = Clock::now();
    auto answer = harness.harness.call(
        "start_channel_probe", {{"channels", channels}, {"options", {{"concurrency", state.range(0)}, {"scan_id", scan_id}}}});
    if (!answer) std::abort();
    const Json summary = finished.wait(scan_id);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    // A scan that lost channels would look faster than it is, so the run stops instead of
    // reporting a rate.
    if (summary["alive"] != kHttpChannels) std::abort();
  }
  // The rate is taken over all iterations together: three scans that take 7.5 s in total give 500
  // * 3 / 7.5 = 200 channels per second.
  const double scans = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["channels_per_s"] = kHttpChannels * scans / seconds;
  state.counters["target_channels_per_s"] = kTargetChannelsPerSecond;
}

// The resident memory of this process's live ffmpeg children, in MiB.
double children_rss_mib() {
  // Pages shared between the children count once for each of them, because VmRSS includes shared
  // pages.
  double total = 0;
  for (int pid : testing::children_named("ffmpeg")) total += bench::status_mib("/proc/" + std::to_string(pid) + "/status", "VmRSS:");
  return total;
}

double own_rss_mib() { return bench::status_mib("/proc/self/status", "VmRSS:"); }

void BM_ProbeBatchMedia(benchmark::State& state) {
  base::set_log_sink([](base::LogLevel, std::string_view) {});
  testing::TempFolder media;
  const std::string clip = (media.path() / "hd.ts").string();
  // The 1280x720 picture is what the check on `quality_720p` after the scan relies on.
  const std::string make = std::string("/usr/bin/ffmpeg") +
                           " -hide_banner -loglevel error -y -f lavfi -i testsrc=size=1280x720:rate=25:duration=10 "
                           "-f lavfi -i sine=duration=10 -c:v mpeg2video -b:v 2M -c:a mp2 -f mpegts " + clip;
  if (std::system(make.c_str()) != 0) std::abort();
  // In a process of its own, so the server's memory is not counted as the scan's.
  testing::DownloadFixtureServer server(media.path());
  if (!server.started()) std::abort();
  testing::ProbeHarness harness(testing::locator_in("/usr/bin"));
  FinishedWait finished(harness.harness.events);
  // The channels name one clip, and the `n` parameter keeps their addresses distinct.
  const Json channels = channels_at(kMediaChannels, [&](int i) { return server.url("/hd.ts?n=" + std::to_string(i)); });

  // Taken once the harness is built but before the first scan, as the baseline for the process's
  // own peak.
  const double own_before = own_rss_mib();
  // The combined peak is tracked on its own because the two parts may peak at different moments.
  // With own memory at 100 then 60 and the children at 50 then 150, the separate peaks are 100 and
  // 150, but the combined one is 210, not 250.
  double peak = 0, own_peak = 0, children_peak = 0;
  int run = 0;
  for (auto _ : state) {
    const std::string scan_id = "media-" + std::to_string(++run);
    // Atomic because this thread clears it while the sampler reads it. The peaks are plain
    // doubles, which works because they are read only after the join.
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
      while (sampling) {
        // Both readings are taken in the same pass so that their sum describes roughly one moment;
        // a spike shorter than the 20 ms pause can fall between samples.
        const double own = own_rss_mib(), children = children_rss_mib();
        own_peak = std::max(own_peak, own);
        children_peak = std::max(children_peak, children);
        peak = std::max(peak, own + children);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    // One worker slot per channel, so that the media stages can overlap and the peak reflects all
    // 32.
    auto answer = harness.harness.call(
        "start_channel_probe",
        {{"channels", channels}, {"options", {{"concurrency", kMediaChannels}, {"measure_bitrate", true}, {"bitrate_sample_secs", 3}, {"scan_id", scan_id}}}});
    if (!answer) std::abort();
    const Json summary = finished.wait(scan_id);
    // The flag has to be cleared before the join, or the sampler would never leave its loop.
    sampling = false;
    sampler.join();
    if (summary["quality_720p"] != kMediaChannels) std::abort();
  }
  // The target holds for the desktop process; the media tools' own memory
  // is shown beside it.
  state.counters["own_before_MiB"] = own_before;
  state.counters["peak_own_MiB"] = own_peak;
  state.counters["peak_children_MiB"] = children_peak;
  state.counters["peak_with_children_MiB"] = peak;
  state.counters["target_peak_MiB"] = kTargetMediaPeakMib;
}

}  // namespace

// Each Arg reaches the benchmark as state.range(0), the scan's concurrency. Real time is used
// because the benchmark thread mostly waits for the summary, so its own CPU time would say little.
BENCHMARK(BM_ProbeBatchHttp)
    ->Name("probe_batch/http")
    ->Arg(6)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_ProbeBatchMedia)
    ->Name("probe_batch/media_32")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
