#pragma once
// The wait of a running recording: the first of ffmpeg's exit, a cancel
// request and the scheduled end. The end follows the schedule row while it
// waits, so a changed end padding moves a recording that already runs.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <variant>

#include "dvr/dvr_statements.hpp"
#include "platform/child_process.hpp"

namespace zelmo::dvr {

// A cancel request per recording: the sending side lives in the table entry
// (copies for whoever stops it), the receiving side with the recording task.
// The loss of every sending side counts as a cancel, so that removing the
// entry stops the recording.
class CancelSender;
class CancelReceiver {
 public:
  CancelReceiver();
  CancelSender sender() const;
  // Set, or no sender is left.
  bool cancelled() const;
  // Up to `timeout`; answers cancelled().
  bool wait_for(std::chrono::milliseconds timeout) const;
  // Asked to stop from the first moment cancelled() holds, for waits that
  // watch the cancel and something else at once.
  std::stop_token stop_token() const;

 private:
  friend class CancelSender;
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool set = false;
    int senders = 0;
    std::stop_source stop;  // asked with `set`, or when the last sender goes
  };
  std::shared_ptr<State> state_;
};

class CancelSender {
 public:
  CancelSender(const CancelSender& other);
  CancelSender& operator=(const CancelSender&) = delete;
  ~CancelSender();
  void cancel() const;

 private:
  friend class CancelReceiver;
  explicit CancelSender(std::shared_ptr<CancelReceiver::State> state);
  std::shared_ptr<CancelReceiver::State> state_;
};

struct RecordingExited {
  platform::ChildExit exit;
};
struct RecordingCancelled {};
struct RecordingDeadline {};
using RecordingEnd = std::variant<RecordingExited, RecordingCancelled, RecordingDeadline>;

// `deadline` (Unix seconds) may be moved while it waits; a deadline not
// later than now at the first look never fires (a catch-up recording ends by
// ffmpeg's own "-t" or a cancel). The row is read every 5 seconds, every
// second in the last five.
RecordingEnd await_recording_end(platform::ChildProcess& process, const CancelReceiver& cancel,
                                 std::int64_t& deadline, const DvrDatabase& database, std::int64_t schedule_id,
                                 std::int64_t recording_id);

}  // namespace zelmo::dvr
