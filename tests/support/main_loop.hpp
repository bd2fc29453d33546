#pragma once
// Window tests run GTK's main loop on the test's thread: commands are called
// from another thread while the loop turns, since their window work is
// queued for it.

#include <glib.h>

#include <chrono>
#include <future>
#include <string>

#include "support/command_harness.hpp"

namespace zelmo::testing {

// Runs the main loop until `done` or the time is up.
template <class Done>
bool pump_until(Done done, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // What is pending, for a slice at most: a playing video queues its next
    // frame before the last is drawn, so the loop is never idle, and the
    // condition must still be looked at while it plays.
    const auto slice_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (g_main_context_iteration(nullptr, FALSE) && std::chrono::steady_clock::now() < slice_end) {
    }
    g_usleep(5000);
  }
  return true;
}

// A command answered while the main loop runs.
inline commands::CommandResult call(CommandHarness& harness, const std::string& name, nlohmann::json args) {
  using namespace std::chrono_literals;
  auto answer = std::async(std::launch::async, [&] { return harness.call(name, args); });
  pump_until([&] { return answer.wait_for(0s) == std::future_status::ready; }, 60s);
  return answer.get();
}

}  // namespace zelmo::testing
