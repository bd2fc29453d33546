#pragma once
// The command dispatcher: matches a call's name in the command table and runs
// the command inside the call (synchronous) or as a task (asynchronous).

#include <functional>
#include <memory>
#include <string_view>

#include "commands/command_table.hpp"

namespace zelmo::commands {

class Dispatcher {
 public:
  Dispatcher(const CommandTable& table, AppHandle& app) : table_(table), app_(app) {}

  // True when a command took the call (it answers now or later); false when
  // no command has that name and the call was left unanswered.
  bool dispatch(Invocation& call);

 private:
  const CommandTable& table_;
  AppHandle& app_;
};

// Runs `body` for the call `command`; whatever escapes it answers
// `responder` as a failure of that call (when it has no answer yet) and is
// logged, so a fault of one command never reaches the thread that ran it.
// For bodies that answer later on another thread.
void contain(std::string_view command, const Responder& responder, const std::function<void()>& body) noexcept;

}  // namespace zelmo::commands
