#pragma once
// Commands called as the dispatcher calls them for the page, with the
// application around them as at start-up: the task pool, managed state and
// events. Register the commands under test in `table`.

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app/dispatcher.hpp"

namespace zelmo::testing {

struct CommandHarness {
  app::Runtime runtime{2, 1};
  app::StateRegistry states;
  app::EventHub events;
  app::AppHandle app{states, events, runtime};
  app::CommandTable table;
  app::Dispatcher dispatcher{table, app};

  // Dispatches one call and waits for its answer; a name no command has, or
  // no answer in time, is an error of its own.
  app::CommandResult dispatch_and_wait(app::Invocation& invocation,
                                       std::chrono::seconds timeout = std::chrono::seconds(60)) {
    auto promise = std::make_shared<std::promise<app::CommandResult>>();
    auto future = promise->get_future();
    invocation.responder = app::Responder([promise](app::CommandResult r) { promise->set_value(std::move(r)); });
    if (!dispatcher.dispatch(invocation)) return std::unexpected("no command " + invocation.command);
    if (future.wait_for(timeout) != std::future_status::ready) return std::unexpected(std::string("no answer"));
    return future.get();
  }

  app::CommandResult call(const std::string& name, app::Json args) {
    app::Invocation invocation;
    invocation.command = name;
    invocation.args = std::move(args);
    return dispatch_and_wait(invocation);
  }
};

}  // namespace zelmo::testing
