#pragma once
// The queue of `dvr:event` payloads: recording tasks put them in, one
// forwarder thread emits them in the order they were queued. A sender waits
// while all 100 slots are taken, so a slow window never loses an event.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "dvr/recorder_tools.hpp"

namespace zelmo::dvr {

class DvrEventQueue {
 public:
  static constexpr std::size_t kSlots = 100;
  // Emits one payload to every window; an error text is logged and the next
  // payload goes on as usual.
  using Emit = std::function<std::expected<void, std::string>(const DvrEventPayload&)>;

  explicit DvrEventQueue(Emit emit);
  ~DvrEventQueue();  // emits what is queued, then ends the forwarder
  DvrEventQueue(const DvrEventQueue&) = delete;
  DvrEventQueue& operator=(const DvrEventQueue&) = delete;

  void send(DvrEventPayload payload);

 private:
  void forward();

  Emit emit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<DvrEventPayload> queue_;
  bool closing_ = false;
  std::thread forwarder_;
};

}  // namespace zelmo::dvr
