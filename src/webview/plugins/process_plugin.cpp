// plugin:process: the page ends or restarts the application. Both leave the
// main loop in order; the program's entry then stops its threads and either
// returns the recorded code or starts the same program again.

#include "webview/plugins/process_plugin.hpp"

#include <cstdint>

#include "platform/process_control.hpp"
#include "webview/main_thread.hpp"

namespace zelmo::webview::plugins {

namespace {

void leave_main_loop(platform::ExitRequest request) {
  platform::record_exit_request(request);
  on_main_thread([] { platform::quit_main_loop(); });
}

}  // namespace

void register_process_plugin(commands::CommandTable& table) {
  table.add(
      "plugin:process|exit", commands::CommandKind::Sync,
      [](std::int32_t code) { leave_main_loop({platform::ExitRequest::Kind::Exit, code}); },
      commands::Arg<std::int32_t>{"code"});

  table.add("plugin:process|restart", commands::CommandKind::Sync,
            [] { leave_main_loop({platform::ExitRequest::Kind::Restart, 0}); });
}

}  // namespace zelmo::webview::plugins
