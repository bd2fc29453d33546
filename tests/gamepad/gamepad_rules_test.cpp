// The rules both controller readers share: action names, the left stick's
// direction, the debug switches and the float form of stick values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gamepad/gamepad_commands.hpp"
#include "gamepad/gamepad_table.hpp"
#include "support/command_harness.hpp"

namespace zelmo::gamepad {
namespace {

// Pins the shared controller rules with tables of inputs and expected results, from button names
// and stick values to debug switches and JSON numbers. The pure rules are called directly; only
// the debug switch is also checked through its command, which reads state set by
// decide_gamepad_debug.
TEST(GamepadActionName, NamedButtonsThenNativeCodes) {
  struct Case {
    const char* button;
    std::uint32_t code;
    const char* action;
  };
  // A known button name wins over the code: South with code 99 is still "south". Unknown, C and Z
  // are settled by the code, and a code without an action becomes button_ and its number, as with
  // 18.
  for (const Case& c : {Case{"South", 99, "south"}, Case{"LeftTrigger", 0, "left_bumper"},
                        Case{"LeftTrigger2", 0, "left_trigger"}, Case{"Mode", 0, "guide"},
                        Case{"LeftThumb", 0, "left_stick_click"}, Case{"DPadRight", 0, "dpad_right"},
                        Case{"Unknown", 13, "touchpad"}, Case{"C", 2, "west"}, Case{"Z", 17, "dpad_right"},
                        Case{"Unknown", 18, "button_18"}, Case{"Unknown", 21, "button_21"}})
    EXPECT_EQ(gamepad_action_name(c.button, c.code), c.action) << c.button << " " << c.code;
}

TEST(LeftStickDirection, ThresholdIsExclusiveAndVerticalWins) {
  struct Case {
    float x, y;
    std::optional<std::string_view> direction;
  };
  // A deflection of 0.45 is still neutral and 0.46 counts. At (-0.9, 0.5) both axes pass, and up
  // wins although the sideways push is larger.
  for (const Case& c : {Case{0.0F, 0.45F, std::nullopt}, Case{0.0F, 0.46F, "dpad_up"},
                        Case{0.0F, -0.46F, "dpad_down"}, Case{-0.45F, 0.0F, std::nullopt},
                        Case{-0.46F, 0.0F, "dpad_left"}, Case{0.46F, 0.0F, "dpad_right"},
                        Case{-0.9F, 0.5F, "dpad_up"}, Case{0.9F, -0.5F, "dpad_down"}})
    EXPECT_EQ(left_stick_direction(c.x, c.y), c.direction) << c.x << "," << c.y;
}

TEST(DebugSwitch, OnlyOneOrTrueInAnyCase) {
  struct Case {
    const char* value;
    bool on;
  };
  // Nothing is trimmed or read as a number, so " true" and "01" stay off.
  for (const Case& c : {Case{nullptr, false}, Case{"1", true}, Case{"true", true}, Case{"TRUE", true},
                        Case{"tRuE", true}, Case{"yes", false}, Case{"2", false}, Case{"", false},
                        Case{" true", false}, Case{"01", false}})
    EXPECT_EQ(debug_switch_on(c.value), c.on) << (c.value ? c.value : "(unset)");
}

TEST(DebugSwitch, GamepadDebugEnabledAnswersEitherSwitch) {
  testing::CommandHarness harness;
  register_gamepad_commands(harness.table);
  struct Case {
    const char* gamepad;
    const char* hid;
    bool enabled;
  };
  for (const Case& c : {Case{nullptr, "TRUE", true}, Case{nullptr, "yes", false}, Case{"2", nullptr, false},
                        Case{"1", nullptr, true}, Case{nullptr, nullptr, false}}) {
    decide_gamepad_debug(c.gamepad, c.hid);
    auto answer = harness.call("gamepad_debug_enabled", nlohmann::json::object());
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, c.enabled) << (c.hid ? c.hid : "-") << " " << (c.gamepad ? c.gamepad : "-");
    EXPECT_EQ(hid_debug_on(), debug_switch_on(c.hid));
  }
  // The decision outlives this test, so it is set back to off for the tests that follow.
  decide_gamepad_debug(nullptr, nullptr);
}

TEST(FloatJson, ShortestFormAndNullWhenNotFinite) {
  // Widened to a double, 0.46F would print as about 0.4600000083; the float's own shortest form is
  // expected.
  EXPECT_EQ(float_json(0.46F).dump(), "0.46");
  EXPECT_EQ(float_json(-1.0F).dump(), "-1.0");
  EXPECT_TRUE(float_json(std::numeric_limits<float>::quiet_NaN()).is_null());
  EXPECT_TRUE(float_json(std::numeric_limits<float>::infinity()).is_null());
}

}  // namespace
}  // namespace zelmo::gamepad
