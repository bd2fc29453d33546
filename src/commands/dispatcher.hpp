#pragma once
// The command dispatcher: matches a call's name in the command table and runs
// the command inside the call (synchronous) or as a task (asynchronous).

#include <memory>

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

}  // namespace zelmo::commands
