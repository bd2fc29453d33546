// The `dvr:event` queue: payloads reach the sink in queue order, a full
// queue holds its sender back instead of losing a payload, and a failing
// emit does not stop the next one.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "dvr/dvr_event_queue.hpp"

namespace zelmo::dvr {
namespace {

using namespace std::chrono_literals;

TEST(DvrEventQueue, PayloadsLeaveInQueueOrderThroughAFullQueue) {
  std::mutex mutex;
  std::vector<std::string> seen;
  std::atomic<bool> held{true};
  std::atomic<int> sent{0};
  {
    DvrEventQueue queue([&](const DvrEventPayload& payload) -> std::expected<void, std::string> {
      while (held) std::this_thread::sleep_for(1ms);  // a window slow to take events
      std::lock_guard lock(mutex);
      seen.push_back(payload.to_json().dump());
      if (payload.schedule_id == 2) return std::unexpected(std::string("no window"));
      return {};
    });
    DvrSchedule schedule{.id = 0, .channel_name = "One", .program_title = "News"};
    std::thread sender([&] {
      for (int i = 0; i < 250; ++i) {
        schedule.id = i;
        queue.send(i % 2 ? dvr_event_failed(schedule, "boom") : dvr_event_started(schedule, i));
        ++sent;
      }
    });
    std::this_thread::sleep_for(200ms);
    // 100 in the slots and one in the sink's hands: the sender waits.
    EXPECT_LE(sent.load(), 101);
    held = false;
    sender.join();
  }
  ASSERT_EQ(seen.size(), 250u);
  for (int i = 0; i < 250; ++i) {
    DvrSchedule schedule{.id = i, .channel_name = "One", .program_title = "News"};
    auto expected = i % 2 ? dvr_event_failed(schedule, "boom") : dvr_event_started(schedule, i);
    EXPECT_EQ(seen[static_cast<std::size_t>(i)], expected.to_json().dump());
  }
  EXPECT_NE(seen[1].find(R"("recording_id":null)"), std::string::npos);
}

}  // namespace
}  // namespace zelmo::dvr
