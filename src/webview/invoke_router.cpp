/*
 * Decides for each bridge call whether it may run and which dispatcher gets it; the mutex guards
 * only the set of local origins, not the dispatch.
 */
#include "webview/invoke_router.hpp"

namespace zelmo::webview {

void InvokeRouter::add_local_origin(std::string origin) {
  std::lock_guard lock(mutex_);
  local_origins_.insert(std::move(origin));
}

bool InvokeRouter::is_local(const std::string& origin) {
  std::lock_guard lock(mutex_);
  return local_origins_.contains(origin);
}

void InvokeRouter::handle(commands::Invocation call) {
  // The embedded Jellyfin client's web view lives inside the main window.
  config::Caller caller{call.webview_label,
                        call.webview_label == "jellyfin-embed" ? std::string("main") : call.webview_label,
                        is_local(call.origin)};
  if (auto admitted = permissions_.check(call.command, caller); !admitted) {
    // The table's own error text goes back to the page, and no dispatcher sees the call.
    call.responder.reject(std::move(admitted.error()));
    return;
  }
  bool is_plugin = call.command.starts_with("plugin:");
  bool handled = is_plugin ? plugin_dispatcher_.dispatch(call) : dispatcher_.dispatch(call);
  // False means that nobody took the call, so it is answered here; otherwise the page would wait
  // forever.
  if (!handled) call.responder.reject("Command " + call.command + " not found");
}

}  // namespace zelmo::webview
