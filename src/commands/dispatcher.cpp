#include "commands/dispatcher.hpp"

#include <exception>
#include <string>

#include <boost/asio/post.hpp>

#include "base/log.hpp"

namespace zelmo::commands {

namespace detail {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

std::string state_not_managed(std::string_view key, std::string_view command) {
  std::string text = "state not managed for field `";
  text.append(key).append("` on command `").append(command).append(
      "`. You must call `.manage()` before using this command");
  return text;
}

}  // namespace detail

void contain(std::string_view command, const Responder& responder, const std::function<void()>& body) noexcept {
  std::string what;
  try {
    body();
    return;
  } catch (const std::exception& failure) {
    what = failure.what();
  } catch (...) {
    what = "unknown error";
  }
  try {
    std::string text = "Command ";
    text.append(command).append(" failed: ").append(what);
    base::log_error(text);
    responder.reject(std::move(text));
  } catch (...) {
    // Out of memory while reporting: the responder still answers when it goes.
  }
}

namespace {

// The name and responder are held apart from the call, which a body may take.
void run(const Command& command, Invocation& call, AppHandle& app) {
  const std::string name = call.command;
  const Responder responder = call.responder;
  contain(name, responder, [&] {
    CallContext ctx{call, app};
    command.run(ctx);
  });
}

// A transfer's arguments are read and checked here, so a call that cannot
// go answers at once; only its body waits for a thread of its lane.
void queue_transfer(const Command& command, Invocation& call, AppHandle& app) {
  const std::string name = call.command;
  const Responder responder = call.responder;
  boost::asio::thread_pool& lane = app.runtime().transfers(command.lane);
  contain(name, responder, [&] {
    CallContext ctx{call, app, [&lane, name, responder](std::function<void()> body) {
                      boost::asio::post(lane, [name, responder, body = std::move(body)] { contain(name, responder, body); });
                    }};
    command.run(ctx);
  });
}

}  // namespace

bool Dispatcher::dispatch(Invocation& call) {
  const Command* command = table_.find(call.command);
  if (!command) return false;
  if (command->kind == CommandKind::Sync) {
    run(*command, call, app_);
    return true;
  }
  // A transfer's arguments (a guide's channel list can be megabytes) are read
  // on the task pool, never on the thread that delivered the call, and never
  // behind the transfers of its lane.
  auto body = [command, call = std::move(call), &app = app_]() mutable {
    if (command->kind == CommandKind::Transfer)
      queue_transfer(*command, call, app);
    else
      run(*command, call, app);
  };
  boost::asio::post(app_.runtime().tasks(), std::move(body));
  return true;
}

}  // namespace zelmo::commands
