#pragma once
// Audio capture for the radio visualiser: while a player runs, a thread of
// its own records the sound of the process that plays it (PulseAudio, see
// platform/pulse_recorder.hpp) and emits "audio-spectrum-data" (the payload
// of audio_frames.hpp) to every window, at most sixty times a second and only
// when new samples came. Without a server it logs once and sends nothing;
// the page then animates its own pattern.
//
// The engines start it (the embedded one with our own pid, the external one
// with mpv's) and stop it with the player. Start and stop may come from any
// thread; a start first stops the capture still running. Only the capture
// thread waits on the server: a stop wakes its loop and the thread ends
// within one poll.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "commands/app_handle.hpp"

namespace zelmo::platform {
class PulseRecorder;
}

namespace zelmo::player {

class AudioCaptureState {
 public:
  AudioCaptureState();
  ~AudioCaptureState();
  AudioCaptureState(const AudioCaptureState&) = delete;
  AudioCaptureState& operator=(const AudioCaptureState&) = delete;

 private:
  friend void start_audio_capture(AudioCaptureState&, const commands::AppHandle&, std::uint32_t);
  friend void stop_audio_capture(AudioCaptureState&);

  std::atomic<bool> running_{false};
  std::mutex worker_mutex_;
  std::optional<std::thread> worker_;
  // The running thread's recorder, so a stop can wake it.
  std::mutex recorder_mutex_;
  std::shared_ptr<platform::PulseRecorder> recorder_;
};

// pid 0 records the default monitor (everything the system plays).
void start_audio_capture(AudioCaptureState& state, const commands::AppHandle& app, std::uint32_t pid);
// Returns when the capture thread is gone; at once when none runs.
void stop_audio_capture(AudioCaptureState& state);

// The engines' calls: through the managed state, nothing when it is not set up.
void start_audio_capture(const commands::AppHandle& app, std::uint32_t pid);
void stop_audio_capture(const commands::AppHandle& app);

}  // namespace zelmo::player
