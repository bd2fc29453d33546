/*
 * Connects the controller code to the application: it registers the two commands and manages one
 * table and one listeners object in the app's states. Start, stop and join all find the listeners
 * there, so they need only the app handle. Stop asks both loops to end without waiting; join is
 * the call that waits.
 */
#include "gamepad/gamepad_commands.hpp"

#include "gamepad/hidapi_backend.hpp"
#include "gamepad/sdl_pad_source.hpp"

namespace zelmo::gamepad {

using commands::CommandKind;
using commands::StateArg;

// The parameter is moved into the member first, and both listeners then copy the member, so
// `table` must stay declared before them.
GamepadListeners::GamepadListeners(GamepadListenerThread::SourceFactory make_source,
                                   std::shared_ptr<HidBackend> hid_backend, std::shared_ptr<GamepadTable> table_,
                                   commands::EventHub& events, RawHidOptions hid_options)
    : table(std::move(table_)),
      library(std::move(make_source), table, events),
      raw_hid(std::move(hid_backend), table, events, hid_options) {}

void register_gamepad_commands(commands::CommandTable& table) {
  table.add(
      "get_connected_gamepads", CommandKind::Sync,
      [](std::shared_ptr<GamepadTable> gamepads) {
        commands::AnswerJson list = commands::AnswerJson::array();
        for (const auto& info : gamepads->list_connected_gamepads()) list.push_back(info.to_json());
        return list;
      },
      StateArg<GamepadTable>{});
  // True when either of the two debug switches is on.
  table.add("gamepad_debug_enabled", CommandKind::Sync, [] { return gamepad_debug_on() || hid_debug_on(); });
}

std::expected<void, std::string> start_gamepad_listeners(commands::AppHandle& app) {
  auto table = std::make_shared<GamepadTable>();
  app.states().manage(table);
  // Read back so that the listeners write to the same table that get_connected_gamepads is given.
  table = app.states().try_get<GamepadTable>();
  app.states().manage(
      std::make_shared<GamepadListeners>(make_sdl_pad_source, make_hidapi_backend(), table, app.events()));
  auto listeners = app.states().try_get<GamepadListeners>();
  // If the first thread cannot be spawned, the raw HID one is not tried.
  if (auto spawned = listeners->library.spawn_gamepad_thread(); !spawned) return spawned;
  return listeners->raw_hid.spawn_raw_hid_thread();
}

void stop_gamepad_listeners(commands::AppHandle& app) {
  if (auto listeners = app.states().try_get<GamepadListeners>()) {
    listeners->library.stop();
    listeners->raw_hid.stop_raw_hid_listener();
  }
}

void join_gamepad_listeners(commands::AppHandle& app) {
  if (auto listeners = app.states().try_get<GamepadListeners>()) {
    listeners->library.join();
    listeners->raw_hid.join();
  }
}

}  // namespace zelmo::gamepad
