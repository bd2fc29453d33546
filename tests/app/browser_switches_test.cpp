/*
 * Runs two tables of cases over the functions that build switch strings. The first feeds settings
 * text through the acceleration reader into browser_switches, the second extends a GDK GL value; a
 * scoped trace names the failing row.
 */
#include <gtest/gtest.h>

#include "app/browser_switches.hpp"

namespace zelmo::app {
namespace {

// Only a JSON boolean false selects software, not the text "false", and a settings object, even an
// empty one, hides the top-level key. An existing --foo is kept in front, while
// --disable-gpu-vsync yields no value at all.
TEST(BrowserSwitches, DecidedFromSettingsAndTheExistingValue) {
  const std::string accelerated(kAcceleratedSwitches);
  const std::string software(kSoftwareSwitches);
  struct Case {
    const char* name;
    std::optional<std::string_view> settings;
    std::optional<std::string_view> existing;
    std::optional<std::string> expected;
  } cases[] = {
      {"no settings file", std::nullopt, std::nullopt, accelerated},
      {"false inside settings", R"({"settings":{"hardwareAcceleration":false}})", std::nullopt, software},
      {"the text false", R"({"settings":{"hardwareAcceleration":"false"}})", std::nullopt, accelerated},
      {"top-level key only", R"({"hardwareAcceleration":false})", std::nullopt, software},
      {"settings without the key, top level false", R"({"settings":{},"hardwareAcceleration":false})", std::nullopt,
       accelerated},
      {"not JSON", "{oops", std::nullopt, accelerated},
      {"existing marker switch", R"({"settings":{"hardwareAcceleration":false}})", "--disable-gpu-vsync",
       std::nullopt},
      {"existing unrelated switch", R"({"hardwareAcceleration":false})", "--foo", "--foo " + software},
      {"existing blanks", std::nullopt, "   ", accelerated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(browser_switches(c.existing, hardware_acceleration_from_settings(c.settings)), c.expected);
  }
}

// What the user or the system already set for GDK's GL stays; software
// drawing is added once.
TEST(BrowserSwitches, SoftwareDrawJoinsGdkGlSwitches) {
  // Whole tokens count, split at commas or colons: software-draw-gl still gets software-draw
  // appended, gles:software-draw comes back unchanged. Blanks and commas alone are treated as
  // unset.
  struct Case {
    std::optional<std::string_view> existing;
    std::string expected;
  } cases[] = {
      {std::nullopt, "software-draw"},
      {"", "software-draw"},
      {" , ", "software-draw"},
      {"gles", "gles,software-draw"},
      {"gles:software-draw", "gles:software-draw"},
      {"software-draw-gl", "software-draw-gl,software-draw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.existing.value_or("(unset)")));
    EXPECT_EQ(gdk_gl_with_software_draw(c.existing), c.expected);
  }
}

}  // namespace
}  // namespace zelmo::app
