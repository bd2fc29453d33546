#pragma once
// Running plugin work on the GTK main thread from whichever thread a command
// body runs on.

#include <glib.h>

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

}  // namespace zelmo::webview
