/*
 * Keeps the shared list of controllers and turns readings into the events and action names that
 * readers send out. A reader registers a pad and then sends the status event, which copies the
 * table under its mutex and emits after the lock is released. Stick positions become directions in
 * left_stick_direction, and a StickRepeat decides when a direction goes out. The debug switches
 * are process-wide atomics, off until decide_gamepad_debug sets them.
 */
#include "gamepad/gamepad_table.hpp"

#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

#include "base/ascii_text.hpp"

namespace zelmo::gamepad {

commands::AnswerJson GamepadInfo::to_json() const {
  commands::AnswerJson object = commands::AnswerJson::object();
  object["id"] = id;
  object["name"] = name;
  object["is_connected"] = is_connected;
  object["uuid"] = uuid;
  return object;
}

void GamepadTable::register_gamepad(GamepadInfo info) {
  std::lock_guard lock(mutex_);
  gamepads_.insert_or_assign(info.id, std::move(info));
}

void GamepadTable::forget_gamepad(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  gamepads_.erase(id);
}

// Returns a copy, so callers can use it after the mutex is released. Entries come in ascending id
// order, whatever their `is_connected` says.
std::vector<GamepadInfo> GamepadTable::list_connected_gamepads() const {
  std::lock_guard lock(mutex_);
  std::vector<GamepadInfo> list;
  list.reserve(gamepads_.size());
  for (const auto& [id, info] : gamepads_) list.push_back(info);
  return list;
}

// Goes through the shortest text that reads back as the same float: 0.46F becomes "0.46" and then
// the double 0.46, where a plain cast would give about 0.4600000083.
commands::Json float_json(float value) {
  if (!std::isfinite(value)) return nullptr;
  std::array<char, 32> buffer{};
  auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  *end = '\0';
  return std::strtod(buffer.data(), nullptr);
}

void emit_gamepad_button(commands::EventHub& events, const GamepadButtonEvent& event) {
  events.emit(kGamepadEvent, {{"action", event.action},
                              {"button", event.button},
                              {"pressed", event.pressed},
                              {"gamepad_id", event.gamepad_id},
                              {"gamepad_name", event.gamepad_name}});
}

void emit_gamepad_status(commands::EventHub& events, const GamepadTable& table) {
  commands::Json gamepads = commands::Json::array();
  for (const auto& info : table.list_connected_gamepads())
    gamepads.push_back({{"id", info.id}, {"name", info.name}, {"is_connected", info.is_connected}, {"uuid", info.uuid}});
  events.emit(kGamepadStatusEvent, {{"gamepads", std::move(gamepads)}});
}

// Readings inside the gap are dropped, not queued. Each source needs its own `last_stick`, or one
// pad would silence another.
void emit_gamepad_stick(commands::EventHub& events, float x, float y, std::uint64_t id, const std::string& name,
                        Clock::time_point& last_stick, Clock::time_point now) {
  if (now - last_stick < kStickEventSpacing) return;
  last_stick = now;
  events.emit(kGamepadStickEvent, {{"x", float_json(x)}, {"y", float_json(y)}, {"gamepad_id", id}, {"gamepad_name", name}});
}

namespace {

struct NamedButton {
  std::string_view button;
  std::string_view action;
};

constexpr std::array<NamedButton, 17> kNamedButtons{{
    {"South", "south"},
    {"East", "east"},
    {"North", "north"},
    {"West", "west"},
    {"LeftTrigger", "left_bumper"},
    {"RightTrigger", "right_bumper"},
    {"LeftTrigger2", "left_trigger"},
    {"RightTrigger2", "right_trigger"},
    {"Select", "select"},
    {"Start", "start"},
    {"Mode", "guide"},
    {"LeftThumb", "left_stick_click"},
    {"RightThumb", "right_stick_click"},
    {"DPadUp", "dpad_up"},
    {"DPadDown", "dpad_down"},
    {"DPadLeft", "dpad_left"},
    {"DPadRight", "dpad_right"},
}};

// The index is the native code. The directions stand in another order than in kHidButtonTable: 15
// is "dpad_down" here but "dpad_right" there, so the two tables are not interchangeable.
constexpr std::array<std::string_view, 18> kActionsByNativeCode{
    "south",  "east",  "west",  "north",  "left_bumper",      "right_bumper",      "left_trigger",
    "right_trigger", "select", "start", "left_stick_click", "right_stick_click", "guide", "touchpad",
    "dpad_up", "dpad_down", "dpad_left", "dpad_right"};

std::atomic<bool> gamepad_debug{false};
std::atomic<bool> hid_debug{false};

}  // namespace

// The name wins over the code: "LeftTrigger" with code 6 gives "left_bumper", not "left_trigger".
// An unknown name with code 20 gives "button_20".
std::string gamepad_action_name(std::string_view button, std::uint32_t native_code) {
  for (const auto& named : kNamedButtons)
    if (named.button == button) return std::string(named.action);
  if (native_code < kActionsByNativeCode.size()) return std::string(kActionsByNativeCode[native_code]);
  return "button_" + std::to_string(native_code);
}

std::optional<std::string_view> left_stick_direction(float x, float y) {
  if (y > kLeftStickThreshold) return "dpad_up";
  if (y < -kLeftStickThreshold) return "dpad_down";
  if (x < -kLeftStickThreshold) return "dpad_left";
  if (x > kLeftStickThreshold) return "dpad_right";
  return std::nullopt;
}

// With readings at 0, 100, 280, 350 and 400 ms in one direction, it answers at 0, 280 and 400. A
// new direction is sent at once and restarts the delay; an empty one resets it. `held_` is only a
// view, so the text must outlive this object, as the literals from left_stick_direction do.
std::optional<std::string_view> StickRepeat::update(std::optional<std::string_view> direction, Clock::time_point now) {
  if (!direction) {
    held_.reset();
    return std::nullopt;
  }
  if (direction != held_) {
    held_ = direction;
    first_ = now;
    last_ = now;
    return direction;
  }
  if (now - first_ >= kStickRepeatDelay && now - last_ >= kStickRepeatInterval) {
    last_ = now;
    return direction;
  }
  return std::nullopt;
}

bool debug_switch_on(const char* value) {
  if (value == nullptr) return false;
  std::string_view text(value);
  return text == "1" || base::equals_nocase(text, "true");
}

void decide_gamepad_debug(const char* gamepad_value, const char* hid_value) {
  gamepad_debug = debug_switch_on(gamepad_value);
  hid_debug = debug_switch_on(hid_value);
}

bool gamepad_debug_on() { return gamepad_debug.load(); }
bool hid_debug_on() { return hid_debug.load(); }

std::string three_decimals(float value) {
  std::array<char, 48> buffer{};
  // The longest finite float takes 44 characters here, so 48 hold it with the terminator. A
  // negative length, meaning failure, becomes empty text.
  int length = std::snprintf(buffer.data(), buffer.size(), "%.3f", static_cast<double>(value));
  return std::string(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
}

}  // namespace zelmo::gamepad
