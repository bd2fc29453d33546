#pragma once
// The shell's front door for bridge calls: plugin commands ("plugin:...") go
// to the shell's plugins, every other name to the command dispatcher. A name
// that nothing handles is answered "Command {name} not found".

#include "app/command_table.hpp"
#include "app/dispatcher.hpp"

namespace zelmo::webview {

class InvokeRouter {
 public:
  InvokeRouter(app::Dispatcher& dispatcher, const app::CommandTable& plugins, app::AppHandle& app)
      : dispatcher_(dispatcher), plugin_dispatcher_(plugins, app) {}

  // Answers every call exactly once, now or later.
  void handle(app::Invocation call);

 private:
  app::Dispatcher& dispatcher_;
  app::Dispatcher plugin_dispatcher_;
};

}  // namespace zelmo::webview
