#include "player/audio_capture.hpp"

#include <pthread.h>

#include <chrono>
#include <string>
#include <system_error>

#include "base/log.hpp"
#include "platform/pulse_recorder.hpp"
#include "player/audio_frames.hpp"

namespace zelmo::player {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Sixty frames a second, never two closer than 16 ms.
constexpr std::uint64_t kFrameIntervalUs = 16'667;
constexpr auto kMinimumGap = 16ms;
// Longer than the blocks of a player's stream: no samples for this long, it stopped.
constexpr auto kSamplesStale = 400ms;

// A machine without a sound server would say so at every channel change.
void report_no_server(const std::string& reason) {
  static std::atomic<bool> told{false};
  if (!told.exchange(true))
    base::log_warn("[AudioCapture] No PulseAudio server (" + reason + "); the visualiser gets no frames");
  else
    base::log_debug("[AudioCapture] No PulseAudio server (" + reason + ")");
}

void audio_capture_loop(commands::AppHandle app, std::shared_ptr<platform::PulseRecorder> recorder,
                        std::uint32_t pid) {
  base::log_info("[AudioCapture] Initializing PulseAudio capture thread (PID=" + std::to_string(pid) + ")");
  CaptureBuffers buffers;
  FrameBuilder builder;
  unsigned rate = 0;
  auto last_samples = Clock::now() - 1h;
  auto last_emission = Clock::now() - 1s;

  platform::PulseRecorder::Callbacks callbacks;
  callbacks.samples = [&](std::span<const float> samples, unsigned channels, unsigned sample_rate) {
    // Samples of another rate would smear the bands: start the buffers anew.
    if (sample_rate != rate) {
      buffers = CaptureBuffers{};
      rate = sample_rate;
    }
    buffers.append(samples, channels);
    last_samples = Clock::now();
  };
  callbacks.tick = [&] {
    auto now = Clock::now();
    // Servers hand the samples over in blocks (a tenth of a second and more
    // on some sinks), so frames follow the beat while samples keep coming; a
    // paused player sends none, and the page then shows its own pattern
    // rather than the last frame over and over.
    if (!buffers.ready() || now - last_samples > kSamplesStale || now - last_emission < kMinimumGap) return;
    app.events().emit("audio-spectrum-data", spectrum_payload(builder.build(buffers, rate)));
    last_emission = now;
  };
  callbacks.attached = [pid](bool per_process) {
    if (per_process)
      base::log_info("[AudioCapture] Per-process capture attached for PID=" + std::to_string(pid));
    else if (pid != 0)
      base::log_info("[AudioCapture] No stream of PID=" + std::to_string(pid) +
                     " yet; recording the default monitor");
    else
      base::log_info("[AudioCapture] Recording the default monitor");
  };
  if (auto ran = recorder->run(pid, kFrameIntervalUs, std::move(callbacks)); !ran) {
    report_no_server(ran.error());
    return;
  }
  base::log_info("[AudioCapture] Audio capture loop ended cleanly");
}

// Needs the worker lock.
void stop_locked(std::atomic<bool>& running, std::shared_ptr<platform::PulseRecorder>& recorder,
                 std::optional<std::thread>& worker) {
  if (running.exchange(false)) base::log_info("[AudioCapture] Stopping audio capture loop...");
  if (recorder) recorder->quit();
  recorder.reset();
  if (worker && worker->joinable()) worker->join();
  worker.reset();
}

}  // namespace

AudioCaptureState::AudioCaptureState() = default;

AudioCaptureState::~AudioCaptureState() { stop_audio_capture(*this); }

void start_audio_capture(AudioCaptureState& state, const commands::AppHandle& app, std::uint32_t pid) {
  base::log_info("[AudioCapture] Requesting capture start for PID=" + std::to_string(pid));
  // One lock over the stop and the start: two starts at once leave one thread.
  std::lock_guard lock(state.worker_mutex_);
  stop_locked(state.running_, state.recorder_, state.worker_);
  auto recorder = std::make_shared<platform::PulseRecorder>();
  try {
    std::thread thread([app, recorder, pid] { audio_capture_loop(app, recorder, pid); });
    pthread_setname_np(thread.native_handle(), "zelmo-audio");
    state.worker_ = std::move(thread);
  } catch (const std::system_error& e) {
    base::log_error(std::string("[AudioCapture] Could not start the capture thread: ") + e.what());
    return;
  }
  state.recorder_ = std::move(recorder);
  state.running_.store(true);
}

void stop_audio_capture(AudioCaptureState& state) {
  std::lock_guard lock(state.worker_mutex_);
  stop_locked(state.running_, state.recorder_, state.worker_);
}

void start_audio_capture(const commands::AppHandle& app, std::uint32_t pid) {
  if (auto state = app.states().try_get<AudioCaptureState>()) start_audio_capture(*state, app, pid);
}

void stop_audio_capture(const commands::AppHandle& app) {
  if (auto state = app.states().try_get<AudioCaptureState>()) stop_audio_capture(*state);
}

}  // namespace zelmo::player
