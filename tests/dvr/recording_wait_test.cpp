// The wait of a running recording against a real child and a real schedule
// row: exit, cancel (sent, or every sender gone), a deadline moved by the
// row, and a deadline already past that never fires.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <string>

#include "dvr/recording_wait.hpp"
#include "support/dvr_library_test.hpp"

namespace zelmo::dvr {
namespace {

using namespace std::chrono_literals;

// Each test inserts a schedule row, spawns a `sleep` child, creates a CancelReceiver with a
// sender, and then blocks in await_recording_end. The sleep length, the deadline and any change
// made meanwhile decide which alternative of the returned variant comes back. Where something has
// to change during the wait, a second thread does it and is joined once the wait has returned.
class RecordingWaitTest : public zelmo::testing::DvrLibraryTest {
 protected:
  std::int64_t schedule(std::int64_t end, std::int64_t end_padding) {
    exec("INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, "
         "scheduled_end, start_padding_sec, end_padding_sec, status, created_at) VALUES ('s', 's_1', 'One', "
         "'Show', 1, " + std::to_string(end) + ", 0, " + std::to_string(end_padding) + ", 'recording', 1)");
    // The id is assumed, not read back, so it holds only for the first row of a fresh table: call
    // this once per test.
    return 1;
  }

  static std::shared_ptr<platform::ChildProcess> sleeper(const std::string& seconds) {
    auto child = platform::ChildProcess::spawn({.program = "sleep", .args = {seconds}, .on_output = {}, .on_exit = {}});
    EXPECT_TRUE(child);
    return child ? *child : nullptr;
  }

};

TEST_F(RecordingWaitTest, ExitComesFirst) {
  auto id = schedule(unix_now() + 600, 0);
  auto child = sleeper("0.2");
  CancelReceiver cancel;
  // Looks unused, but has to outlive the wait: a receiver whose senders are all gone ends it as
  // cancelled.
  auto sender = cancel.sender();
  std::int64_t deadline = unix_now() + 600;
  auto end = await_recording_end(*child, cancel, deadline, *database_, id, 1);
  ASSERT_TRUE(std::holds_alternative<RecordingExited>(end));
  EXPECT_EQ(std::get<RecordingExited>(end).exit.code, 0);
}

TEST_F(RecordingWaitTest, CancelSentOrEverySenderGone) {
  auto id = schedule(unix_now() + 600, 0);
  for (bool drop : {false, true}) {
    auto child = sleeper("60");
    CancelReceiver cancel;
    // Held in an optional so that reset() can destroy the only sender while the wait is still
    // running.
    std::optional<CancelSender> sender(cancel.sender());
    std::thread stopper([&] {
      std::this_thread::sleep_for(300ms);
      if (drop)
        sender.reset();  // the table entry was removed
      else
        sender->cancel();
    });
    std::int64_t deadline = unix_now() + 600;
    auto started = std::chrono::steady_clock::now();
    auto end = await_recording_end(*child, cancel, deadline, *database_, id, 1);
    stopper.join();
    EXPECT_TRUE(std::holds_alternative<RecordingCancelled>(end)) << drop;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    // A cancel ends the wait but not the process: the child is expected to be still running
    // afterwards.
    EXPECT_TRUE(child->running());
  }
}

TEST_F(RecordingWaitTest, TheRowMovesTheDeadline) {
  // Ten minutes away, then the padding is cut so that the end is 2 s away.
  std::int64_t end_at = unix_now() + 600;
  auto id = schedule(end_at, 0);
  auto child = sleeper("60");
  CancelReceiver cancel;
  auto sender = cancel.sender();
  std::int64_t deadline = end_at;
  std::thread editor([&] {
    std::this_thread::sleep_for(500ms);
    // The padding becomes negative: half a second in, it is about 2 - 600 = -598, so scheduled_end
    // plus padding lies two seconds ahead.
    exec("UPDATE dvr_schedules SET end_padding_sec = " + std::to_string(unix_now() + 2 - end_at));
  });
  auto started = std::chrono::steady_clock::now();
  auto end = await_recording_end(*child, cancel, deadline, *database_, id, 1);
  editor.join();
  EXPECT_TRUE(std::holds_alternative<RecordingDeadline>(end));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 9s);
  // The wait changes the caller's variable too, so the moved deadline is visible here after it
  // returns.
  EXPECT_LT(deadline, end_at);
}

TEST_F(RecordingWaitTest, ADeadlineAlreadyPastNeverFires) {
  auto id = schedule(unix_now() - 100, 0);
  // Row and argument both lie 100 seconds back, so the child's own exit after two seconds is what
  // ends the wait.
  auto child = sleeper("2");
  CancelReceiver cancel;
  auto sender = cancel.sender();
  std::int64_t deadline = unix_now() - 100;
  auto end = await_recording_end(*child, cancel, deadline, *database_, id, 1);
  EXPECT_TRUE(std::holds_alternative<RecordingExited>(end));
}

}  // namespace
}  // namespace zelmo::dvr
