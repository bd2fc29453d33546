#pragma once
// Running plugin work on the GTK main thread from whichever thread a command
// body runs on.

#include <glib.h>

#include <atomic>
#include <future>
#include <thread>
#include <utility>

namespace zelmo::webview {

namespace detail {
inline std::atomic<std::thread::id>& main_thread_id() {
  static std::atomic<std::thread::id> id{};
  return id;
}
}  // namespace detail

// Called once by main(), on the thread that runs GTK, before the main loop.
inline void mark_main_thread() { detail::main_thread_id() = std::this_thread::get_id(); }

// Queues `fn` for the main loop (runs it at once when the calling thread
// already owns the main context, or when no loop owns it).
template <class Fn>
void on_main_thread(Fn fn) {
  auto* heap = new Fn(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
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
template <class Fn>
auto on_main_thread_and_wait(Fn fn) -> decltype(fn()) {
  if (std::this_thread::get_id() == detail::main_thread_id().load() || g_main_context_is_owner(g_main_context_default()))
    return fn();
  std::promise<decltype(fn())> done;
  auto result = done.get_future();
  on_main_thread([&] { done.set_value(fn()); });
  return result.get();
}

}  // namespace zelmo::webview
