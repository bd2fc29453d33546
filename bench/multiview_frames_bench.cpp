// multiview_frames: the canvas slots' frames through the window's app scheme
// to a WebKitGTK page, as the multiview shows them. Each slot plays a 60 fps
// test pattern (ffmpeg, served on 127.0.0.1) into a page channel; the page
// pulls every channel in a loop as the interface's Channel does, and each of
// its pulls acknowledges the frame it just took (an immediate ack). Counters:
// frames per second of the slowest slot, the process's CPU (all threads, in
// per cent of one core), and the 95th percentile of the time from a frame's
// send to its ack, beside their targets.
// Needs a display: `scripts/bench` runs it under Xvfb when none is set.

#include <benchmark/benchmark.h>

#include <gtk/gtk.h>
#include <sys/resource.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "commands/page_channels.hpp"
#include "multiview/canvas_slot.hpp"
#include "support/python_fixture_server.hpp"
#include "support/temp_folder.hpp"
#include "webview/channel_scheme.hpp"

namespace {

using namespace zelmo;
using Clock = std::chrono::steady_clock;

constexpr auto kMeasure = std::chrono::seconds(6);
constexpr auto kWarmUp = std::chrono::seconds(2);

// The sender side of one slot: times each frame from its send to the page's next pull.
struct TimedChannel : commands::ByteChannel {
  TimedChannel(std::shared_ptr<commands::ByteChannel> inner) : inner(std::move(inner)) {}
  bool send(std::vector<std::uint8_t> bytes) override {
    {
      std::lock_guard lock(mutex);
      sent_at = Clock::now();
      outstanding = true;
    }
    return inner->send(std::move(bytes));
  }
  bool alive() override { return inner->alive(); }
  // The page pulled again: it holds the frame before; the latency, if one was out.
  std::optional<double> acked() {
    std::lock_guard lock(mutex);
    if (!outstanding) return std::nullopt;
    outstanding = false;
    return std::chrono::duration<double, std::milli>(Clock::now() - sent_at).count();
  }
  std::shared_ptr<commands::ByteChannel> inner;
  std::mutex mutex;
  Clock::time_point sent_at;
  bool outstanding = false;
};

struct Bench {
  std::shared_ptr<commands::PageChannels> channels = std::make_shared<commands::PageChannels>();
  std::shared_ptr<multiview::CanvasState> canvas = std::make_shared<multiview::CanvasState>();
  std::map<std::string, std::pair<std::uint8_t, std::shared_ptr<TimedChannel>>> slots;  // by channel id
  std::mutex mutex;
  std::vector<double> latencies_ms;
  std::map<std::uint8_t, int> frames;
  bool measuring = false;
  std::string page;
};

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* bench = static_cast<Bench*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (auto id = commands::PageChannels::pull_path_id(path ? path : "")) {
    std::lock_guard lock(bench->mutex);
    if (auto slot = bench->slots.find(*id); slot != bench->slots.end()) {
      if (auto latency = slot->second.second->acked()) {
        if (bench->measuring) {
          bench->latencies_ms.push_back(*latency);
          ++bench->frames[slot->second.first];
        }
        multiview::ack_canvas_slot(*bench->canvas, slot->second.first);
      }
    }
    webview::serve_channel_pull(request, *id, bench->channels);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(bench->page.c_str()),
                                                             static_cast<gssize>(bench->page.size()), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bench->page.size()), "text/html");
  g_object_unref(stream);
}

struct Streams {
  Streams() {
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                "testsrc2=size=1280x720:rate=60 -t 30 -c:v mpeg2video -q:v 5 -g 60 -f mpegts '" +
                                (folder.path() / "pattern.ts").string() + "'";
    made = std::system(command.c_str()) == 0;
    if (made) server = std::make_unique<zelmo::testing::PythonFixtureServer>(kServer, std::vector<std::string>{folder.path().string()});
  }
  zelmo::testing::TempFolder folder;
  bool made = false;
  std::unique_ptr<zelmo::testing::PythonFixtureServer> server;
  // The folder's files on 127.0.0.1, on a free port it prints first.
  static constexpr const char* kServer =
      "import functools,http.server,sys\n"
      "H=functools.partial(http.server.SimpleHTTPRequestHandler,directory=sys.argv[1])\n"
      "H.log_message=lambda *a: None\n"
      "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),H)\n"
      "print(s.server_address[1],flush=True)\n"
      "s.serve_forever()\n";
};

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void pump_for(Clock::duration span) {
  const auto end = Clock::now() + span;
  while (Clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(1000);
  }
}

void BM_WindowMultiviewFrames(benchmark::State& state) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display (scripts/bench runs this case under Xvfb)");
    return;
  }
  static Streams streams;
  if (!streams.made || !streams.server || !streams.server->started()) {
    state.SkipWithError("ffmpeg could not make the stream");
    return;
  }
  const int slot_count = static_cast<int>(state.range(0));
  const auto width = static_cast<std::uint32_t>(state.range(1));
  const auto height = static_cast<std::uint32_t>(state.range(2));
  base::set_log_sink([](base::LogLevel, std::string_view) {});

  for (auto _ : state) {
    Bench bench;
    std::string ids;
    for (int i = 0; i < slot_count; ++i) {
      const std::string id = "slot" + std::to_string(i + 2);
      auto timed = std::make_shared<TimedChannel>(bench.channels->open_id(id));
      bench.slots[id] = {static_cast<std::uint8_t>(i + 2), timed};
      ids += (i ? ",'" : "'") + id + "'";
    }
    // The interface Channel's loop: pull, take the bytes, pull again.
    bench.page = "<!doctype html><html><body><script>for (const id of [" + ids +
                 "]) (async () => { for (;;) { const r = await fetch('/__channel/' + id + '/next', "
                 "{cache: 'no-store'}); if (r.status === 410) return; await r.arrayBuffer(); } })();"
                 "</script></body></html>";
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, "zelmo", serve, &bench, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "zelmo");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "zelmo");
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    g_object_ref_sink(view);
    webkit_web_view_load_uri(view, "zelmo://localhost/index.html");
    for (auto& [id, slot] : bench.slots) {
      auto started = multiview::start_canvas_slot(*bench.canvas, slot.first, streams.server->url("/pattern.ts"), width,
                                                  height, slot.second);
      if (!started) state.SkipWithError(started.error().c_str());
    }
    pump_for(kWarmUp);
    {
      std::lock_guard lock(bench.mutex);
      bench.measuring = true;
    }
    const auto started_at = Clock::now();
    const double cpu_before = cpu_seconds();
    pump_for(kMeasure);
    const double wall = std::chrono::duration<double>(Clock::now() - started_at).count();
    const double cpu = cpu_seconds() - cpu_before;
    {
      std::lock_guard lock(bench.mutex);
      bench.measuring = false;
      int slowest = std::numeric_limits<int>::max();
      for (auto& [id, slot] : bench.slots) slowest = std::min(slowest, bench.frames[slot.first]);
      std::sort(bench.latencies_ms.begin(), bench.latencies_ms.end());
      const double p95 = bench.latencies_ms.empty()
                             ? 0
                             : bench.latencies_ms[static_cast<std::size_t>(0.95 * (bench.latencies_ms.size() - 1))];
      state.counters["fps_per_slot"] = slowest / wall;
      state.counters["cpu_pct"] = 100.0 * cpu / wall;
      state.counters["p95_ack_ms"] = p95;
      state.counters["target_fps"] = width > 640 ? 25 : 30;
      state.counters["target_p95_ms"] = 40;
    }
    multiview::stop_all_canvas_slots(*bench.canvas);
    bench.slots.clear();
    pump_for(std::chrono::milliseconds(200));
    g_object_unref(view);
    g_object_unref(context);
  }
}

BENCHMARK(BM_WindowMultiviewFrames)
    ->ArgNames({"slots", "w", "h"})
    ->Args({1, 640, 360})
    ->Args({3, 640, 360})
    ->Args({1, 1280, 720})
    ->Args({3, 1280, 720})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
