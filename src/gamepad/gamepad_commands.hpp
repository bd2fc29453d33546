#pragma once
// The controller commands (`get_connected_gamepads`, `gamepad_debug_enabled`)
// and the two listener threads' life: started by the set-up routine, stopped
// when the main window closes, waited for before the program ends.

#include <expected>
#include <memory>
#include <string>

#include "commands/app_handle.hpp"
#include "commands/command_table.hpp"
#include "gamepad/gamepad_listener.hpp"
#include "gamepad/raw_hid_reader.hpp"

namespace zelmo::gamepad {

// Managed state: the table and the two listeners that write it.
struct GamepadListeners {
  GamepadListeners(GamepadListenerThread::SourceFactory make_source, std::shared_ptr<HidBackend> hid_backend,
                   std::shared_ptr<GamepadTable> table, commands::EventHub& events, RawHidOptions hid_options = {});

  std::shared_ptr<GamepadTable> table;
  GamepadListenerThread library;
  RawHidListener raw_hid;
};

void register_gamepad_commands(commands::CommandTable& table);

// Registers the table and the listeners (SDL and hidapi) and starts both
// threads, the library's first. The error is the thread's spawn failure.
std::expected<void, std::string> start_gamepad_listeners(commands::AppHandle& app);
// The window closes: both loops end (the running flags are cleared).
void stop_gamepad_listeners(commands::AppHandle& app);
// Before the program ends: stops and waits for every controller thread.
void join_gamepad_listeners(commands::AppHandle& app);

}  // namespace zelmo::gamepad
