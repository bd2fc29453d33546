#include "commands/dispatcher.hpp"

#include <boost/asio/post.hpp>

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

bool Dispatcher::dispatch(Invocation& call) {
  const Command* command = table_.find(call.command);
  if (!command) return false;
  if (command->kind == CommandKind::Sync) {
    CallContext ctx{call, app_};
    command->run(ctx);
    return true;
  }
  boost::asio::post(app_.runtime().tasks(), [command, call = std::move(call), &app = app_]() mutable {
    CallContext ctx{call, app};
    command->run(ctx);
  });
  return true;
}

}  // namespace zelmo::commands
