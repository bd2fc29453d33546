// How soon a recording starts: from the scheduler handing a schedule to the
// recording task, to the "started" announcement, to ffmpeg running (the
// recording listed as active, the figure timed) and to the first recorded
// bytes on disk (which also holds ffmpeg's own probing of the input), with Debian's ffmpeg reading an MPEG-TS file served on
// 127.0.0.1 into a real library. Each run is cancelled once bytes arrive.
//
// What a user feels: the recording's first seconds are only kept when the
// task reaches ffmpeg quickly.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "base/log.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_manager.hpp"
#include "dvr/recording_task.hpp"
#include "dvr/stream_probe.hpp"
#include "platform/http_client.hpp"
#include "store/dvr_database.hpp"
#include "support/download_fixture_server.hpp"
#include "support/library_tables.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace zelmo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A finished MPEG-TS file of `seconds` of test video, made once.
void make_ts(const fs::path& file, int seconds) {
  // The single quotes keep a path with spaces as one shell argument.
  const std::string command = "/usr/bin/ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=size=320x240:rate=25 "
                              "-t " + std::to_string(seconds) + " -c:v mpeg2video -f mpegts -y '" + file.string() +
                              "'";
  if (std::system(command.c_str()) != 0 || !fs::exists(file)) std::abort();
}

// Holds a pooled connection for this one call. A failed statement ends the program, since a run on
// a half-built library would time something else.
void exec(const store::DvrDatabase& db, const std::string& sql) {
  auto connection = db.get_connection();
  if (!connection || !(*connection)->exec(sql)) std::abort();
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void BM_RecorderStart(benchmark::State& state) {
  base::set_log_sink([](base::LogLevel, std::string_view) {});
  testing::TempFolder served;
  make_ts(served.path() / "channel.ts", 60);
  testing::DownloadFixtureServer server(served.path());
  if (!server.started()) std::abort();

  platform::HttpClient http;
  dvr::RecordingTaskEnv env;
  // getenv gives null when the variable is unset, and a std::string must not be built from null.
  const char* path = std::getenv("PATH");
  env.search_path = path ? path : "";
  env.user_agent = [](std::string_view) { return std::string("VLC/3.0.18 LibVLC/3.0.18"); };
  // Holds `http` by reference, so the client is declared before the environment and outlives it.
  // Local networks are allowed because the channel is served on 127.0.0.1.
  env.probe = [&http](const std::string& url, const std::string& agent) {
    return dvr::probe_stream_kind(net::network_on(http, {}, {.allow_local_network = true}),
                                  dvr::StreamProbe{.url = url, .user_agent = agent});
  };

  // Sums over all runs, divided by the number of iterations at the end.
  double started_ms = 0, first_bytes_ms = 0;
  for (auto _ : state) {
    // A new folder, database and recording directory for each run, so bytes left by an earlier
    // recording cannot be taken for this one's.
    testing::TempFolder folder;
    auto opened = store::init_dvr_database(folder.path(), {.max_connections = 2});
    if (!opened) std::abort();
    const store::DvrDatabase db = std::move(*opened);
    exec(db, testing::kLibraryTables);
    exec(db, "INSERT INTO channels (stream_id, source_id, name, direct_url) VALUES ('s_1', 's', 'News', '" +
                 server.url("/channel.ts") + "')");
    const auto now = unix_now();
    // The slot is already open when the task starts and lasts 600 s without padding, so neither a
    // wait for the start nor the scheduled end should enter the figures.
    const dvr::ScheduleRequest request{.source_id = "s", .channel_id = "s_1", .channel_name = "News",
                                       .program_title = "Evening", .scheduled_start = now,
                                       .scheduled_end = now + 600, .start_padding_sec = 0, .end_padding_sec = 0};
    const std::int64_t id = dvr::add_schedule(db, request).value();
    if (!dvr::update_schedule_status(db, id, dvr::ScheduleStatus::recording)) std::abort();
    // Read back after the status change, so the task receives the row as a recording one.
    const dvr::DvrSchedule schedule = dvr::get_schedule(db, id).value().value();

    std::promise<Clock::time_point> announced;
    // A promise accepts one value and throws on a second, so only the first "started" event sets
    // it. Both objects are declared before the manager, whose callback refers to them.
    std::once_flag once;
    auto manager = dvr::Recorder::create(
                       db,
                       [&](const dvr::DvrEventPayload& payload) -> std::expected<void, std::string> {
                         if (payload.event_type == "started")
                           std::call_once(once, [&] { announced.set_value(Clock::now()); });
                         return {};
                       },
                       dvr::FfmpegSearch::current(), folder.path() / "rec")
                       .value();

    const auto began = Clock::now();
    // The async policy gives the task a thread of its own; a deferred one would not start until
    // get(), while the loop below waits for its bytes. Starting that thread is part of the time.
    auto running = std::async(std::launch::async, [&] { return dvr::run_recording(*manager, env, schedule); });
    // `running_at` is set no later than `bytes_at`, in the same pass at the latest, so both hold a
    // value once the loop ends.
    std::optional<Clock::time_point> running_at, bytes_at;
    while (!bytes_at) {
      if (running.wait_for(0s) == std::future_status::ready) std::abort();  // ended before recording anything
      for (const auto& active : manager->active()) {
        if (active.schedule_id != id) continue;
        if (!running_at) running_at = Clock::now();
        std::error_code error;
        // The error has to be checked as well as the size: for a file not there yet, file_size
        // returns the largest unsigned value, which is also above zero.
        if (!active.file_path.empty() && fs::file_size(active.file_path, error) > 0 && !error) bytes_at = Clock::now();
      }
      // The pause sets how finely the active and first-bytes moments are seen, about 1 ms.
      if (!bytes_at) std::this_thread::sleep_for(1ms);
    }
    // The promise keeps its value, so an announcement made during the loop is still found here,
    // with the time at which it was made.
    auto heard = announced.get_future();
    if (heard.wait_for(10s) != std::future_status::ready) std::abort();
    started_ms += std::chrono::duration<double, std::milli>(heard.get() - began).count();
    first_bytes_ms += std::chrono::duration<double, std::milli>(*bytes_at - began).count();
    // Only this figure becomes the iteration's time. If the announcement came at 5 ms, the active
    // listing at 30 ms and the bytes at 400 ms, the run counts as 30 ms, and 5 and 400 go into the
    // sums.
    state.SetIterationTime(std::chrono::duration<double>(*running_at - began).count());

    // Cancel first, then wait for the task to return, because it still uses the manager, the
    // database and the folder that end with this iteration.
    manager->cancel_sender(id)->cancel();
    (void)running.get();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["started_ms"] = started_ms / runs;
  state.counters["first_bytes_ms"] = first_bytes_ms / runs;
}

}  // namespace

// Manual time leaves the library setup and the cancelling out of the result.
BENCHMARK(BM_RecorderStart)->Name("recorder_start")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
