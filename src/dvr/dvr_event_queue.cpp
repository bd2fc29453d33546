/*
 * Hands payloads from sending threads to a single forwarding thread through a bounded deque; one
 * mutex and one condition variable serve both the wait for a free slot and the wait for work.
 */
#include "dvr/dvr_event_queue.hpp"

#include "base/log.hpp"

namespace zelmo::dvr {

DvrEventQueue::DvrEventQueue(Emit emit) : emit_(std::move(emit)) {
  forwarder_ = std::thread([this] { forward(); });
}

DvrEventQueue::~DvrEventQueue() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  forwarder_.join();
}

void DvrEventQueue::send(DvrEventPayload payload) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.size() < kSlots || closing_; });
  if (closing_) return;  // no consumer any more: dropped without an error
  queue_.push_back(std::move(payload));
  changed_.notify_all();
}

void DvrEventQueue::forward() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
    // Closing alone does not end the loop: with three payloads still queued, all three are emitted
    // before this returns.
    if (queue_.empty()) return;
    auto payload = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
    // The lock is released during the emit, so that senders can use the freed slot meanwhile.
    lock.unlock();
    if (auto emitted = emit_(payload); !emitted) base::log_error("Failed to emit DVR event: " + emitted.error());
    lock.lock();
  }
}

}  // namespace zelmo::dvr
