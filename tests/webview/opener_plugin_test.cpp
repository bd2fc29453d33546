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

// Sends commands through the plugin harness and compares what comes out at two recorders, one for
// started programs and one for files shown in a file manager. What gets through depends on the
// scheme, the program, the path and the page scope, so the fixture prepares what those decisions
// rest on: PATH, the external player setting and a scope of one temporary folder. The recorders
// only append, so a test that checks several cases clears the list or counts on from its earlier
// entries. The last test does without the fixture and starts a real program with an environment
// made from the variable declared here.
extern char** environ;

#include "platform/fs_scope.hpp"
#include "platform/proxy_environment.hpp"
#include "store/settings_store.hpp"
#include "webview/plugin_harness.hpp"
#include "webview/plugins/opener_plugin.hpp"

namespace zelmo::webview::plugins {
namespace {

using Json = nlohmann::json;
using Argv = std::vector<std::string>;

namespace fs = std::filesystem;

class OpenerPluginTest : public ::testing::Test {
 protected:
  OpenerPluginTest() {
    // The user's external player is mpv; "firefox" on PATH is that same
    // program under another name.
    fs::create_directories(programs.path());
    // Only a link, so a program can be allowed by the file it leads to although its name differs
    // from the one in the settings.
    fs::create_symlink("/usr/bin/mpv", programs.path() / "firefox");
    // Kept for the destructor; getenv returns null when the variable is unset, which must not be
    // assigned to a string.
    const char* search = std::getenv("PATH");
    if (search) saved_path = search;
    ::setenv("PATH", (programs.path().string() + ":" + saved_path).c_str(), 1);
    // The key provider always fails, so the setting these tests use has to work without a key.
    stores = std::make_shared<store::StoreRegistry>(
        settings.path(), [] { return std::expected<std::shared_ptr<const platform::SecretProtection>, std::string>(
                                  std::unexpected(std::string("no key in this test"))); });
    set_external_player("/usr/bin/mpv");
    bridge.states().manage(stores);

    OpenerSystem system;
    // Keeps the argument vector, ignores the environment and reports success, so no program runs.
    system.launch = [this](const Argv& argv, Argv) -> std::expected<void, std::string> {
      launched.push_back(argv);
      return {};
    };
    // Records the request before it looks at the flag, so an attempt that fails is in the list
    // too.
    system.show_items = [this](const Argv& uris) -> std::expected<void, std::string> {
      shown.push_back(uris);
      if (!file_manager) return std::unexpected(std::string("no file manager"));
      return {};
    };
    register_opener_plugin(bridge.plugins(), std::move(system), scope);
    // The space in the name shows whether a path stays one argument and how it is escaped in a
    // URI. The temporary stream closes at the end of the statement, so the file is complete when a
    // test begins.
    std::ofstream(folder.path() / "clip one.mkv") << "x";
  }
  // PATH belongs to the whole process, so it is put back for the tests that run afterwards.
  ~OpenerPluginTest() override { ::setenv("PATH", saved_path.c_str(), 1); }

  // Replaces the whole settings value with an object that holds just this key.
  void set_external_player(const std::string& program) {
    stores->load(store::kSettingsStoreName)->second->set("settings", {{"externalPlayerPath", program}});
  }

  std::vector<Argv> launched;
  std::vector<Argv> shown;
  // Read at each request, so a test can switch the file manager off after the plugin has been
  // registered.
  bool file_manager = true;
  zelmo::testing::TempFolder folder;
  zelmo::testing::TempFolder settings;
  zelmo::testing::TempFolder programs;
  std::string saved_path;
  std::shared_ptr<store::StoreRegistry> stores;
  platform::FsScope scope{[this] { return std::vector<fs::path>{folder.path()}; }};
  // Declared last and therefore destroyed first, while the scope, the stores and the lists the
  // recorders write to still exist.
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

// The program is started under the name the caller gave, "firefox", and not under the path it
// resolves to. The double dash ends the options, so a target that begins with a dash cannot be
// taken for one.
TEST_F(OpenerPluginTest, AChosenProgramGetsTheTargetAfterDoubleDash) {
  bridge.ok("plugin:opener|open_url", {{"url", "https://example.org/"}, {"with", "firefox"}});
  std::string file = (folder.path() / "clip one.mkv").string();
  bridge.ok("plugin:opener|open_path", {{"path", file}, {"with", "/usr/bin/mpv"}});
  EXPECT_EQ(launched, (std::vector<Argv>{{"firefox", "--", "https://example.org/"}, {"/usr/bin/mpv", "--", file}}));

  // These are refused for their form, with a message of their own: an option in place of a name,
  // or a relative path with a slash.
  for (const char* with : {"-e", "bin/sh", ""})
    EXPECT_EQ(bridge.error("plugin:opener|open_url", {{"url", "https://example.org/"}, {"with", with}}),
              std::string("invalid program: ") + with);
  // Still the two entries from above, so none of the refusals started anything.
  EXPECT_EQ(launched.size(), 2u);
}

// The missing file lies inside the scope, so its error comes from the check for existence and not
// from the scope. Relative names fail earlier, whether or not such a file exists.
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
  // The space becomes %20. The folder is inserted as it is, so this holds while its own path needs
  // no escaping.
  std::string uri = "file://" + folder.path().string() + "/clip%20one.mkv";

  bridge.ok("plugin:opener|reveal_item_in_dir", {{"paths", {file}}});
  EXPECT_EQ(shown, (std::vector<Argv>{{uri}}));
  EXPECT_TRUE(launched.empty());

  file_manager = false;
  bridge.ok("plugin:opener|reveal_item_in_dir", {{"paths", {file}}});
  // The fallback opens the folder that contains the file, not the file itself, which would start a
  // player.
  EXPECT_EQ(launched, (std::vector<Argv>{{"xdg-open", folder.path().string()}}));

  EXPECT_EQ(bridge.error("plugin:opener|reveal_item_in_dir", {{"paths", Json::array()}}), "no paths to reveal");
  EXPECT_EQ(bridge.error("plugin:opener|reveal_item_in_dir", {{"paths", {"relative"}}}),
            "path must be absolute: relative");
}

// Each kind of program has its own argument form: xdg-open takes the bare path, gio needs its
// "open" subcommand first, and a player gets the double dash. A program that does not exist is
// refused like a forbidden one, before any start is tried.
TEST_F(OpenerPluginTest, OnlyTheDesktopOpenersOrTheExternalPlayerMayOpen) {
  std::string file = (folder.path() / "clip one.mkv").string();
  struct Case {
    const char* with;
    Argv argv;  // empty: refused
  };
  const Case cases[] = {
      {"xdg-open", {"xdg-open", file}},
      {"/usr/bin/xdg-open", {"/usr/bin/xdg-open", file}},
      {"gio", {"gio", "open", file}},
      {"/usr/bin/mpv", {"/usr/bin/mpv", "--", file}},
      {"mpv", {"mpv", "--", file}},
      {"/bin/sh", {}},
      {"sh", {}},
      {"python3", {}},
      {"/usr/bin/env", {}},
      {"no-such-program", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.with);
    launched.clear();
    if (c.argv.empty()) {
      EXPECT_EQ(bridge.error("plugin:opener|open_path", {{"path", file}, {"with", c.with}}),
                std::string("program not allowed: ") + c.with);
      EXPECT_EQ(bridge.error("plugin:opener|open_url", {{"url", "https://example.org/"}, {"with", c.with}}),
                std::string("program not allowed: ") + c.with);
      EXPECT_TRUE(launched.empty());
    } else {
      bridge.ok("plugin:opener|open_path", {{"path", file}, {"with", c.with}});
      EXPECT_EQ(launched, std::vector<Argv>{c.argv});
    }
  }

  // Without an external player set, a known player opens as PATH finds it,
  // never a program that only carries its name.
  set_external_player("");
  launched.clear();
  bridge.ok("plugin:opener|open_path", {{"path", file}, {"with", "/usr/bin/mpv"}});
  EXPECT_EQ(launched, (std::vector<Argv>{{"/usr/bin/mpv", "--", file}}));
  zelmo::testing::TempFolder elsewhere;
  fs::create_symlink("/bin/sh", elsewhere.path() / "mpv");
  // The link carries a player's name but leads to a shell, and its folder is not on PATH, so the
  // name alone must not be enough.
  const std::string impostor = (elsewhere.path() / "mpv").string();
  EXPECT_EQ(bridge.error("plugin:opener|open_path", {{"path", file}, {"with", impostor}}),
            "program not allowed: " + impostor);
  EXPECT_EQ(launched.size(), 1u);
}

// Both files exist and are absolute, so only the scope can refuse them. Revealing is held to the
// same scope as opening.
TEST_F(OpenerPluginTest, OpensOnlyFilesOfThePageScope) {
  zelmo::testing::TempFolder elsewhere;
  auto script = elsewhere.path() / "run.sh";
  std::ofstream(script) << "#!/bin/sh\ntouch ran\n";
  for (const std::string& path : {script.string(), std::string("/proc/self/environ")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(bridge.error("plugin:opener|open_path", {{"path", path}}), "forbidden path: " + path);
    EXPECT_EQ(bridge.error("plugin:opener|reveal_item_in_dir", {{"paths", {path}}}), "forbidden path: " + path);
  }
  EXPECT_TRUE(launched.empty());
  EXPECT_TRUE(shown.empty());

  // A file the user picked in this run may be opened.
  scope.add_picked_path(script);
  bridge.ok("plugin:opener|open_path", {{"path", script.string()}});
  EXPECT_EQ(launched, (std::vector<Argv>{{"xdg-open", script.string()}}));
}

// Runs touch for real, with a file name that would fall apart if anything split or interpreted it.
TEST(OpenerSystemTest, StartsARealProgramWithoutAShell) {
  zelmo::testing::TempFolder folder;
  // Through a shell this would be two commands and two words; as one
  // argument it names one file.
  auto literal = folder.path() / "started; touch injected";
  auto environment = platform::child_environment(environ, {});
  auto started = system_opener().launch({"touch", literal.string()}, environment);
  ASSERT_TRUE(started.has_value()) << started.error();
  // The launch can return before the program has done its work, so the file is polled for at most
  // 2000 times 5 ms, about ten seconds.
  for (int i = 0; i < 2000 && !std::filesystem::exists(literal); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(std::filesystem::exists(literal));
  // Splitting at the spaces without a shell would have left a file of this name.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "started;"));

  auto missing = system_opener().launch({"zelmo-no-such-program"}, environment);
  ASSERT_FALSE(missing.has_value());
  // The failure to start comes back from the launch call itself, ending in the system's text for a
  // missing file.
  EXPECT_EQ(missing.error(), "could not start zelmo-no-such-program: No such file or directory");
}

}  // namespace
}  // namespace zelmo::webview::plugins
