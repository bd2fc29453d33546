// The two paths where the desktop waits on a media tool starting and
// running: a recording's start (record_parts from its call to its ffmpeg
// in the table of running recordings, then to the first progress report)
// and a download of an HLS playlist through ffmpeg from a python3 server on
// 127.0.0.1. The media are made by Debian's ffmpeg in a temporary folder;
// logging goes to a sink that drops it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "bench_support.hpp"
#include "downloads/download_stream.hpp"
#include "dvr/recording_parts.hpp"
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

void BM_RecorderStart(benchmark::State& state) {
  base::set_log_sink([](base::LogLevel, std::string_view) {});
  testing::TempFolder folder;
  const fs::path input = folder.path() / "in.ts";
  make_media("-f lavfi -i testsrc=duration=30:size=640x360:rate=25 -c:v mpeg2video -f mpegts " + input.string());
  bench::BenchLibrary library{[](commands::CommandTable&) {}};
  auto manager = dvr::Recorder::create(
      library.database(), [](const dvr::DvrEventPayload&) -> std::expected<void, std::string> { return {}; },
      dvr::FfmpegSearch::current(), folder.path() / "rec");
  if (!manager) std::abort();

  double to_table = 0;
  double to_progress = 0;
  int run = 0;
  for (auto _ : state) {
    const fs::path output = folder.path() / ("out" + std::to_string(++run) + ".ts");
    dvr::PartsPlan plan{.schedule = dvr::DvrSchedule{.id = run},
                        .recording_id = run,
                        .command = {.url = input.string(), .extra_input = {"-re"}, .output_path = output.string()},
                        .until_stopped = true,
                        .duration = 600,
                        .restarts = false,
                        .child_environment = {}};
    auto cells = std::make_shared<platform::ProgressCells>();
    std::int64_t deadline = dvr::unix_now() + 600;
    const auto started = Clock::now();
    auto recording = std::async(std::launch::async, [&] {
      return dvr::record_parts(**manager, plan, deadline, started, cells);
    });
    while ((*manager)->active().empty()) std::this_thread::yield();
    to_table += bench::seconds_since(started);
    while (cells->seconds.load() <= 0.0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    to_progress += bench::seconds_since(started);
    (*manager)->cancel_sender(run)->cancel();
    if (!recording.get()) std::abort();
    (*manager)->remove(run);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["to_table_ms"] = to_table / runs * 1000;
  state.counters["to_progress_ms"] = to_progress / runs * 1000;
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

BENCHMARK(BM_RecorderStart)->Name("recorder_start")->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_DownloadThroughFfmpeg)
    ->Name("download_through_ffmpeg")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
