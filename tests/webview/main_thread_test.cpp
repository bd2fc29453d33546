#include "webview/main_thread.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace zelmo::webview {
namespace {

// After the main loop has ended, another thread may hold the default context
// for a moment (a player callback queueing a redraw); the main thread's own
// call must still run rather than wait for a loop that no longer runs.
TEST(MainThread, TheMainThreadRunsItsOwnCallWhileAnotherThreadHoldsTheContext) {
  mark_main_thread();
  std::promise<void> held;
  std::promise<void> release;
  bool acquired = false;
  std::thread holder([&] {
    acquired = g_main_context_acquire(g_main_context_default());
    held.set_value();
    release.get_future().wait();
    if (acquired) g_main_context_release(g_main_context_default());
  });
  held.get_future().wait();
  if (!acquired) {
    release.set_value();
    holder.join();
    FAIL() << "the default context was held elsewhere";
  }
  std::thread::id ran_on;
  int value = on_main_thread_and_wait([&] {
    ran_on = std::this_thread::get_id();
    return 7;
  });
  release.set_value();
  holder.join();
  EXPECT_EQ(value, 7);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace zelmo::webview
