// ffmpeg's error output during a long recording: 200,000 progress reports
// (about 28 hours at two a second) written into a pipe by a thread and read
// by the recorder's reader in 8192-byte chunks, as the watch thread does.
// Logging goes to a sink that drops it. Counters: lines per second and the
// growth of resident memory from the first to the last chunk (the reader
// keeps a bounded tail, so it stays flat).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#include "base/log.hpp"
#include "bench_support.hpp"
#include "platform/ffmpeg_progress.hpp"

namespace {

using namespace zelmo;

constexpr int kLines = 200'000;

double resident_mib() { return bench::status_mib("/proc/self/status", "VmRSS:"); }

void BM_FfmpegStderrReader(benchmark::State& state) {
  base::set_log_sink([](base::LogLevel, std::string_view) {});
  double growth = 0;
  // Made before the run, so that the writer costs only its writes.
  std::string reports;
  for (int i = 0; i < kLines; ++i)
    reports += "frame=" + std::to_string(i * 5) + " fps= 25 q=-1.0 size=    " + std::to_string(i * 64) +
               "kB time=00:" + std::to_string(10 + i / 1200 % 50) + ":10.00 bitrate=1677.7kbits/s speed=1.0x\r";
  for (auto _ : state) {
    int ends[2];
    if (pipe(ends) != 0) std::abort();
    std::thread writer([fd = ends[1], &reports] {
      for (std::size_t done = 0; done < reports.size();) {
        ssize_t n = write(fd, reports.data() + done, std::min<std::size_t>(65536, reports.size() - done));
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
      }
      close(fd);
    });
    auto cells = std::make_shared<platform::ProgressCells>();
    platform::FfmpegStderrReader reader(cells, 1);
    char chunk[8192];
    double first = 0;
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) {
      reader.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
      if (first == 0) first = resident_mib();
    }
    reader.finish();
    growth = resident_mib() - first;
    writer.join();
    close(ends[0]);
    if (cells->bytes.load() == 0) std::abort();
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(kLines) * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
  state.counters["rss_growth_MiB"] = growth;
}
BENCHMARK(BM_FfmpegStderrReader)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
