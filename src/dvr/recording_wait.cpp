/*
 * Carries cancel requests to a running recording and waits for whatever ends it. Senders and their
 * receiver share one state block, whose mutex guards a flag, a count of live senders and a stop
 * source. A cancel reaches both the condition variable and the stop token, so the long wait can
 * watch it together with the child process. That wait also wakes at intervals to compare the clock
 * with a deadline it refreshes from the schedule row.
 */
#include "dvr/recording_wait.hpp"

#include <algorithm>
#include <chrono>

#include "base/log.hpp"

namespace zelmo::dvr {

using namespace std::chrono_literals;

// A fresh receiver has no sender and so counts as cancelled; take the first sender before asking
// or waiting.
CancelReceiver::CancelReceiver() : state_(std::make_shared<State>()) {}

CancelSender CancelReceiver::sender() const { return CancelSender(state_); }

bool CancelReceiver::cancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->set || state_->senders == 0;
}

bool CancelReceiver::wait_for(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->set || state_->senders == 0; });
}

std::stop_token CancelReceiver::stop_token() const {
  std::lock_guard lock(state_->mutex);
  // A stop request cannot be taken back: a token taken before the first sender exists stays
  // stopped.
  if (state_->set || state_->senders == 0) state_->stop.request_stop();
  return state_->stop.get_token();
}

CancelSender::CancelSender(std::shared_ptr<CancelReceiver::State> state) : state_(std::move(state)) {
  std::lock_guard lock(state_->mutex);
  ++state_->senders;
}

CancelSender::CancelSender(const CancelSender& other) : CancelSender(other.state_) {}

CancelSender::~CancelSender() {
  {
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) state_->stop.request_stop();
  }
  state_->changed.notify_all();
}

void CancelSender::cancel() const {
  {
    std::lock_guard lock(state_->mutex);
    state_->set = true;
    // Stop callbacks run inside this call with the mutex held, so a callback must not call back
    // into this receiver or its senders.
    state_->stop.request_stop();
  }
  state_->changed.notify_all();
}

RecordingEnd await_recording_end(platform::ChildProcess& process, const CancelReceiver& cancel,
                                 std::int64_t& deadline, const DvrDatabase& database, std::int64_t schedule_id,
                                 std::int64_t recording_id) {
  using Clock = std::chrono::steady_clock;
  // A deadline already behind at the first look belongs to a programme that
  // is over: ffmpeg's own duration ends that recording.
  const bool deadline_watched = deadline > unix_now();
  // Due at once, so the deadline is checked before the first long wait.
  auto next_look = Clock::now();
  bool slept = false;
  // One wait for the exit (seen at once through the child's pidfd watch)
  // and the cancel together, until the row is due to be read; an exit that
  // comes with a cancel wins.
  const std::stop_token cancelled = cancel.stop_token();
  while (true) {
    const auto until = deadline_watched ? next_look : Clock::now() + 1h;
    if (auto exit = process.wait_until(until, cancelled)) return RecordingExited{*exit};
    if (cancelled.stop_requested()) return RecordingCancelled{};
    if (!deadline_watched || Clock::now() < next_look) continue;
    std::int64_t remaining = deadline - unix_now();
    if (remaining <= 0) return RecordingDeadline{};
    if (slept) {
      auto row = get_schedule(database, schedule_id);
      if (!row) {
        base::log_warn("Recording #" + std::to_string(recording_id) +
                       " failed to query updated schedule: " + row.error().message);
      } else if (!*row) {
        base::log_warn("Recording #" + std::to_string(recording_id) + " schedule record disappeared from database");
      } else if ((*row)->scheduled_end != 0) {
        // A row without an end, a missing row or a failed read keeps the deadline already known.
        std::int64_t moved = (*row)->scheduled_end + (*row)->end_padding_sec;
        if (moved != deadline) {
          base::log_info("Recording #" + std::to_string(recording_id) + " scheduled end time updated dynamically: " +
                         std::to_string(deadline) + " -> " + std::to_string(moved));
          deadline = moved;
        }
      }
      remaining = deadline - unix_now();
      if (remaining <= 0) return RecordingDeadline{};
    }
    // With 12 seconds left the looks come after 5, 5 and 2 seconds.
    next_look = Clock::now() + std::chrono::seconds(std::clamp<std::int64_t>(remaining, 1, 5));
    slept = true;
  }
}

}  // namespace zelmo::dvr
