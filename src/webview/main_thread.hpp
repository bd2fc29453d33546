#pragma once
// Running plugin work on the GTK main thread from whichever thread a command
// body runs on.

#include <glib.h>

#include <future>
#include <utility>

namespace zelmo::webview {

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
template <class Fn>
auto on_main_thread_and_wait(Fn fn) -> decltype(fn()) {
  if (g_main_context_is_owner(g_main_context_default())) return fn();
  std::promise<decltype(fn())> done;
  auto result = done.get_future();
  on_main_thread([&] { done.set_value(fn()); });
  return result.get();
}

}  // namespace zelmo::webview
