/*
 * One handler per event name appends the name and payload to a single list, so the order across
 * the three names is kept. The mutex guards that list between the thread that emits and the test's
 * thread. wait_for() leaves the events in place and take() removes them, so a test usually waits
 * first and takes afterwards.
 */
#pragma once
// The three controller events as a page would hear them, in order.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/events.hpp"
#include "gamepad/gamepad_table.hpp"

namespace zelmo::testing {

class GamepadEvents {
 public:
  explicit GamepadEvents(commands::EventHub& hub) {
    // The handlers hold `this` and nothing here takes them off the hub, so this object has to
    // outlive the last event emitted.
    for (auto name : {gamepad::kGamepadEvent, gamepad::kGamepadStickEvent, gamepad::kGamepadStatusEvent})
      hub.listen_desktop(std::string(name), [this, name = std::string(name)](const nlohmann::json& payload) {
        std::lock_guard lock(mutex_);
        events_.emplace_back(name, payload);
        changed_.notify_all();
      });
  }

  std::vector<std::pair<std::string, nlohmann::json>> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

  // Waits until `ready` holds for the events so far (which stay).
  bool wait_for(const std::function<bool(const std::vector<std::pair<std::string, nlohmann::json>>&)>& ready,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    // `ready` is tried before the first wait, so earlier events count. It runs with the mutex held
    // and must not call take() or wait_for() itself.
    return changed_.wait_for(lock, limit, [&] { return ready(events_); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
};

inline nlohmann::json button_event(std::string action, std::string button, bool pressed, std::uint64_t id,
                                   std::string name) {
  return {{"action", std::move(action)}, {"button", std::move(button)}, {"pressed", pressed},
          {"gamepad_id", id},            {"gamepad_name", std::move(name)}};
}

}  // namespace zelmo::testing
