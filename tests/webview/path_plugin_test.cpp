// The path plugin: POSIX path arithmetic and the named folders.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/folders.hpp"
#include "webview/plugins/path_plugin.hpp"
#include "webview/plugin_harness.hpp"

namespace zelmo::webview::plugins {
namespace {

using Json = nlohmann::json;

// Checks path commands against tables of arguments and expected answers, sent through the harness
// to the plugin that the fixture registers. The arithmetic works on the text alone, so the paths
// in its table need not exist; only resolving a relative path brings in the process's working
// folder. The named folders are compared with what the platform functions return on the machine at
// hand. The last test leaves the plugin out and hands a folder list straight to its parser.
class PathPluginTest : public ::testing::Test {
 protected:
  PathPluginTest() { register_path_plugin(bridge.plugins()); }
  plugin_testing::PluginHarness bridge;
};

// Joining puts the parts together with slashes and then normalizes: "/data/", "/logs//", "./x" and
// "../y" give /data/logs/x/../y and so /data/logs/y. A ".." at the root is dropped, while leading
// ones in a relative path are kept, as in "../../b".
TEST_F(PathPluginTest, PathArithmetic) {
  struct Case {
    const char* command;
    Json args;
    Json answer;
  };
  // Normalizing keeps a trailing slash and resolving drops it. In resolving, a later absolute part
  // discards what came before: "/a/b", "c", "/d", "e/../f" gives /d/f. A leading dot does not
  // start an extension, so ".hidden" has none and ".settings.dat" has ".dat". An ending that is
  // the whole name is not removed, so ".log" stays.
  const Case cases[] = {
      {"join", {{"paths", {"/data", "logs", "zelmo.log"}}}, "/data/logs/zelmo.log"},
      {"join", {{"paths", {"/data/", "/logs//", "./x", "../y"}}}, "/data/logs/y"},
      {"join", {{"paths", {"a", "", "b"}}}, "a/b"},
      {"join", {{"paths", {"a", ".."}}}, "."},
      {"join", {{"paths", Json::array()}}, "."},
      {"join", {{"paths", {"/", ".."}}}, "/"},
      {"normalize", {{"path", "/a//b/./c/../d/"}}, "/a/b/d/"},
      {"normalize", {{"path", "../../a/../b"}}, "../../b"},
      {"normalize", {{"path", "/../../etc"}}, "/etc"},
      {"normalize", {{"path", ""}}, "."},
      {"normalize", {{"path", "//"}}, "/"},
      {"resolve", {{"paths", {"/a/b", "c", "/d", "e/../f"}}}, "/d/f"},
      {"resolve", {{"paths", {"/a/b/", "./c/"}}}, "/a/b/c"},
      {"resolve", {{"paths", {"/"}}}, "/"},
      {"dirname", {{"path", "/data/logs/zelmo.log"}}, "/data/logs"},
      {"dirname", {{"path", "/data/logs/"}}, "/data"},
      {"dirname", {{"path", "/data"}}, "/"},
      {"dirname", {{"path", "/"}}, "/"},
      {"dirname", {{"path", "file"}}, "."},
      {"dirname", {{"path", "a/b"}}, "a"},
      {"dirname", {{"path", ""}}, "."},
      {"basename", {{"path", "/data/zelmo.log"}}, "zelmo.log"},
      {"basename", {{"path", "/data/zelmo.log"}, {"ext", ".log"}}, "zelmo"},
      {"basename", {{"path", "/data/zelmo.log"}, {"ext", ".txt"}}, "zelmo.log"},
      {"basename", {{"path", "/data/.log"}, {"ext", ".log"}}, ".log"},
      {"basename", {{"path", "/data/folder/"}}, "folder"},
      {"basename", {{"path", "/"}}, ""},
      {"extname", {{"path", "/data/archive.tar.gz"}}, ".gz"},
      {"extname", {{"path", "/data/.settings.dat"}}, ".dat"},
      {"extname", {{"path", "/data/.hidden"}}, ""},
      {"extname", {{"path", "/data.d/file"}}, ""},
      {"extname", {{"path", "name."}}, "."},
      {"extname", {{"path", ".."}}, ""},
      {"is_absolute", {{"path", "/x"}}, true},
      {"is_absolute", {{"path", "x/y"}}, false},
      {"is_absolute", {{"path", ""}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    EXPECT_EQ(bridge.ok(std::string("plugin:path|") + c.command, c.args), c.answer);
  }

  // Relative paths resolve against the working folder.
  auto cwd = std::filesystem::current_path().string();
  // The expected text is built from the live working folder, so the test does not depend on where
  // it is started.
  EXPECT_EQ(bridge.ok("plugin:path|resolve", {{"paths", {"x", "y"}}}), cwd + "/x/y");
  EXPECT_EQ(bridge.ok("plugin:path|resolve", {{"paths", Json::array()}}), cwd);

  // A string where a list is wanted is refused while the arguments are read, and the message names
  // both the argument and the command.
  EXPECT_EQ(bridge.error("plugin:path|join", {{"paths", "a/b"}}),
            "invalid args `paths` for command `plugin:path|join`: invalid type: string \"a/b\", expected a sequence");
}

// Two names share the data folder, and the logs lie in a subfolder of it. Asking the platform for
// the expected values lets the test pass under any home folder.
TEST_F(PathPluginTest, NamedFolders) {
  auto data = platform::app_data_folder();
  auto home = platform::home_folder();
  ASSERT_TRUE(data && home);
  struct Case {
    const char* directory;
    std::string folder;
  };
  const Case cases[] = {
      {"AppData", data->string()},
      {"AppLocalData", data->string()},
      {"AppLog", (*data / "logs").string()},
      {"AppCache", platform::app_cache_folder()->string()},
      {"AppConfig", platform::app_config_folder()->string()},
      {"Home", home->string()},
      {"Temp", platform::temp_folder().string()},
      {"Download", platform::user_folder("DOWNLOAD", "Downloads")->string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    EXPECT_EQ(bridge.ok("plugin:path|resolve_directory", {{"directory", c.directory}}), c.folder);
  }
  // Pins the folder's own name, which the comparisons above cannot do because both sides would
  // change together; a new name would leave existing data behind.
  EXPECT_TRUE(data->string().ends_with("/com.vantrel.player"));
  EXPECT_EQ(bridge.error("plugin:path|resolve_directory", {{"directory", "Desktop"}}), "unknown directory: Desktop");
}

TEST(UserDirs, ReadsTheEntryForAKey) {
  // Deliberately uneven: the videos line has leading blanks and a carriage return at its end, and
  // must still be read.
  const char* file =
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Telechargements\"\n"
      "  XDG_VIDEOS_DIR=\"/media/films\"\r\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/\"\n"
      "XDG_MUSIC_DIR=$HOME/Music\n"
      "#XDG_TEMPLATES_DIR=\"/x\"\n"
      "XDG_PUBLICSHARE_DIR=\"relative/path\"\n";
  // Passed in, so $HOME becomes this folder whatever the environment says: the download entry
  // gives /home/viewer/Telechargements.
  std::filesystem::path home = "/home/viewer";
  struct Case {
    const char* key;
    std::optional<std::filesystem::path> folder;
  };
  // A bare "$HOME/" means the home folder itself, without the slash. The key has to match in full,
  // so "DOWN" does not find the DOWNLOAD line.
  const Case cases[] = {
      {"DOWNLOAD", home / "Telechargements"},
      {"VIDEOS", "/media/films"},
      {"DOCUMENTS", home},
      {"MUSIC", std::nullopt},        // unquoted: not the file's format
      {"TEMPLATES", std::nullopt},    // commented out
      {"PUBLICSHARE", std::nullopt},  // relative paths are not allowed
      {"PICTURES", std::nullopt},
      {"DOWN", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(platform::user_dirs_entry(file, c.key, home), c.folder);
  }
}

}  // namespace
}  // namespace zelmo::webview::plugins
