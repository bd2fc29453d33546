// The opener plugin with recorders in place of the system: which links and
// paths reach a program, with which argument vector, and the file manager
// fallback.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

extern char** environ;

#include "platform/proxy_environment.hpp"
#include "webview/plugin_harness.hpp"
#include "webview/plugins/opener_plugin.hpp"

namespace zelmo::webview::plugins {
namespace {

using Json = nlohmann::json;
using Argv = std::vector<std::string>;

class OpenerPluginTest : public ::testing::Test {
 protected:
  OpenerPluginTest() {
    OpenerSystem system;
    system.launch = [this](const Argv& argv, Argv) -> std::expected<void, std::string> {
      launched.push_back(argv);
      return {};
    };
    system.show_items = [this](const Argv& uris) -> std::expected<void, std::string> {
      shown.push_back(uris);
      if (!file_manager) return std::unexpected(std::string("no file manager"));
      return {};
    };
    register_opener_plugin(bridge.plugins(), std::move(system));
    std::ofstream(folder.path() / "clip one.mkv") << "x";
  }

  std::vector<Argv> launched;
  std::vector<Argv> shown;
  bool file_manager = true;
  zelmo::testing::TempFolder folder;
  plugin_testing::PluginHarness bridge;
};

TEST_F(OpenerPluginTest, OpensOnlyAllowedSchemes) {
  struct Case {
    const char* url;
    const char* error;  // nullptr: handed to the system opener
  };
  const Case cases[] = {
      {"https://example.org/page?q=1", nullptr},
      {"http://example.org/", nullptr},
      {"HTTPS://example.org/", nullptr},
      {"mailto:support@example.org", nullptr},
      {"tel:+15550100", nullptr},
      {"file:///etc/passwd", "scheme not allowed: file"},
      {"javascript:alert(1)", "scheme not allowed: javascript"},
      {"ftp://example.org/", "scheme not allowed: ftp"},
      {"--help", "Not allowed to open url --help"},
      {"/usr/bin/xterm", "Not allowed to open url /usr/bin/xterm"},
      {"https://example.org/\nsecond", "Not allowed to open url https://example.org/\nsecond"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    launched.clear();
    if (c.error) {
      EXPECT_EQ(bridge.error("plugin:opener|open_url", {{"url", c.url}}), c.error);
      EXPECT_TRUE(launched.empty());
    } else {
      EXPECT_EQ(bridge.ok("plugin:opener|open_url", {{"url", c.url}}), Json(nullptr));
      EXPECT_EQ(launched, (std::vector<Argv>{{"xdg-open", c.url}}));
    }
  }
}

TEST_F(OpenerPluginTest, AChosenProgramGetsTheTargetAfterDoubleDash) {
  bridge.ok("plugin:opener|open_url", {{"url", "https://example.org/"}, {"with", "firefox"}});
  std::string file = (folder.path() / "clip one.mkv").string();
  bridge.ok("plugin:opener|open_path", {{"path", file}, {"with", "/usr/bin/mpv"}});
  EXPECT_EQ(launched, (std::vector<Argv>{{"firefox", "--", "https://example.org/"}, {"/usr/bin/mpv", "--", file}}));

  for (const char* with : {"-e", "bin/sh", ""})
    EXPECT_EQ(bridge.error("plugin:opener|open_url", {{"url", "https://example.org/"}, {"with", with}}),
              std::string("invalid program: ") + with);
  EXPECT_EQ(launched.size(), 2u);
}

TEST_F(OpenerPluginTest, OpensExistingAbsolutePathsOnly) {
  std::string file = (folder.path() / "clip one.mkv").string();
  bridge.ok("plugin:opener|open_path", {{"path", file}});
  EXPECT_EQ(launched, (std::vector<Argv>{{"xdg-open", file}}));

  std::string missing = (folder.path() / "missing.mkv").string();
  EXPECT_EQ(bridge.error("plugin:opener|open_path", {{"path", "clip one.mkv"}}), "path must be absolute: clip one.mkv");
  EXPECT_EQ(bridge.error("plugin:opener|open_path", {{"path", "-x"}}), "path must be absolute: -x");
  EXPECT_EQ(bridge.error("plugin:opener|open_path", {{"path", missing}}), "path not found: " + missing);
  EXPECT_EQ(launched.size(), 1u);
}

TEST_F(OpenerPluginTest, RevealAsksTheFileManagerElseOpensTheFolder) {
  std::string file = (folder.path() / "clip one.mkv").string();
  std::string uri = "file://" + folder.path().string() + "/clip%20one.mkv";

  bridge.ok("plugin:opener|reveal_item_in_dir", {{"paths", {file}}});
  EXPECT_EQ(shown, (std::vector<Argv>{{uri}}));
  EXPECT_TRUE(launched.empty());

  file_manager = false;
  bridge.ok("plugin:opener|reveal_item_in_dir", {{"paths", {file}}});
  EXPECT_EQ(launched, (std::vector<Argv>{{"xdg-open", folder.path().string()}}));

  EXPECT_EQ(bridge.error("plugin:opener|reveal_item_in_dir", {{"paths", Json::array()}}), "no paths to reveal");
  EXPECT_EQ(bridge.error("plugin:opener|reveal_item_in_dir", {{"paths", {"relative"}}}),
            "path must be absolute: relative");
}

TEST(OpenerSystemTest, StartsARealProgramWithoutAShell) {
  zelmo::testing::TempFolder folder;
  // Through a shell this would be two commands and two words; as one
  // argument it names one file.
  auto literal = folder.path() / "started; touch injected";
  auto environment = platform::child_environment(environ, {});
  auto started = system_opener().launch({"touch", literal.string()}, environment);
  ASSERT_TRUE(started.has_value()) << started.error();
  for (int i = 0; i < 2000 && !std::filesystem::exists(literal); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(std::filesystem::exists(literal));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "started;"));

  auto missing = system_opener().launch({"zelmo-no-such-program"}, environment);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "could not start zelmo-no-such-program: No such file or directory");
}

}  // namespace
}  // namespace zelmo::webview::plugins
