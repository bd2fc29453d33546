#pragma once
// A body for a `LoopbackHttpServer` producer that sends its front at once
// and the rest only when the test says so: a slow provider, held still at a
// known point while the test looks at what the receiver does meanwhile.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace zelmo::testing {

class PausedBody {
 public:
  // A producer for one answer: `whole` up to `front`, then a wait for
  // `resume` (20 s at most), then the rest.
  std::function<bool(std::string& piece)> producer(const std::string& whole, std::size_t front) {
    return [this, &whole, front, part = 0](std::string& piece) mutable {
      if (part == 2) return false;
      if (part++ == 0) {
        piece = whole.substr(0, front);
        return true;
      }
      std::unique_lock lock(mutex_);
      paused_ = true;
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::seconds(20), [&] { return resumed_; });
      piece = whole.substr(front);
      return true;
    };
  }

  // Before the next answer.
  void reset() {
    std::lock_guard lock(mutex_);
    paused_ = resumed_ = false;
  }

  // Whether the server reached the pause within 20 s.
  bool wait_paused() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return paused_; });
  }

  void resume() {
    std::lock_guard lock(mutex_);
    resumed_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool paused_ = false;
  bool resumed_ = false;
};

}  // namespace zelmo::testing
