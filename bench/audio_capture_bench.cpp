// The radio visualiser's frames:
//   BM_AudioFrameBuild                 one frame from recorded samples: the
//                                      1024-point FFT, the 64 bands and the
//                                      payload (target: under 0.2 ms);
//   BM_WindowAudioEventDelivery        sixty frames a second for 3 s through
//                                      the event hub into a page of the real
//                                      window (WebKitGTK), which counts them.
//                                      Counters: the main thread's busy time
//                                      per event (the loop's time outside its
//                                      poll, less that of the same span
//                                      without frames; target ≤ 0.5 ms) and
//                                      the frames a second
//                                      that reached the page (target ≥ 58).
// The window case needs a display: `scripts/bench` runs it under Xvfb.

#include <benchmark/benchmark.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "bench_window.hpp"
#include "player/audio_frames.hpp"

namespace {

using namespace zelmo;
using namespace std::chrono_literals;

// A tone and its overtones with a little noise, as music fills the bands.
player::CaptureBuffers music_buffers() {
  std::vector<float> samples;
  std::uint32_t noise = 1;
  for (int n = 0; n < 2048; ++n) {
    double t = n / 48000.0;
    noise = noise * 1664525u + 1013904223u;
    double value = 0.4 * std::sin(2 * std::numbers::pi * 220 * t) + 0.2 * std::sin(2 * std::numbers::pi * 880 * t) +
                   0.1 * std::sin(2 * std::numbers::pi * 3520 * t) + 0.05 * ((noise >> 8) / 16777216.0 - 0.5);
    samples.push_back(static_cast<float>(value));
    samples.push_back(static_cast<float>(value * 0.8));
  }
  player::CaptureBuffers buffers;
  buffers.append(samples, 2);
  return buffers;
}

void BM_AudioFrameBuild(benchmark::State& state) {
  auto buffers = music_buffers();
  player::FrameBuilder builder;
  for (auto _ : state) {
    auto payload = player::spectrum_payload(builder.build(buffers, 48000));
    benchmark::DoNotOptimize(payload);
  }
}

BENCHMARK(BM_AudioFrameBuild)->Unit(benchmark::kMicrosecond);

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Vantrel</title></head><body><script>
const { invoke, transformCallback } = window.__SHELL_INTERNALS__;
let frames = 0;
const listen = (event, handler) =>
  invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: transformCallback(handler) });
Promise.all([
  listen('audio-spectrum-data', (event) => { if (event.payload.bins.length === 64) frames++; }),
  listen('bench://count', () => invoke('bench_frames_seen', { frames })),
]).then(() => invoke('bench_frames_seen', { frames: -1 }));
</script></body></html>
)";

struct PageCount {
  std::atomic<bool> ready = false;
  std::atomic<bool> counted = false;
  std::atomic<double> frames = 0;
};

// The main loop's time in its poll, that is its idle time.
struct PollClock {
  static inline GPollFunc original = nullptr;
  static inline std::atomic<gint64> polled_us = 0;
  static gint poll(GPollFD* fds, guint count, gint timeout) {
    gint64 before = g_get_monotonic_time();
    gint result = original(fds, count, timeout);
    polled_us += g_get_monotonic_time() - before;
    return result;
  }
};

struct AudioWindow {
  PageCount page;
  bench::BenchPageWindow window{[this](commands::CommandTable& table) {
                                  table.add(
                                      "bench_frames_seen", commands::CommandKind::Sync,
                                      [this](double frames) {
                                        if (frames < 0) {
                                          page.ready = true;
                                          return;
                                        }
                                        page.frames = frames;
                                        page.counted = true;
                                      },
                                      commands::Arg<double>{"frames"});
                                },
                                kPage};
  bench::BenchLibrary& library = window.library;

  static bool run_until(const std::atomic<bool>& flag, gint64 limit_us) {
    gint64 deadline = g_get_monotonic_time() + limit_us;
    while (!flag && g_get_monotonic_time() < deadline)
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
    return flag;
  }
};

// Runs the main loop for `span_ms`, waiting in its poll whenever it has nothing to do.
void run_for(guint span_ms) {
  bool done = false;
  g_timeout_add(span_ms, [](gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &done);
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

void BM_WindowAudioEventDelivery(benchmark::State& state) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display (scripts/bench runs this case under Xvfb)");
    return;
  }
  static AudioWindow window;
  if (!AudioWindow::run_until(window.page.ready, 60 * G_USEC_PER_SEC)) {
    state.SkipWithError("the page did not get ready");
    return;
  }
  auto buffers = music_buffers();
  player::FrameBuilder builder;
  auto payload = player::spectrum_payload(builder.build(buffers, 48000));
  constexpr int kSeconds = 3;
  constexpr int kFrames = 60 * kSeconds;
  PollClock::original = g_main_context_get_poll_func(nullptr);
  g_main_context_set_poll_func(nullptr, &PollClock::poll);
  // The window's own work on the main loop (painting, its timers) over the
  // same time without frames, taken off the busy time below.
  auto busy_for = [](guint span_ms) {
    PollClock::polled_us = 0;
    gint64 started = g_get_monotonic_time();
    run_for(span_ms);
    return g_get_monotonic_time() - started - PollClock::polled_us;
  };
  double busy_per_event_ms = 0;
  double frames_per_second = 0;
  for (auto _ : state) {
    gint64 baseline = busy_for(kSeconds * 1000 + 100);
    window.page.counted = false;
    std::atomic<bool> sent = false;
    PollClock::polled_us = 0;
    gint64 started = g_get_monotonic_time();
    // The capture's beat, from a thread of its own as the capture emits.
    std::thread emitter([&] {
      auto next = std::chrono::steady_clock::now();
      for (int i = 0; i < kFrames; ++i) {
        window.library.events.emit("audio-spectrum-data", payload);
        next += std::chrono::microseconds(16'667);
        std::this_thread::sleep_until(next);
      }
      sent = true;
    });
    while (!sent) g_main_context_iteration(nullptr, TRUE);
    emitter.join();
    // What is still queued reaches the page before it counts.
    run_for(100);
    gint64 elapsed = g_get_monotonic_time() - started;
    gint64 raw = elapsed - PollClock::polled_us;
    state.counters["busy_ms"] = raw / 1000.0;
    state.counters["busy_without_frames_ms"] = baseline / 1000.0;
    gint64 busy = std::max<gint64>(0, raw - baseline);
    window.library.events.emit("bench://count", nullptr);
    if (!AudioWindow::run_until(window.page.counted, 10 * G_USEC_PER_SEC)) {
      state.SkipWithError("the page did not count");
      break;
    }
    busy_per_event_ms = static_cast<double>(busy) / 1000.0 / kFrames;
    frames_per_second = window.page.frames / kSeconds;
  }
  g_main_context_set_poll_func(nullptr, PollClock::original);
  state.counters["main_thread_ms_per_event"] = busy_per_event_ms;
  state.counters["frames_per_second"] = frames_per_second;
}

BENCHMARK(BM_WindowAudioEventDelivery)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
