#pragma once
// What both controller readers share: the table of connected controllers,
// the three events they emit and their payloads, the canonical action names,
// the left stick's direction-and-repeat rule, and the two debug switches.
//
// Ids: the controller library's small ids (from 0) for its pads, 100 and up
// for pads read over raw HID.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/events.hpp"
#include "commands/invocation.hpp"

namespace zelmo::gamepad {

using Clock = std::chrono::steady_clock;

inline constexpr std::string_view kGamepadEvent = "zelmo://gamepad";
inline constexpr std::string_view kGamepadStickEvent = "zelmo://gamepad-stick";
inline constexpr std::string_view kGamepadStatusEvent = "zelmo://gamepad-status";

struct GamepadInfo {
  std::string name;
  std::string uuid;
  std::uint64_t id = 0;
  bool is_connected = false;

  // Keys in the order id, name, is_connected, uuid.
  commands::AnswerJson to_json() const;
};

// One process-wide map from id to controller, shared by every reader thread
// and the command that lists it. Each call holds the mutex for one operation.
class GamepadTable {
 public:
  // Inserts, or replaces the entry of the same id.
  void register_gamepad(GamepadInfo info);
  void forget_gamepad(std::uint64_t id);
  std::vector<GamepadInfo> list_connected_gamepads() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uint64_t, GamepadInfo> gamepads_;
};

struct GamepadButtonEvent {
  std::string action;
  std::string button;
  bool pressed = false;
  std::uint64_t gamepad_id = 0;
  std::string gamepad_name;
};

// A 32-bit float as the JSON number it reads as ("0.46", not the double
// nearest to it); not finite is null.
commands::Json float_json(float value);

void emit_gamepad_button(commands::EventHub& events, const GamepadButtonEvent& event);
// `zelmo://gamepad-status` with the whole table.
void emit_gamepad_status(commands::EventHub& events, const GamepadTable& table);

// Stick events of one source at least 16 ms apart: nothing when less than
// that has passed since `last_stick`, else `last_stick` becomes `now` and
// `zelmo://gamepad-stick` goes out.
inline constexpr std::chrono::milliseconds kStickEventSpacing{16};
void emit_gamepad_stick(commands::EventHub& events, float x, float y, std::uint64_t id, const std::string& name,
                        Clock::time_point& last_stick, Clock::time_point now);

// The canonical action of a library button: its name from the table of
// named buttons, else by the native code (0 "south" ... 13 "touchpad" ...
// 17 "dpad_right", above that "button_" and the code).
std::string gamepad_action_name(std::string_view button, std::uint32_t native_code);

// The left stick as a d-pad: a direction past 0.45 is sent at once, again
// 280 ms later and then every 120 ms while it is held; no release is sent.
inline constexpr float kLeftStickThreshold = 0.45F;
inline constexpr std::chrono::milliseconds kStickRepeatDelay{280};
inline constexpr std::chrono::milliseconds kStickRepeatInterval{120};
// The vertical tests come first, so a diagonal is up or down.
std::optional<std::string_view> left_stick_direction(float x, float y);

class StickRepeat {
 public:
  // The direction to send now for this reading, if any.
  std::optional<std::string_view> update(std::optional<std::string_view> direction, Clock::time_point now);

 private:
  std::optional<std::string_view> held_;
  Clock::time_point first_{};
  Clock::time_point last_{};
};

// Right-stick events only past this length of (x, y).
inline constexpr float kRightStickDeadzone = 0.12F;

// Debug switches: on for exactly "1" or "true" in any case.
bool debug_switch_on(const char* value);
// Taken once at start from ZELMO_GAMEPAD_DEBUG and ZELMO_HID_DEBUG.
void decide_gamepad_debug(const char* gamepad_value, const char* hid_value);
bool gamepad_debug_on();
bool hid_debug_on();

// Float as text with three decimals, for the debug lines.
std::string three_decimals(float value);

}  // namespace zelmo::gamepad
