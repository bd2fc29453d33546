#pragma once
// A bounded channel between one sending and one receiving thread: the
// sender waits while it is full, the receiver while it is empty. Either end
// may close it; a closed receiver makes every later send fail and drops
// what was queued.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace zelmo::base {

template <class T>
class BoundedChannel {
 public:
  explicit BoundedChannel(std::size_t capacity) : capacity_(capacity) {}

  // Waits while the channel is full; false when the receiver has gone.
  bool send(T item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return receiver_closed_ || queue_.size() < capacity_; });
    if (receiver_closed_) return false;
    queue_.push_back(std::move(item));
    changed_.notify_all();
    return true;
  }

  // Waits for an item; none once the sender has closed and all was taken.
  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return sender_closed_ || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    T item = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
    return item;
  }

  void close_sender() {
    std::lock_guard lock(mutex_);
    sender_closed_ = true;
    changed_.notify_all();
  }

  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_closed_ = true;
    queue_.clear();
    changed_.notify_all();
  }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<T> queue_;
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
};

}  // namespace zelmo::base
