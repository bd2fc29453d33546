#pragma once
// Records what one process plays, through the PulseAudio client library (a
// pipewire-pulse server answers it the same way). The recorder follows the
// process's playback stream (a sink input whose "application.process.id" is
// the pid) on its sink's monitor, and attaches again when the process creates
// or moves a stream; while it has none, or for pid 0, it records the default
// sink's monitor, that is everything the system plays.
//
// Threading: `run` blocks the calling thread in the recorder's own main loop
// and calls the callbacks there; every server call is asynchronous, so the
// thread only ever waits in that loop's poll. `quit` may come from any thread
// and ends `run` within one poll.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <span>
#include <string>

struct pa_mainloop;

namespace zelmo::platform {

class PulseRecorder {
 public:
  struct Callbacks {
    // Interleaved 32-bit float frames (FLOAT32LE) of `channels` (1 or 2) at `rate` Hz.
    std::function<void(std::span<const float> samples, unsigned channels, unsigned rate)> samples;
    // Every `tick_interval` on the same thread: where the caller paces its own work.
    std::function<void()> tick;
    // The source changed: true for the process's own stream, false for the default monitor.
    std::function<void(bool per_process)> attached;
  };

  PulseRecorder();
  ~PulseRecorder();
  PulseRecorder(const PulseRecorder&) = delete;
  PulseRecorder& operator=(const PulseRecorder&) = delete;

  // Connects to the user's server (never starting one) and records until
  // `quit`. Answers the server's reason when no connection could be made or
  // the connection broke.
  std::expected<void, std::string> run(std::uint32_t pid, std::uint64_t tick_interval_us, Callbacks callbacks);
  // Ends `run` (or makes the next `run` end at once); safe from any thread.
  void quit();

 private:
  struct Session;
  std::mutex mutex_;
  pa_mainloop* loop_ = nullptr;
  bool quit_ = false;
};

}  // namespace zelmo::platform
