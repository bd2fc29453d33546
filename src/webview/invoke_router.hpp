#pragma once
// The shell's front door for bridge calls. Every call first passes the
// permission table (by web view, its window and the page's origin); then
// plugin commands ("plugin:...") go to the shell's plugins and every other
// name to the command dispatcher. A name that nothing handles is answered
// "Command {name} not found".

#include <mutex>
#include <set>
#include <string>

#include "commands/command_table.hpp"
#include "commands/dispatcher.hpp"
#include "config/permissions.hpp"

namespace zelmo::webview {

class InvokeRouter {
 public:
  InvokeRouter(commands::Dispatcher& dispatcher, const commands::CommandTable& plugins, commands::AppHandle& app,
               const config::CommandPermissionTable& permissions)
      : dispatcher_(dispatcher), plugin_dispatcher_(plugins, app), permissions_(permissions) {}

  // Pages of this origin are the application's own (the app scheme; the test
  // bridge adds its address).
  void add_local_origin(std::string origin);

  // Answers every call exactly once, now or later.
  void handle(commands::Invocation call);

 private:
  bool is_local(const std::string& origin);

  commands::Dispatcher& dispatcher_;
  commands::Dispatcher plugin_dispatcher_;
  const config::CommandPermissionTable& permissions_;
  std::mutex mutex_;
  std::set<std::string, std::less<>> local_origins_;
};

}  // namespace zelmo::webview
