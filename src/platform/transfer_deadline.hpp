#pragma once
// Cancels a transfer that is still going when its time is up, however
// steadily the server trickles: libcurl's own limits only see a stalled
// connection, not a slow one.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/http_client.hpp"

namespace zelmo::platform {

class TransferDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  TransferDeadline(std::shared_ptr<HttpTransfer> transfer, Clock::time_point until)
      : watcher_([this, transfer = std::move(transfer), until](std::stop_token stop) {
          std::unique_lock lock(mutex_);
          if (!woken_.wait_until(lock, stop, until, [] { return false; }) && !stop.stop_requested()) {
            fired_ = true;
            lock.unlock();
            transfer->cancel();
          }
        }) {}
  TransferDeadline(std::shared_ptr<HttpTransfer> transfer, Clock::duration limit)
      : TransferDeadline(std::move(transfer), Clock::now() + limit) {}

  TransferDeadline(const TransferDeadline&) = delete;
  TransferDeadline& operator=(const TransferDeadline&) = delete;

  // Whether the time ran out and the transfer was cancelled for it.
  bool fired() {
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any woken_;
  bool fired_ = false;
  std::jthread watcher_;  // last: it starts after the members it uses
};

}  // namespace zelmo::platform
