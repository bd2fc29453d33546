// The support bundle's text work. BM_Redaction: a 20,000-line player log (the
// bundle's largest tail is 20,000 lines), with addresses, queries and paths
// as mpv writes them, through `redact_sensitive_text`; target 50 MB/s or more
// (counter bytes_per_second). BM_LogTail: the last 2,000 lines of a 1 GB
// sparse log; target under 1 s a call and a peak under 32 MiB above
// the process's own (counter peak_growth_MiB).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "base/support_redaction.hpp"
#include "bench_support.hpp"
#include "platform/text_tail.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace zelmo;

void BM_Redaction(benchmark::State& state) {
  std::string log;
  for (int i = 0; i < 20'000; ++i) {
    switch (i % 4) {
      case 0: log += "[cplayer] Opening http://bob:pw@example.tv:8080/live/u1/p1/" + std::to_string(i) + ".ts\n"; break;
      case 1: log += "[ffmpeg] https://portal.example/get.php?username=bob&password=pw&type=m3u&x=" + std::to_string(i) + "\n"; break;
      case 2: log += "[file] Opening /home/alice/.local/share/com.vantrel.player/subs/" + std::to_string(i) + ".srt\n"; break;
      default: log += "[vo/gpu] Reconfig to 1920x1080 yuv420p CSP: bt.709 frame " + std::to_string(i) + "\n"; break;
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(base::redact_sensitive_text(log));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(log.size()));
}
BENCHMARK(BM_Redaction)->Unit(benchmark::kMillisecond);

void BM_LogTail(benchmark::State& state) {
  testing::TempFolder temp;
  auto file = temp.path() / "mpv.log";
  std::string lines = "\n";
  for (int i = 0; i < 2000; ++i) lines += "[cplayer] line " + std::to_string(i) + "\n";
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
  if (fd < 0 || ::pwrite(fd, lines.data(), lines.size(), (off_t{1} << 30) - static_cast<off_t>(lines.size())) < 0)
    std::abort();
  ::close(fd);
  bench::reset_peak_rss();
  const double before = bench::peak_rss_mib();  // the process as it stands: the reset peak
  for (auto _ : state) benchmark::DoNotOptimize(platform::read_text_tail_lines(file, 2000));
  state.counters["peak_growth_MiB"] = bench::peak_rss_mib() - before;
}
BENCHMARK(BM_LogTail)->Unit(benchmark::kMillisecond);

}  // namespace
