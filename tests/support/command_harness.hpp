#pragma once
// Commands called as the dispatcher calls them for the page, with the
// application around them as at start-up: the task pool, managed state and
// events, and the network (the HTTP engine and the proxy, none set). Register
// the commands under test in `table`.

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "commands/dispatcher.hpp"
#include "platform/http_client.hpp"
#include "platform/proxy_environment.hpp"

namespace zelmo::testing {

struct CommandHarness {
  CommandHarness() {
    states.manage(std::make_shared<platform::HttpClient>());
    states.manage(std::make_shared<platform::ActiveProxy>());
  }
  // As the program ends: the tasks still running (a sync that waited on a
  // server the test has closed) finish while the state they use still lives.
  ~CommandHarness() { runtime.shutdown(); }

  commands::Runtime runtime{2, 1};
  commands::StateRegistry states;
  commands::EventHub events;
  commands::AppHandle app{states, events, runtime};
  commands::CommandTable table;
  commands::Dispatcher dispatcher{table, app};

  // Dispatches one call and waits for its answer; a name no command has, or
  // no answer in time, is an error of its own.
  commands::CommandResult dispatch_and_wait(commands::Invocation& invocation,
                                       std::chrono::seconds timeout = std::chrono::seconds(60)) {
    auto promise = std::make_shared<std::promise<commands::CommandResult>>();
    auto future = promise->get_future();
    invocation.responder = commands::Responder([promise](commands::CommandResult r) { promise->set_value(std::move(r)); });
    if (!dispatcher.dispatch(invocation)) return std::unexpected("no command " + invocation.command);
    if (future.wait_for(timeout) != std::future_status::ready) return std::unexpected(std::string("no answer"));
    return future.get();
  }

  commands::CommandResult call(const std::string& name, nlohmann::json args) {
    commands::Invocation invocation;
    invocation.command = name;
    invocation.args = std::move(args);
    return dispatch_and_wait(invocation);
  }
};

}  // namespace zelmo::testing
