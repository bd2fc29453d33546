// The controller library's listener over SDL with a virtual controller in
// this process: the real SDL event path, passes driven by the test with its
// own clock.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "gamepad/gamepad_commands.hpp"
#include "gamepad/gamepad_listener.hpp"
#include "gamepad/sdl_pad_source.hpp"
#include "support/gamepad_events.hpp"
#include "support/command_harness.hpp"

namespace zelmo::gamepad {
namespace {

using namespace std::chrono_literals;
using testing::button_event;
using Json = nlohmann::json;

// Feeds a virtual joystick through real SDL and checks what the listener sends to the hub. A test
// sets axes or buttons, calls pass() with a time of its choice and then empties the recorder; the
// fixture starts no listener thread, so timing rules can be checked to the millisecond. Set-up
// starts the listener before the device is attached, then makes one pass to have it opened and
// learns its id and name from the resulting status. Checks go by that id, since real pads may be
// present as well.
class SdlListener : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_.states.manage(table_);
    register_gamepad_commands(harness_.table);
    ASSERT_TRUE(listener_.start().has_value());
    events_.take();  // the first status, with no pad

    SDL_VirtualJoystickDesc desc;
    // Clears the callbacks and other fields not set below. The version has to follow, as SDL
    // refuses a description without a matching one.
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // All of SDL's axes and buttons, so that the paddles and the extra button can be pressed too.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Virtual Pad";
    device_ = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device_, 0) << SDL_GetError();
    // A device index can shift when other devices come or go; the instance id stays with this one,
    // and it is the id the events carry.
    id_ = static_cast<std::uint64_t>(SDL_JoystickGetDeviceInstanceID(device_));
    pass(0ms);
    // SDL finds a joystick by instance id once it is open, so a null here means the pass above did
    // not open it.
    joystick_ = SDL_JoystickFromInstanceID(static_cast<SDL_JoystickID>(id_));
    ASSERT_NE(joystick_, nullptr) << "the listener did not open the virtual pad";
    auto connected = events_.take();
    ASSERT_FALSE(connected.empty());
    EXPECT_EQ(connected.back().first, kGamepadStatusEvent);
    // A pad plugged into the machine may be listed too.
    for (const auto& pad : connected.back().second["gamepads"])
      if (pad["id"] == id_) name_ = pad["name"].get<std::string>();
    ASSERT_FALSE(name_.empty());
  }

  void pass(std::chrono::milliseconds at) { listener_.pass(start_ + at); }

  // Raw SDL values: sticks -32768..32767 with y down; the virtual pad's
  // triggers span the whole axis range.
  static Sint16 stick(float value) { return static_cast<Sint16>(value * 32767.0F); }
  // Stretches 0..1 over the whole axis: 0 gives -32768, 0.5 gives 0 and 1 gives 32767.
  static Sint16 trigger(float value) { return static_cast<Sint16>(value * 65535.0F - 32768.0F); }
  void set_axis(SDL_GameControllerAxis axis, Sint16 value) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick_, axis, value), 0) << SDL_GetError();
  }
  void set_button(SDL_GameControllerButton button, bool down) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick_, button, down ? SDL_PRESSED : SDL_RELEASED), 0)
        << SDL_GetError();
  }
  std::vector<Json> buttons() {
    std::vector<Json> out;
    for (auto& [name, payload] : events_.take())
      if (name == kGamepadEvent) out.push_back(payload);
    return out;
  }

  testing::CommandHarness harness_;
  std::shared_ptr<GamepadTable> table_ = std::make_shared<GamepadTable>();
  testing::GamepadEvents events_{harness_.events};
  std::unique_ptr<PadEventSource> source_ = make_sdl_pad_source();
  Clock::time_point start_ = Clock::now();
  // Keep this below the members it is built from: it is handed the source, the table and the hub
  // by reference, so they have to be built before it and destroyed after it.
  GamepadListener listener_{*source_, *table_, harness_.events, start_};
  SDL_Joystick* joystick_ = nullptr;
  int device_ = -1;
  std::uint64_t id_ = 0;
  std::string name_;
};

TEST_F(SdlListener, PressingAEmitsSouthWithThePadsIdAndName) {
  set_button(SDL_CONTROLLER_BUTTON_A, true);
  // Press and release need a pass each. SDL compares the virtual pad's state when it updates, so a
  // button pressed and let go between two passes would leave no event.
  pass(5ms);
  set_button(SDL_CONTROLLER_BUTTON_A, false);
  pass(10ms);
  EXPECT_EQ(buttons(), (std::vector<Json>{button_event("south", "South", true, id_, name_),
                                          button_event("south", "South", false, id_, name_)}));
}

TEST_F(SdlListener, ButtonsCarryTheListenersNamesNotSdls) {
  struct Case {
    SDL_GameControllerButton button;
    const char* action;
    const char* name;
  };
  // The names are easy to mix up: the shoulder button is "LeftTrigger", while the trigger test
  // expects "LeftTrigger2" for the trigger itself. Buttons without a name of their own get a
  // number three above SDL's, so MISC1, 15 in SDL, becomes button_18.
  for (const Case& c : {Case{SDL_CONTROLLER_BUTTON_LEFTSTICK, "left_stick_click", "LeftThumb"},
                        Case{SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "left_bumper", "LeftTrigger"},
                        Case{SDL_CONTROLLER_BUTTON_BACK, "select", "Select"},
                        Case{SDL_CONTROLLER_BUTTON_GUIDE, "guide", "Mode"},
                        Case{SDL_CONTROLLER_BUTTON_DPAD_LEFT, "dpad_left", "DPadLeft"},
                        Case{SDL_CONTROLLER_BUTTON_MISC1, "button_18", "Unknown"},
                        Case{SDL_CONTROLLER_BUTTON_PADDLE1, "button_19", "Unknown"}}) {
    set_button(c.button, true);
    pass(1ms);
    EXPECT_EQ(buttons(), std::vector<Json>{button_event(c.action, c.name, true, id_, name_)}) << c.name;
    set_button(c.button, false);
    pass(2ms);
    // Throws the release away, so the next case starts with an empty recorder.
    buttons();
  }
}

TEST_F(SdlListener, LeftStickUpRepeatsAt280MsThenEvery120Ms) {
  // A direction made from the left stick carries id 0 and the name "Analog" here, not those of the
  // pad.
  const Json up = button_event("dpad_up", "LeftStick", true, 0, "Analog");
  // Just past the threshold of 0.45. SDL's y grows downwards, so a negative value is up.
  set_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(-0.46F));
  struct Step {
    std::chrono::milliseconds at;
    std::size_t events;
  };
  // The first event comes at once, the next 280 ms later, then one every 120 ms: 280 + 120 = 400
  // and 400 + 120 = 520. The passes at 279, 399 and 510 ms fall just before each is due.
  for (const Step& step : {Step{0ms, 1}, Step{10ms, 0}, Step{279ms, 0}, Step{280ms, 1}, Step{399ms, 0},
                           Step{400ms, 1}, Step{510ms, 0}, Step{520ms, 1}}) {
    pass(step.at);
    EXPECT_EQ(buttons(), std::vector<Json>(step.events, up)) << step.at.count() << " ms";
  }
  // Letting go sends nothing; pushing again starts over at once.
  set_axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  pass(600ms);
  EXPECT_TRUE(buttons().empty());
  set_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(-0.46F));
  // If the old rhythm had gone on, the next event would be due at 640 ms. One at 610 ms shows that
  // centring the stick reset it.
  pass(610ms);
  EXPECT_EQ(buttons(), std::vector<Json>{up});
}

TEST_F(SdlListener, LeftStickAtTheThresholdIsNoDirectionAndADiagonalIsUp) {
  // Cut to a whole number this is -14745, a shade inside 0.45.
  set_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(-0.45F));
  pass(0ms);
  EXPECT_TRUE(buttons().empty());
  set_axis(SDL_CONTROLLER_AXIS_LEFTX, stick(-0.7F));
  // Both axes are equally far out and both are past the threshold; the vertical one wins.
  set_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(-0.7F));
  pass(10ms);
  EXPECT_EQ(buttons(), std::vector<Json>{button_event("dpad_up", "LeftStick", true, 0, "Analog")});
  // A change of direction is sent at once, 10 ms after the last event, without waiting for the
  // repeat delay.
  set_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(0.7F));
  pass(20ms);
  EXPECT_EQ(buttons(), std::vector<Json>{button_event("dpad_down", "LeftStick", true, 0, "Analog")});
}

TEST_F(SdlListener, ATriggerCrossingPointFourIsAPressAndBackARelease) {
  set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, trigger(0.3F));
  pass(0ms);
  EXPECT_TRUE(buttons().empty());
  set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, trigger(0.5F));
  pass(10ms);
  // Still above the threshold, so a trigger pulled further sends no second press. The events of
  // all four passes are checked together below.
  set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, trigger(0.6F));
  pass(20ms);
  set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, trigger(0.3F));
  pass(30ms);
  EXPECT_EQ(buttons(), (std::vector<Json>{button_event("left_trigger", "LeftTrigger2", true, id_, name_),
                                          button_event("left_trigger", "LeftTrigger2", false, id_, name_)}));
}

TEST_F(SdlListener, RightStickEmitsAtMostEvery16Ms) {
  set_axis(SDL_CONTROLLER_AXIS_RIGHTX, stick(0.5F));
  set_axis(SDL_CONTROLLER_AXIS_RIGHTY, stick(-0.25F));
  // The gap runs from the last event sent: 20 and 31 ms are 4 and 15 ms after the one at 16, and
  // 32 ms is due. The pass at 60 ms sends one event and does not make up for the one missed at 48
  // ms.
  std::vector<std::pair<std::chrono::milliseconds, bool>> steps{{10ms, false}, {16ms, true}, {20ms, false},
                                                                {31ms, false}, {32ms, true}, {60ms, true}};
  for (auto [at, emits] : steps) {
    pass(at);
    std::vector<Json> sticks;
    for (auto& [name, payload] : events_.take())
      if (name == kGamepadStickEvent) sticks.push_back(payload);
    ASSERT_EQ(sticks.size(), emits ? 1U : 0U) << at.count() << " ms";
    if (!emits) continue;
    // The tolerance covers the rounding to whole axis steps: 0.5 becomes 16383, about 0.49998.
    EXPECT_NEAR(sticks[0]["x"].get<double>(), 0.5, 1e-4);
    EXPECT_NEAR(sticks[0]["y"].get<double>(), 0.25, 1e-4);  // up is positive
    EXPECT_EQ(sticks[0]["gamepad_id"], id_);
    EXPECT_EQ(sticks[0]["gamepad_name"], name_);
  }
  // Inside the dead zone: nothing.
  set_axis(SDL_CONTROLLER_AXIS_RIGHTX, stick(0.1F));
  set_axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
  // Long after the last event, so the 16 ms gap cannot be what keeps the stick quiet.
  pass(200ms);
  for (auto& [name, payload] : events_.take()) EXPECT_NE(name, kGamepadStickEvent);
}

TEST_F(SdlListener, TheConnectedListHasThePadWithItsKeysInOrder) {
  auto listed = harness_.call("get_connected_gamepads", Json::object());
  ASSERT_TRUE(listed.has_value()) << listed.error();
  auto found = std::find_if(listed->begin(), listed->end(), [&](const auto& pad) { return pad["id"] == id_; });
  ASSERT_NE(found, listed->end());
  const auto& pad = *found;
  std::vector<std::string> keys;
  for (auto it = pad.begin(); it != pad.end(); ++it) keys.push_back(it.key());
  // This order is not alphabetical, so the result has to be a JSON type that keeps insertion
  // order; a plain nlohmann::json would put is_connected before name.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "is_connected", "uuid"}));
  EXPECT_EQ(pad["id"], id_);
  EXPECT_EQ(pad["name"], name_);
  EXPECT_EQ(pad["is_connected"], true);
  // SDL's 16-byte GUID as a list of byte values.
  auto uuid = pad["uuid"].get<std::string>();
  EXPECT_EQ(uuid.front(), '[');
  EXPECT_EQ(uuid.back(), ']');
  // Sixteen values have fifteen commas between them.
  EXPECT_EQ(std::count(uuid.begin(), uuid.end(), ','), 15);
}

TEST_F(SdlListener, UnpluggingSendsAStatusWithoutThePad) {
  ASSERT_EQ(SDL_JoystickDetachVirtual(device_), 0) << SDL_GetError();
  pass(10ms);
  auto events = events_.take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().first, kGamepadStatusEvent);
  // Looks for the missing id and not for an empty list, as a real pad may still be connected. The
  // table has to agree with the event.
  for (const auto& pad : events.back().second["gamepads"]) EXPECT_NE(pad["id"], id_);
  for (const auto& info : table_->list_connected_gamepads()) EXPECT_NE(info.id, id_);
}

}  // namespace
}  // namespace zelmo::gamepad
