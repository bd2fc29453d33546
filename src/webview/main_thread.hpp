#pragma once
// Running plugin work on the GTK main thread from whichever thread a command
// body runs on.

#include <glib.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace zelmo::webview {

namespace detail {
inline std::atomic<std::thread::id>& main_thread_id() {
  static std::atomic<std::thread::id> id{};
  return id;
}
inline std::atomic<bool>& main_loop_ended() {
  static std::atomic<bool> ended{false};
  return ended;
}

template <class T>
struct IsStringExpected : std::false_type {};
template <class T>
struct IsStringExpected<std::expected<T, std::string>> : std::true_type {};

// What a call answers when the main loop ended before it could run there.
template <class R>
R not_run_after_main_loop() {
  if constexpr (IsStringExpected<R>::value)
    return std::unexpected(std::string("The main window has closed"));
  else
    return R{};
}
}  // namespace detail

// Called once by main(), on the thread that runs GTK, before the main loop.
inline void mark_main_thread() {
  detail::main_thread_id() = std::this_thread::get_id();
  detail::main_loop_ended() = false;
}

// Called by main() right after the main loop returns: from then on nothing
// dispatches the main context, so calls from other threads stop waiting for it.
inline void mark_main_loop_ended() { detail::main_loop_ended() = true; }

// Queues `fn` for the main loop (runs it at once when the calling thread
// already owns the main context, or when no loop owns it).
// Once the main loop has ended nothing owns the main context, and
// g_main_context_invoke runs a call at once on whichever thread made it: a
// GTK call there (a player's redraw asked on one of its own threads) would
// race the main thread's teardown. Such a call is dropped unrun; `fn` is
// destroyed, so what it holds (a promise, an answer) lets its owner know.
template <class Fn>
void on_main_thread(Fn fn) {
  auto* heap = new Fn(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        if (detail::main_loop_ended().load() && std::this_thread::get_id() != detail::main_thread_id().load())
          return G_SOURCE_REMOVE;
        (*static_cast<Fn*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<Fn*>(data); });
}

// Runs `fn` on the main thread and waits for its result; at once when called there.
// The main thread always runs it itself: while the loop runs it owns the
// context, and once the loop has ended (the player's teardown after gtk_main)
// nothing would run a queued call, which g_main_context_invoke makes whenever
// another thread holds the context for a moment.
// A call from another thread that has not started when the main loop ends is
// dropped (an error for calls that answer one): the main thread is then
// joining the worker pools, and waiting for it would never end.
template <class Fn>
auto on_main_thread_and_wait(Fn fn) -> decltype(fn()) {
  using Result = decltype(fn());
  if (std::this_thread::get_id() == detail::main_thread_id().load() || g_main_context_is_owner(g_main_context_default()))
    return fn();
  if (detail::main_loop_ended().load()) return detail::not_run_after_main_loop<Result>();
  enum : int { kPending, kRunning, kDropped };
  struct Call {
    std::atomic<int> stage{kPending};
    std::promise<Result> done;
  };
  auto call = std::make_shared<Call>();
  auto result = call->done.get_future();
  // `fn` may hold references into this frame: the queued job runs it only
  // after claiming the call, and a dropped call is never run.
  on_main_thread([call, &fn] {
    int expected = kPending;
    if (!call->stage.compare_exchange_strong(expected, kRunning)) return;
    if constexpr (std::is_void_v<Result>) {
      fn();
      call->done.set_value();
    } else {
      call->done.set_value(fn());
    }
  });
  using namespace std::chrono_literals;
  while (result.wait_for(50ms) != std::future_status::ready) {
    if (!detail::main_loop_ended().load()) continue;
    int expected = kPending;
    if (call->stage.compare_exchange_strong(expected, kDropped)) return detail::not_run_after_main_loop<Result>();
  }
  return result.get();
}

}  // namespace zelmo::webview
