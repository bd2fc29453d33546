#pragma once
// What every command can reach: the managed states, the event hub and the
// executors. The shell fills in its window services when it builds.

#include "commands/events.hpp"
#include "commands/runtime.hpp"
#include "commands/state_registry.hpp"

namespace zelmo::commands {

class AppHandle {
 public:
  AppHandle(StateRegistry& states, EventHub& events, Runtime& runtime)
      : states_(states), events_(events), runtime_(runtime) {}

  StateRegistry& states() const { return states_; }
  EventHub& events() const { return events_; }
  Runtime& runtime() const { return runtime_; }

 private:
  StateRegistry& states_;
  EventHub& events_;
  Runtime& runtime_;
};

// The web view (and its window) that sent a call.
struct CallingWindow {
  std::string label;
};

}  // namespace zelmo::commands
