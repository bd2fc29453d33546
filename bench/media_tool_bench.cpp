// A download of an HLS playlist through ffmpeg from a python3 server on
// 127.0.0.1, where the desktop waits on a media tool starting and running
// (a recording's start is timed in recorder_start_bench.cpp). The media are made by Debian's ffmpeg in a temporary folder;
// logging goes to a sink that drops it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/log.hpp"
#include "downloads/download_stream.hpp"
#include "platform/program_search.hpp"
#include "support/download_fixture_server.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace zelmo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path debian_ffmpeg() {
  auto found = platform::find_in_search_path("ffmpeg");
  if (!found) std::abort();
  return *found;
}

void make_media(const std::string& arguments) {
  const std::string command = debian_ffmpeg().string() + " -hide_banner -loglevel error -y " + arguments;
  if (std::system(command.c_str()) != 0) std::abort();
}

void BM_DownloadThroughFfmpeg(benchmark::State& state) {
  base::set_log_sink([](base::LogLevel, std::string_view) {});
  testing::TempFolder served, out;
  make_media("-f lavfi -i testsrc=duration=60:size=1280x720:rate=25 -c:v mpeg2video -b:v 4M -f hls -hls_time 2 "
             "-hls_list_size 0 -hls_segment_filename " +
             (served.path() / "seg%03d.ts").string() + " " + (served.path() / "av.m3u8").string());
  testing::DownloadFixtureServer server(served.path());
  if (!server.started()) std::abort();
  downloads::DownloadSetup setup;
  setup.emit = [](const downloads::DownloadProgress&) {};
  setup.find_ytdlp = [] { return std::optional<fs::path>(); };
  setup.find_ffmpeg = [] { return std::expected<fs::path, std::string>(debian_ffmpeg()); };

  int run = 0;
  for (auto _ : state) {
    const downloads::DownloadJob job{.id = "bench",
                                     .title = "HLS",
                                     .url = server.url("/av.m3u8"),
                                     .working_file = out.path() / ("av" + std::to_string(++run) + ".ts")};
    auto [sender, receiver] = downloads::make_download_control();
    auto outcome = downloads::download_stream(setup, job, receiver);
    if (outcome.kind != downloads::DownloadOutcome::Kind::Completed || fs::file_size(job.working_file) == 0)
      std::abort();
    fs::remove(job.working_file);
  }
}

}  // namespace

BENCHMARK(BM_DownloadThroughFfmpeg)
    ->Name("download_through_ffmpeg")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
