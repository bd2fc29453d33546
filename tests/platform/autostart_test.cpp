// Launch at sign-in through the XDG autostart entry, in a config folder of
// the test's own.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/shell_commands.hpp"
#include "platform/autostart.hpp"
#include "support/command_harness.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::platform {
namespace {

// XDG_CONFIG_HOME pointed at a temporary folder for one test.
class AutostartTest : public ::testing::Test {
 protected:
  // Turns the sign-in entry on and off through the set_launch_at_startup command and reads the
  // result back from disk. The constructor points XDG_CONFIG_HOME at a temporary folder and keeps
  // the earlier value for the destructor, so the user's real entry stays untouched. The tests on
  // this fixture compare the command's answer with the file at entry(), and the last test checks
  // autostart_exec without it.
  AutostartTest() {
    if (const char* before = std::getenv("XDG_CONFIG_HOME")) before_ = before;
    setenv("XDG_CONFIG_HOME", temp_.path().c_str(), 1);
    app::register_shell_commands(harness_.table);
  }
  ~AutostartTest() override {
    if (before_)
      setenv("XDG_CONFIG_HOME", before_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  std::filesystem::path entry() const { return temp_.path() / "autostart" / "Zelmo.desktop"; }
  // The entry has to name the running program, which here is the test binary.
  static std::string self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

  // Declared before harness_, so the folder is removed only after the harness is gone.
  testing::TempFolder temp_;
  // Empty when the variable was not set at all; the destructor then unsets it.
  std::optional<std::string> before_;
  testing::CommandHarness harness_;
};

TEST_F(AutostartTest, WritesTheEntryWithTheHiddenStartWhenAskedAndRemovesIt) {
  auto plain = harness_.call("set_launch_at_startup", {{"enabled", true}, {"tray", false}});
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, true);
  std::string text = testing::read_text(entry());
  // The line breaks on both sides match the whole line, so a stray argument after the closing
  // quote would fail.
  EXPECT_NE(text.find("\nExec=\"" + self() + "\"\n"), std::string::npos) << text;
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n"));

  // Enabling again replaces the entry, so a changed tray choice needs no disabling first.
  ASSERT_EQ(harness_.call("set_launch_at_startup", {{"enabled", true}, {"tray", true}}), nlohmann::json(true));
  EXPECT_NE(testing::read_text(entry()).find("\nExec=\"" + self() + "\" --startup-tray\n"), std::string::npos);

  // Disabling ignores `tray`; a second removal finds nothing and still succeeds.
  for (int i = 0; i < 2; ++i) {
    auto removed = harness_.call("set_launch_at_startup", {{"enabled", false}, {"tray", true}});
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(*removed, false);
    EXPECT_FALSE(std::filesystem::exists(entry()));
  }
}

TEST_F(AutostartTest, BothSwitchesAreRequired) {
  // A missing switch is not read as false: the error names it and no file is written.
  auto answer = harness_.call("set_launch_at_startup", {{"enabled", true}});
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("tray"), std::string::npos) << answer.error();
  EXPECT_FALSE(std::filesystem::exists(entry()));
}

TEST_F(AutostartTest, AnUnwritableFolderIsAnError) {
  // A plain file under that name blocks the folder even for root, whom missing permissions would
  // not stop.
  std::ofstream(temp_.path() / "autostart") << "a file where the folder belongs";
  auto answer = harness_.call("set_launch_at_startup", {{"enabled", true}, {"tray", false}});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Failed to open the autostart folder: ")) << answer.error();
}

TEST(AutostartExec, KeepsAnyPathOneQuotedArgument) {
  struct Case {
    const char* path;
    bool tray;
    const char* exec;
  };
  // Quoting puts one backslash before a quote, dollar sign, backquote or backslash, and the string
  // rules of desktop files then double each backslash. A quote therefore ends up behind two
  // backslashes, and one backslash becomes four. A percent sign would start a field code, so it is
  // doubled.
  const Case cases[] = {
      {"/opt/Vantrel App/zelmo", false, R"("/opt/Vantrel App/zelmo")"},
      {"/opt/Vantrel App/zelmo", true, R"("/opt/Vantrel App/zelmo" --startup-tray)"},
      {"/opt/a\"b/$HOME/`x`/zelmo", false, R"("/opt/a\\"b/\\$HOME/\\`x\\`/zelmo")"},
      {"/opt/back\\slash/100%/zelmo", false, R"("/opt/back\\\\slash/100%%/zelmo")"},
  };
  for (const Case& c : cases) EXPECT_EQ(autostart_exec(c.path, c.tray), c.exec) << c.path;
}

}  // namespace
}  // namespace zelmo::platform
