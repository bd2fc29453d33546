#pragma once
// Drives shell plugin commands the way the page does: through the permission
// check, the plugin dispatcher and the argument readers.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <system_error>

#include "commands/dispatcher.hpp"
#include "config/permissions.hpp"
#include "platform/http_client.hpp"
#include "platform/proxy_environment.hpp"
#include "support/temp_folder.hpp"
#include "webview/invoke_router.hpp"

namespace zelmo::plugin_testing {

class PluginHarness {
 public:
  // With the network (the HTTP engine, no proxy set) managed as at start-up.
  PluginHarness() {
    router_.add_local_origin("zelmo://localhost");
    states_.manage(std::make_shared<platform::HttpClient>());
    states_.manage(std::make_shared<platform::ActiveProxy>());
  }

  commands::CommandTable& plugins() { return plugins_; }
  // The managed state the plugins reach through the application handle.
  commands::StateRegistry& states() { return states_; }
  // What a transport of the page (the test bridge) is built on; the
  // application's own commands go in `commands`.
  commands::CommandTable& commands() { return commands_; }
  commands::Runtime& runtime() { return runtime_; }
  commands::AppHandle& app() { return handle_; }
  commands::EventHub& events() { return events_; }
  webview::InvokeRouter& router() { return router_; }

  // One call from the main web view; waits for its answer.
  commands::CommandResult call(const std::string& command, const nlohmann::json& args,
                               commands::EventHub::SinkId sink = 0) {
    auto future = send(command, args, sink);
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
      return std::unexpected(std::string("no answer"));
    return future.get();
  }

  // One call from the main web view, answered later; `sink`: where the
  // calling page receives events (none by default), which tells its pages apart.
  std::future<commands::CommandResult> send(const std::string& command, const nlohmann::json& args,
                                            commands::EventHub::SinkId sink = 0) {
    commands::Invocation invocation;
    invocation.event_sink = sink;
    invocation.command = command;
    invocation.args = args;
    auto promise = std::make_shared<std::promise<commands::CommandResult>>();
    auto future = promise->get_future();
    invocation.responder = commands::Responder([promise](commands::CommandResult r) { promise->set_value(std::move(r)); });
    invocation.webview_label = "main";
    invocation.origin = "zelmo://localhost";
    router_.handle(std::move(invocation));
    return future;
  }

  // The answer of a call that must succeed, as sent (object members in order).
  commands::AnswerJson ok_ordered(const std::string& command, const nlohmann::json& args) {
    auto result = call(command, args);
    EXPECT_TRUE(result.has_value()) << command << ": " << (result ? "" : result.error());
    return result ? *result : commands::AnswerJson();
  }
  // The same, for comparing with values written as `Json`.
  nlohmann::json ok(const std::string& command, const nlohmann::json& args) { return nlohmann::json(ok_ordered(command, args)); }

  // The error text of a call that must fail.
  std::string error(const std::string& command, const nlohmann::json& args) {
    auto result = call(command, args);
    EXPECT_FALSE(result.has_value()) << command << " answered " << (result ? result->dump() : "");
    return result ? std::string() : result.error();
  }

 private:
  commands::Runtime runtime_{2, 1};
  commands::StateRegistry states_;
  commands::EventHub events_;
  commands::AppHandle handle_{states_, events_, runtime_};
  commands::CommandTable commands_;
  commands::CommandTable plugins_;
  commands::Dispatcher dispatcher_{commands_, handle_};
  config::CommandPermissionTable permissions_ = config::build_command_permission_table();
  webview::InvokeRouter router_{dispatcher_, plugins_, handle_, permissions_};
};

}  // namespace zelmo::plugin_testing
