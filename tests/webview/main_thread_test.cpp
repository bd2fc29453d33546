#include "webview/main_thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <future>
#include <memory>
#include <string>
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


// A command on a worker queues a call to the main loop just as the window
// closes: the loop ends without running it, and the main thread goes on to
// join the workers. The call must give up rather than wait for ever, and must
// never run afterwards.
TEST(MainThread, ACallQueuedAsTheMainLoopEndsIsDroppedNotWaitedFor) {
  mark_main_thread();
  GMainContext* context = g_main_context_default();
  ASSERT_TRUE(g_main_context_acquire(context));  // stands in for the running loop
  bool ran = false;
  auto answer = std::async(std::launch::async, [&] {
    return on_main_thread_and_wait([&]() -> std::expected<int, std::string> {
      ran = true;
      return 1;
    });
  });
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  mark_main_loop_ended();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto result = answer.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "The main window has closed");
  // Whatever dispatches the context later finds the call dropped.
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_release(context);
  EXPECT_FALSE(ran);
  // From another thread after the loop, plain calls answer at once, unrun.
  int unit = std::async(std::launch::async, [&] { return on_main_thread_and_wait([&] { ran = true; return 5; }); }).get();
  EXPECT_EQ(unit, 0);
  EXPECT_FALSE(ran);
  mark_main_thread();
}

// Once the main loop has ended nobody owns the main context, and a queued
// call would run at once on the thread that queued it: a player's redraw
// would then make GTK calls on one of the player's own threads. Such a call
// is dropped, and what it held is let go; the main thread's own calls still run.
TEST(MainThread, AfterTheMainLoopACallFromAnotherThreadIsDroppedAndTheMainThreadsRuns) {
  mark_main_thread();
  mark_main_loop_ended();
  bool ran_elsewhere = false;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> let_go = held;
  std::thread([&, held = std::move(held)]() mutable {
    on_main_thread([&ran_elsewhere, held = std::move(held)] { ran_elsewhere = true; });
  }).join();
  EXPECT_FALSE(ran_elsewhere);
  EXPECT_TRUE(let_go.expired()) << "the dropped call still holds what it was given";
  std::thread::id ran_on;
  on_main_thread([&] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  mark_main_thread();
}

}  // namespace
}  // namespace zelmo::webview
