// One HTTP download of a 1 GiB sparse file from a python3 server on
// 127.0.0.1 (sendfile), through the shared libcurl client into a file in a
// temporary folder, as `download_stream` runs it. Counters: the transfer
// rate (MB/s, 10^6 bytes), the "downloading" events per second, and after
// the timed runs one download paused at its first event: the time from the
// pause to the engine's return (pause_ms).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>

#include "base/log.hpp"
#include "downloads/download_stream.hpp"
#include "support/download_fixture_server.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace zelmo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kFileBytes = 1ULL << 30;

void BM_DownloadHttpLoopback(benchmark::State& state) {
  base::set_log_sink([](base::LogLevel, std::string_view) {});
  testing::TempFolder served, out;
  {
    std::ofstream(served.path() / "big.bin");
    if (::truncate((served.path() / "big.bin").c_str(), static_cast<off_t>(kFileBytes)) != 0) std::abort();
  }
  testing::DownloadFixtureServer server(served.path());
  if (!server.started()) std::abort();

  std::mutex mutex;
  std::size_t events = 0;
  downloads::DownloadSetup setup;
  setup.emit = [&](const downloads::DownloadProgress&) {
    std::lock_guard lock(mutex);
    ++events;
  };
  setup.network.http = std::make_shared<platform::HttpClient>();
  setup.network.addresses.allow_local_network = true;
  const downloads::DownloadJob job{.id = "bench", .title = "Big", .url = server.url("/big.bin"),
                                   .working_file = out.path() / "big.bin"};

  double seconds = 0;
  for (auto _ : state) {
    fs::remove(job.working_file);
    auto [sender, receiver] = downloads::make_download_control();
    const auto started = Clock::now();
    auto outcome = downloads::download_stream(setup, job, receiver);
    seconds += std::chrono::duration<double>(Clock::now() - started).count();
    if (outcome.kind != downloads::DownloadOutcome::Kind::Completed || fs::file_size(job.working_file) != kFileBytes)
      std::abort();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["MB/s"] = static_cast<double>(kFileBytes) * runs / seconds / 1e6;
  state.counters["events/s"] = static_cast<double>(events) / seconds;

  // A pause sent at the first event.
  fs::remove(job.working_file);
  std::promise<void> first;
  bool told = false;
  setup.emit = [&](const downloads::DownloadProgress&) {
    std::lock_guard lock(mutex);
    if (!std::exchange(told, true)) first.set_value();
  };
  auto pair = downloads::make_download_control();
  auto running = std::async(std::launch::async, [&] { return downloads::download_stream(setup, job, pair.receiver); });
  auto heard = first.get_future();
  while (heard.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
    if (running.wait_for(std::chrono::seconds(0)) == std::future_status::ready) std::abort();  // no event to pause at
  const auto paused = Clock::now();
  pair.sender.send(downloads::DownloadControl::Pause);
  auto outcome = running.get();
  state.counters["pause_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - paused).count();
  if (outcome.kind != downloads::DownloadOutcome::Kind::Paused || fs::file_size(job.working_file) != outcome.bytes_written)
    std::abort();
}

}  // namespace

BENCHMARK(BM_DownloadHttpLoopback)->Name("download_http_loopback")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
