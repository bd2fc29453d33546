// The "zelmo-gamepad" thread's life: one thread however often it is
// spawned, a library that cannot start, and a quick stop.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gamepad/gamepad_listener.hpp"
#include "support/gamepad_events.hpp"
#include "support/log_lines.hpp"

namespace zelmo::gamepad {
namespace {

using namespace std::chrono_literals;

// Runs the listener thread against a stub library that knows one fixed pad and delivers no events,
// so what reaches the hub comes from the thread's start alone. The thread gets its library from a
// factory that counts its calls. One test spawns twice, lets the loop idle and joins; the other
// makes init() fail and watches the running flag and the log.
class QuietLibrary final : public PadEventSource {
 public:
  explicit QuietLibrary(std::optional<std::string> init_error) : init_error_(std::move(init_error)) {}
  std::expected<void, std::string> init() override {
    if (init_error_) return std::unexpected(*init_error_);
    return {};
  }
  std::vector<GamepadInfo> known_gamepads() override { return {{"Pad", "[1, 2]", 0, true}}; }
  std::optional<PadEvent> next_event() override { return std::nullopt; }

 private:
  std::optional<std::string> init_error_;
};

struct Thread {
  explicit Thread(std::optional<std::string> init_error = std::nullopt)
      : thread([this, init_error] {
          ++made;
          return std::make_unique<QuietLibrary>(init_error);
        }, table, hub) {}

  std::atomic<int> made{0};
  std::shared_ptr<GamepadTable> table = std::make_shared<GamepadTable>();
  commands::EventHub hub;
  testing::GamepadEvents events{hub};
  // Declared last, so it is destroyed first, while the counter, table and hub that its factory and
  // loop use still exist.
  GamepadListenerThread thread;
};

TEST(GamepadThread, ASecondSpawnStartsNothingAndAnIdleLoopEmitsOnlyTheFirstStatus) {
  Thread t;
  ASSERT_TRUE(t.thread.spawn_gamepad_thread().has_value());
  ASSERT_TRUE(t.thread.spawn_gamepad_thread().has_value());
  ASSERT_TRUE(t.events.wait_for([](const auto& events) { return !events.empty(); }));
  // Time for an idle loop to emit a second status, which the size check below would catch.
  std::this_thread::sleep_for(50ms);
  t.thread.join();
  EXPECT_EQ(t.made.load(), 1);
  auto events = t.events.take();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].first, kGamepadStatusEvent);
  EXPECT_EQ(events[0].second["gamepads"][0]["uuid"], "[1, 2]");
  EXPECT_EQ(t.table->list_connected_gamepads().size(), 1U);  // the table outlives the thread
}

TEST(GamepadThread, ALibraryThatCannotStartClearsTheFlagAndEmitsNothing) {
  testing::LogLines log;
  Thread t("no joystick support");
  ASSERT_TRUE(t.thread.spawn_gamepad_thread().has_value());
  // Spawning reports success even though init() fails later, so the flag is polled, for 500 waits
  // of 10 ms at most.
  for (int i = 0; i < 500 && t.thread.running(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(t.thread.running());
  EXPECT_TRUE(log.has(base::LogLevel::warn, "[gamepad] Failed to initialize "));
  EXPECT_TRUE(log.has(base::LogLevel::warn, "no joystick support"));
  EXPECT_TRUE(t.events.take().empty());
}

}  // namespace
}  // namespace zelmo::gamepad
