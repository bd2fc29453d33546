#include "webview/invoke_router.hpp"

namespace zelmo::webview {

void InvokeRouter::handle(app::Invocation call) {
  bool is_plugin = call.command.starts_with("plugin:");
  bool handled = is_plugin ? plugin_dispatcher_.dispatch(call) : dispatcher_.dispatch(call);
  if (!handled) call.responder.reject("Command " + call.command + " not found");
}

}  // namespace zelmo::webview
