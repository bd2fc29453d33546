// What the desktop hands the embedded Jellyfin client: the start script of
// every page, the calls into the hook, and the device name.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "jellyfin/embed_script.hpp"
#include "support/test_paths.hpp"

namespace zelmo::jellyfin {
namespace embed_script_test {

TEST(EmbedScript, StartScriptIsThreeGlobalsThenTheHook) {
  EXPECT_EQ(embed_init_script(false, "2.5.7", "den-pc", "hook();"),
            "window.__ZELMO_DEBUG_LOGGING__ = false;\n"
            "window.__ZELMO_APP_VERSION__ = \"2.5.7\";\n"
            "window.__ZELMO_DEVICE_NAME__ = \"den-pc\";\n"
            "hook();");
  EXPECT_TRUE(embed_init_script(true, "", "", "").starts_with("window.__ZELMO_DEBUG_LOGGING__ = true;\n"));
}

TEST(EmbedScript, ScriptStringsEscapeOnlyTheirFiveCharacters) {
  struct Case {
    const char* text;
    const char* script;
  } cases[] = {
      {R"(Bob's "den" \ PC)", R"("Bob's \"den\" \\ PC")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {"\\\"", R"("\\\"")"},
      {"caf\xc3\xa9 </script>", "\"caf\xc3\xa9 </script>\""},
      {"", R"("")"},
  };
  for (const Case& c : cases) EXPECT_EQ(script_string(c.text), c.script) << c.text;
}

TEST(EmbedScript, HookCallsPassTheirArgumentAsJson) {
  EXPECT_EQ(nav_script("a\"b"), R"(window.__zelmoJfNav && window.__zelmoJfNav("a\"b");)");
  EXPECT_EQ(nav_script("up"), R"(window.__zelmoJfNav && window.__zelmoJfNav("up");)");
  // A text that is no UTF-8 cannot be a JSON string.
  EXPECT_EQ(nav_script("\xff"), R"(window.__zelmoJfNav && window.__zelmoJfNav("");)");
  EXPECT_EQ(debug_logging_script(true), "window.__zelmoSetDebugLogging && window.__zelmoSetDebugLogging(true);");
  EXPECT_EQ(debug_logging_script(false), "window.__zelmoSetDebugLogging && window.__zelmoSetDebugLogging(false);");
}

// The embed starts with the hook exactly as the interface build wrote it.
TEST(EmbedScript, HookIsTheBuiltScriptOfTheAssetTable) {
  std::ifstream built(zelmo::testing::ui_dist_dir() / "jellyfin-hook.js", std::ios::binary);
  ASSERT_TRUE(built) << "the interface build writes jellyfin-hook.js";
  const std::string expected{std::istreambuf_iterator<char>(built), std::istreambuf_iterator<char>()};
  const std::string hook = hook_script();
  EXPECT_EQ(hook, expected);
  EXPECT_TRUE(hook.starts_with("(function()")) << hook.substr(0, 40);
  EXPECT_NE(hook.find("__zelmoJfHooked"), std::string::npos);
}

TEST(EmbedScript, DeviceNameIsTheFirstNameThatIsNotBlank) {
  struct Case {
    std::initializer_list<const char*> candidates;
    const char* name;
  } cases[] = {
      {{"den-pc", "OTHER", "host"}, "den-pc"},
      {{nullptr, "OTHER", "host"}, "OTHER"},
      {{" \t", "", "host"}, "host"},
      {{"\xe3\x80\x80", nullptr, "\xc2\xa0"}, "Zelmo"},  // U+3000, U+00A0
      {{nullptr, nullptr, nullptr}, "Zelmo"},
      {{"\xff\xfe", nullptr, "host"}, "host"},       // not UTF-8
      {{" den-pc ", nullptr, nullptr}, " den-pc "},  // returned as read
  };
  for (const Case& c : cases) EXPECT_EQ(first_named(c.candidates), c.name);
  EXPECT_FALSE(machine_name().empty());
}

}  // namespace embed_script_test
}  // namespace zelmo::jellyfin
