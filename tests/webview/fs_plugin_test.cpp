// The file-system plugin and its scope, on real files in a scratch folder.

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/folders.hpp"
#include "platform/fs_scope.hpp"
#include "support/scoped_environment.hpp"
#include "sync/local_playlist.hpp"
#include "webview/plugins/fs_plugin.hpp"
#include "webview/plugin_harness.hpp"

namespace zelmo::webview::plugins {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The temporary stream closes at the end of the statement, so the text is on disk when this
// returns. Old content is replaced. The parent folder must already exist, as a failed open is not
// reported here.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Sets up three sibling folders in a scratch folder. The scope admits data and cache but not
// outside, and it holds back one key file inside data, so a test can try a path on either side of
// the border with real files.
class FsPluginTest : public ::testing::Test {
 protected:
  // The scope gets functions instead of fixed lists; they read the folder members through this.
  // Those members are declared before scope and so are ready by the time it is built.
  FsPluginTest()
      : scope([this] { return std::vector<fs::path>{data, cache}; },
              [this] { return std::vector<fs::path>{data / ".settings.key"}; }) {
    fs::create_directories(data);
    fs::create_directories(cache);
    fs::create_directories(outside);
    write(outside / "secret", "top");
    // Uses the fixture's own scope, so a path picked in one test does not widen the scope of
    // another.
    register_fs_plugin(bridge.plugins(), scope);
  }

  std::string p(const fs::path& path) const { return path.string(); }

  // The order of these members matters. The folder paths are derived from scratch and the scope
  // reads them, so they come first; bridge comes last and is destroyed first, while the scope its
  // commands use is still there.
  zelmo::testing::TempFolder scratch;
  fs::path data = scratch.path() / "data";
  fs::path cache = scratch.path() / "cache";
  fs::path outside = scratch.path() / "outside";
  platform::FsScope scope;
  plugin_testing::PluginHarness bridge;
};

TEST_F(FsPluginTest, RefusesPathsOutsideTheScope) {
  fs::create_directory_symlink(outside, data / "linked");
  // The target does not exist, so a write that followed this link would create a file outside.
  // That is why its absence is checked after the loop.
  fs::create_symlink(outside / "not-yet", data / "dangling");
  fs::create_symlink(outside / "secret", cache / "secret-link");

  // Covers direct paths, links to a folder and to a file, a climb with "..", a relative path, an
  // empty one, and the parent of the admitted folders, which is not admitted just because they are
  // inside it.
  const std::string refused[] = {
      "/etc/passwd",
      p(outside / "secret"),
      p(data / "linked" / "secret"),
      p(data / "linked"),
      p(data / "dangling"),
      p(cache / "secret-link"),
      p(data / ".." / "outside" / "secret"),
      "data/file",
      "",
      p(scratch.path()),
  };
  for (const auto& path : refused) {
    SCOPED_TRACE(path);
    // The message repeats the path as the caller gave it, not what it resolves to, even for the
    // empty path.
    EXPECT_EQ(bridge.error("plugin:fs|read_text_file", {{"path", path}}), "forbidden path: " + path);
    EXPECT_EQ(bridge.error("plugin:fs|write_text_file", {{"path", path}, {"data", "x"}}), "forbidden path: " + path);
    EXPECT_EQ(bridge.error("plugin:fs|exists", {{"path", path}}), "forbidden path: " + path);
  }
  // Nothing was written through the dangling link, and the target is untouched.
  EXPECT_FALSE(fs::exists(outside / "not-yet"));
  // Both ends are checked. The source data/a was never created, yet the error names the
  // destination, so the scope is asked before the copy notices a missing source.
  EXPECT_EQ(bridge.error("plugin:fs|copy_file", {{"fromPath", p(data / "a")}, {"toPath", "/etc/x"}}),
            "forbidden path: /etc/x");
  // A destination inside the scope does not make up for a source outside it.
  EXPECT_EQ(bridge.error("plugin:fs|rename", {{"oldPath", p(outside / "secret")}, {"newPath", p(data / "s")}}),
            "forbidden path: " + p(outside / "secret"));
  EXPECT_TRUE(fs::exists(outside / "secret"));
  EXPECT_EQ(bridge.error("plugin:fs|remove", {{"path", p(outside)}, {"recursive", true}}), "forbidden path: " + p(outside));
}

TEST_F(FsPluginTest, ALinkThatResolvesInsideIsAdmitted) {
  // What counts is where a path leads, not how it is spelt.
  fs::create_directory_symlink(data, outside / "back-in");
  write(data / "note", "hi");
  // The path starts under outside but leads through the link into data, so it is read.
  EXPECT_EQ(bridge.ok("plugin:fs|read_text_file", {{"path", p(outside / "back-in" / "note")}}), "hi");
  fs::create_symlink(data / "note", cache / "note-link");
  EXPECT_EQ(bridge.ok("plugin:fs|read_text_file", {{"path", p(cache / "note-link")}}), "hi");
}

TEST_F(FsPluginTest, ReadsAndWritesTextAndBytes) {
  auto file = p(data / "notes.txt");
  // For a path inside the scope, a missing file is the plain answer false; only a path outside
  // turns exists into an error.
  EXPECT_EQ(bridge.ok("plugin:fs|exists", {{"path", file}}), false);
  bridge.ok("plugin:fs|write_text_file", {{"path", file}, {"data", "first line\n"}});
  // With append the text goes after the first line. The later write without it replaces both
  // lines.
  bridge.ok("plugin:fs|write_text_file", {{"path", file}, {"data", "second ✓\n"}, {"append", true}});
  EXPECT_EQ(bridge.ok("plugin:fs|read_text_file", {{"path", file}}), "first line\nsecond ✓\n");
  bridge.ok("plugin:fs|write_text_file", {{"path", file}, {"data", "replaced"}});
  EXPECT_EQ(bridge.ok("plugin:fs|read_text_file", {{"path", file}}), "replaced");
  EXPECT_EQ(bridge.ok("plugin:fs|exists", {{"path", file}}), true);

  // Every byte value once, including null and sequences that are not valid UTF-8, which a text
  // command could not be relied on to carry.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  auto blob = p(cache / "blob.bin");
  // 0x00..0xff in base64
  const std::string encoded =
      "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9Q"
      "UVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6Ch"
      "oqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy"
      "8/T19vf4+fr7/P3+/w==";
  bridge.ok("plugin:fs|write_file", {{"path", blob}, {"data", encoded}});
  // Looks at the disk directly, so that a mistake made alike in encoding and decoding cannot
  // cancel itself out.
  EXPECT_EQ(zelmo::testing::read_text(blob), bytes);
  EXPECT_EQ(bridge.ok("plugin:fs|read_file", {{"path", blob}}), encoded);
  // The appended data is one byte long, so the size becomes 256 + 1 = 257.
  bridge.ok("plugin:fs|write_file", {{"path", blob}, {"data", "/w=="}, {"append", true}});
  EXPECT_EQ(fs::file_size(blob), 257u);
  EXPECT_EQ(bridge.error("plugin:fs|write_file", {{"path", blob}, {"data", "not base64!"}}), "data is not valid base64");
  // Asks only for some error text, without fixing its wording.
  EXPECT_NE(bridge.error("plugin:fs|read_file", {{"path", p(data / "missing")}}), "");
}

TEST_F(FsPluginTest, WritesPrivateFilesOnlyWithTheOwnerOnlyMode) {
  // The mask drops the file type and keeps the nine permission bits. If stat fails, the zeroed
  // struct gives 0, which does not match the expected 0600.
  auto mode_of = [](const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
  };
  auto fresh = data / "backup.json";
  // JSON has no octal numbers, so the command receives 0600 as decimal 384.
  bridge.ok("plugin:fs|write_file", {{"path", p(fresh)}, {"data", "e30="}, {"mode", 0600}});
  EXPECT_EQ(mode_of(fresh), 0600u);
  EXPECT_EQ(zelmo::testing::read_text(fresh), "{}");

  // A file that was there with a wider mode is narrowed too.
  auto existing = data / "old.json";
  write(existing, "old");
  // These bits make 0644, so the write has to take away the read right of group and others.
  fs::permissions(existing, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
  bridge.ok("plugin:fs|write_file", {{"path", p(existing)}, {"data", "e30="}, {"mode", 0600}});
  EXPECT_EQ(mode_of(existing), 0600u);

  // Wider modes are refused, and so is 0, which must not be taken for a mode that was left out.
  // The file name shows the decimal value: 0644 gives refused-420.
  for (int refused : {0644, 0666, 0700, 0}) {
    auto path = data / ("refused-" + std::to_string(refused));
    EXPECT_EQ(bridge.error("plugin:fs|write_file", {{"path", p(path)}, {"data", "e30="}, {"mode", refused}}),
              "mode must be 0600");
    // The mode is judged before anything is created, so a refused write leaves no empty file.
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(FsPluginTest, FoldersAndFileFacts) {
  auto nested = data / "a" / "b";
  // Without recursive the parent must exist, and data/a does not yet. With recursive the parents
  // are made and a folder that is already there is fine, so the same call works twice. Without it,
  // an existing folder is an error again.
  EXPECT_NE(bridge.error("plugin:fs|mkdir", {{"path", p(nested)}}), "");
  bridge.ok("plugin:fs|mkdir", {{"path", p(nested)}, {"recursive", true}});
  bridge.ok("plugin:fs|mkdir", {{"path", p(nested)}, {"recursive", true}});
  EXPECT_NE(bridge.error("plugin:fs|mkdir", {{"path", p(nested)}}), "");
  write(data / "a" / "f.txt", "12345");
  fs::create_symlink(data / "a" / "f.txt", data / "a" / "link");

  // JSON arrays compare in order, so the listing must come sorted by name. An entry is described
  // by itself: the link is neither file nor folder here, although it points to a file.
  EXPECT_EQ(bridge.ok("plugin:fs|read_dir", {{"path", p(data / "a")}}), Json::parse(R"([
      {"name":"b","isFile":false,"isDirectory":true,"isSymlink":false},
      {"name":"f.txt","isFile":true,"isDirectory":false,"isSymlink":false},
      {"name":"link","isFile":false,"isDirectory":false,"isSymlink":true}])"));

  // stat follows the link, so size and type are those of f.txt with its five characters; lstat
  // below describes the link itself.
  auto stat = bridge.ok("plugin:fs|stat", {{"path", p(data / "a" / "link")}});
  EXPECT_EQ(stat["size"], 5);
  EXPECT_EQ(stat["isFile"], true);
  EXPECT_EQ(stat["isSymlink"], false);
  // The file clock may count from another epoch than the system clock, so the time is converted
  // before it is cut down to the whole milliseconds that mtime holds.
  auto modified = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::file_clock::to_sys(fs::last_write_time(data / "a" / "f.txt")).time_since_epoch());
  EXPECT_EQ(stat["mtime"], modified.count());
  auto lstat = bridge.ok("plugin:fs|lstat", {{"path", p(data / "a" / "link")}});
  EXPECT_EQ(lstat["isSymlink"], true);
  EXPECT_EQ(lstat["isFile"], false);
  EXPECT_EQ(bridge.ok("plugin:fs|stat", {{"path", p(data / "a")}})["isDirectory"], true);

  // The copy and the rename each cross between data and cache: both are in the scope, so they work
  // as one area.
  bridge.ok("plugin:fs|copy_file", {{"fromPath", p(data / "a" / "f.txt")}, {"toPath", p(cache / "copy.txt")}});
  bridge.ok("plugin:fs|rename", {{"oldPath", p(cache / "copy.txt")}, {"newPath", p(data / "moved.txt")}});
  EXPECT_FALSE(fs::exists(cache / "copy.txt"));
  EXPECT_EQ(bridge.ok("plugin:fs|read_text_file", {{"path", p(data / "moved.txt")}}), "12345");

  // Removing the link leaves its target.
  bridge.ok("plugin:fs|remove", {{"path", p(data / "a" / "link")}});
  EXPECT_TRUE(fs::exists(data / "a" / "f.txt"));
  // Removing a folder that still has entries needs recursive, and a missing path is an error, not
  // a silent success.
  EXPECT_NE(bridge.error("plugin:fs|remove", {{"path", p(data / "a")}}), "");
  EXPECT_NE(bridge.error("plugin:fs|remove", {{"path", p(data / "missing")}}), "");
  bridge.ok("plugin:fs|remove", {{"path", p(data / "a")}, {"recursive", true}});
  EXPECT_FALSE(fs::exists(data / "a"));
  EXPECT_TRUE(fs::exists(data));
}

TEST_F(FsPluginTest, AnApplicationFolderIsMadeWhenAFolderIsMadeInIt) {
  // The scope still admits paths below an admitted folder that is gone, and a recursive mkdir
  // brings the folder back along with its children.
  fs::remove_all(cache);
  bridge.ok("plugin:fs|mkdir", {{"path", p(cache / "logos" / "small")}, {"recursive", true}});
  EXPECT_TRUE(fs::is_directory(cache / "logos" / "small"));
}

TEST_F(FsPluginTest, PickedPathsJoinTheScope) {
  write(outside / "other", "no");
  fs::create_directories(outside / "folder" / "sub");
  write(outside / "folder" / "sub" / "in", "yes");

  // Picking a file admits that file, while picking a folder admits what lies below it at any
  // depth, as the read of sub/in shows.
  scope.add_picked_path(outside / "secret");
  scope.add_picked_path(outside / "folder");
  EXPECT_EQ(bridge.ok("plugin:fs|read_text_file", {{"path", p(outside / "secret")}}), "top");
  EXPECT_EQ(bridge.ok("plugin:fs|read_text_file", {{"path", p(outside / "folder" / "sub" / "in")}}), "yes");
  EXPECT_EQ(bridge.error("plugin:fs|read_text_file", {{"path", p(outside / "other")}}),
            "forbidden path: " + p(outside / "other"));
  // A picked file admits only itself, not names that merely start like it.
  EXPECT_EQ(bridge.error("plugin:fs|exists", {{"path", p(outside / "secret") + "2"}}),
            "forbidden path: " + p(outside / "secret") + "2");
  // The same for a folder: a plain comparison of leading text would let "folderx" pass as part of
  // "folder".
  EXPECT_EQ(bridge.error("plugin:fs|exists", {{"path", p(outside / "folder") + "x"}}),
            "forbidden path: " + p(outside / "folder") + "x");
}

// Reads of `path` while `flip` runs on another thread, by what they got.
struct ReadCounts {
  // Counts every successful read whose text is not "out", so the files set up by a test should
  // hold either "in" or "out".
  int inside = 0;
  int outside = 0;
  // Counts every error of whatever kind, not just a refusal by the scope.
  int refused = 0;
};

// Runs flip in a tight loop on a second thread during 3000 reads. Only that thread calls flip, so
// state captured by it needs no lock as long as the caller leaves it alone until this returns.
template <class Flip>
ReadCounts read_while_flipping(plugin_testing::PluginHarness& bridge, const fs::path& path, Flip flip) {
  std::atomic<bool> done{false};
  std::thread flipper([&] {
    while (!done.load()) flip();
  });
  ReadCounts counts;
  for (int i = 0; i < 3000; ++i) {
    // Uses call, not ok or error, because either outcome is legitimate for a single read.
    auto read = bridge.call("plugin:fs|read_text_file", {{"path", path.string()}});
    if (!read) ++counts.refused;
    else if (Json(*read) == "out") ++counts.outside;
    else ++counts.inside;
  }
  // Has to come before the join, since the thread loops until it sees the flag.
  done = true;
  flipper.join();
  return counts;
}

// A check of the path followed by a separate open could be fooled when the link changes in
// between. The test keeps changing it and demands that no read ever returns the outside text.
TEST_F(FsPluginTest, ALinkFlippedWhileReadingNeverLeadsOut) {
  write(data / "inside", "in");
  write(outside / "flip-target", "out");
  fs::create_symlink(data / "inside", data / "flip");
  // The link starts out pointing inside, so the first flip turns it outward.
  bool out = true;
  auto counts = read_while_flipping(bridge, data / "flip", [&] {
    // Errors go into ec because an exception leaving the thread would end the program.
    std::error_code ec;
    // The new link is made under a spare name and renamed over the old one. The rename replaces it
    // in one step, so the path never goes missing between flips.
    fs::create_symlink(out ? outside / "flip-target" : data / "inside", data / "flip.next", ec);
    fs::rename(data / "flip.next", data / "flip", ec);
    out = !out;
  });
  EXPECT_EQ(counts.outside, 0);
  // Both ways must have been seen at least once; otherwise zero outside reads could just mean that
  // the threads never overlapped.
  EXPECT_GT(counts.inside, 0);
  EXPECT_GT(counts.refused, 0);
}

// Here the last part of the path stays an ordinary file and its parent changes, so looking only at
// the final name for a link would not be enough.
TEST_F(FsPluginTest, AFolderSwappedForALinkWhileReadingNeverLeadsOut) {
  fs::create_directories(data / "box");
  write(data / "box" / "file", "in");
  fs::create_directories(outside / "box");
  write(outside / "box" / "file", "out");
  // After one exchange data/box is the link and data/box-swap the real folder; the next exchange
  // puts them back.
  fs::create_directory_symlink(outside / "box", data / "box-swap");
  // One atomic step: the folder and the link change places.
  auto counts = read_while_flipping(bridge, data / "box" / "file", [&] {
    ::renameat2(AT_FDCWD, (data / "box").c_str(), AT_FDCWD, (data / "box-swap").c_str(), RENAME_EXCHANGE);
  });
  EXPECT_EQ(counts.outside, 0);
  EXPECT_GT(counts.inside, 0);
}

// The key file lies inside data, which is admitted, so the scope's second function has to exclude
// it by name.
TEST_F(FsPluginTest, TheSettingsKeyFileIsOutOfReach) {
  auto key = data / ".settings.key";
  write(key, "key");
  write(data / "other", "x");
  const std::string forbidden = "forbidden path: " + p(key);
  // read_dir and mkdir make no sense on a file, yet they too answer with the scope's message: the
  // check comes before any look at what the path is.
  for (const char* command : {"plugin:fs|read_text_file", "plugin:fs|read_file", "plugin:fs|exists", "plugin:fs|stat",
                              "plugin:fs|lstat", "plugin:fs|remove", "plugin:fs|read_dir", "plugin:fs|mkdir"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(bridge.error(command, {{"path", p(key)}}), forbidden);
  }
  EXPECT_EQ(bridge.error("plugin:fs|write_text_file", {{"path", p(key)}, {"data", "x"}}), forbidden);
  EXPECT_EQ(bridge.error("plugin:fs|write_file", {{"path", p(key)}, {"data", "eA=="}}), forbidden);
  EXPECT_EQ(bridge.error("plugin:fs|rename", {{"oldPath", p(key)}, {"newPath", p(data / "moved")}}), forbidden);
  // Renaming or copying onto the key would replace it, so it is refused as a destination as well
  // as a source.
  EXPECT_EQ(bridge.error("plugin:fs|rename", {{"oldPath", p(data / "other")}, {"newPath", p(key)}}), forbidden);
  EXPECT_EQ(bridge.error("plugin:fs|copy_file", {{"fromPath", p(key)}, {"toPath", p(data / "copy")}}), forbidden);
  EXPECT_EQ(bridge.error("plugin:fs|copy_file", {{"fromPath", p(data / "other")}, {"toPath", p(key)}}), forbidden);
  // The listing leaves the key out altogether. It also shows that the refused calls above neither
  // moved "other" nor created anything beside it.
  EXPECT_EQ(bridge.ok("plugin:fs|read_dir", {{"path", p(data)}}),
            Json::parse(R"([{"name":"other","isFile":true,"isDirectory":false,"isSymlink":false}])"));

  // Not even with the whole folder around it picked.
  scope.add_picked_path(scratch.path());
  // The data folder itself may not be removed or moved, because the key inside would go with it.
  EXPECT_EQ(bridge.error("plugin:fs|remove", {{"path", p(data)}, {"recursive", true}}), "forbidden path: " + p(data));
  EXPECT_EQ(bridge.error("plugin:fs|rename", {{"oldPath", p(data)}, {"newPath", p(scratch.path() / "moved")}}),
            "forbidden path: " + p(data));
  EXPECT_EQ(zelmo::testing::read_text(key), "key");
  EXPECT_FALSE(fs::exists(data / "copy"));
}

TEST(AppFsScope, HoldsTheApplicationFolders) {
  auto data = platform::app_data_folder();
  ASSERT_TRUE(data.has_value());
  auto& scope = platform::app_fs_scope();
  EXPECT_TRUE(scope.check((*data / "fonts" / "custom-font").string()).has_value());
  EXPECT_TRUE(scope.check((*data / "logs" / "zelmo.log").string()).has_value());
  EXPECT_TRUE(scope.check((*platform::app_cache_folder() / "logos" / "x.png").string()).has_value());
  EXPECT_EQ(scope.check("/etc/passwd").error(), "forbidden path: /etc/passwd");
  // A sibling of the application's folder stays outside: sharing the parent is not enough.
  EXPECT_EQ(scope.check((data->parent_path() / "other-app" / "x").string()).error(),
            "forbidden path: " + (data->parent_path() / "other-app" / "x").string());
  EXPECT_EQ(scope.check((*data / ".settings.key").string()).error(),
            "forbidden path: " + (*data / ".settings.key").string());
}

// What the desktop keeps in its own folders (programs it runs, databases,
// keys, the lock, web storage) is refused to every command of the plugin and
// to the playlist read, by its own name, through a link and through a hard
// link; the page's own files beside them still work.
TEST(AppFsScope, DesktopOwnedEntriesAreOutOfReach) {
  zelmo::testing::TempFolder home;
  // These variables have to be set before the folders are asked for, so that data and cache fall
  // inside the temporary home and not in the user's real folders.
  zelmo::testing::ScopedEnvironment environment{{"XDG_DATA_HOME", (home.path() / "share").string()},
                                                {"XDG_CACHE_HOME", (home.path() / "cache").string()}};
  const fs::path data = *platform::app_data_folder();
  const fs::path cache = *platform::app_cache_folder();
  // Besides fixed names the list has variations on them, such as zelmo.db-wal and
  // epg_cache_link1.db.partial, and files deeper inside bin, logo_cache and webview, so a list of
  // exact names alone would not cover it.
  const std::vector<fs::path> desktop_files = {
      data / "bin" / "yt-dlp",
      data / "bin" / "yt-dlp.sha256",
      data / "logo_cache" / "logo_cache.db",
      data / "logo_cache" / "0123456789abcdef.png",
      data / "zelmo.db",
      data / "zelmo.db-wal",
      data / "epg_cache_link1.db",
      data / "epg_cache_link1.db.partial",
      data / ".settings.key",
      data / ".settings.dat",
      data / ".settings.dat.unreadable-20261228T030000Z",
      data / ".settings.dat.unopened-20261228T030000Z",
      data / "zelmo.db.unreadable-20261228T030000Z",
      data / ".settings.keyhome",
      data / ".instance.lock",
      data / "remote_pairing_token.txt",
      data / "current_icon.png",
      data / "downloaded_files.list",
      data / "webview" / "localstorage" / "zelmo_localhost_0.localstorage",
      cache / "webview" / "cache-entry",
  };
  for (const auto& file : desktop_files) {
    fs::create_directories(file.parent_path());
    write(file, "desktop");
  }
  write(data / "notes.txt", "page");
  fs::create_directory_symlink(data / "bin", data / "programs-link");
  // A hard link has no target to resolve: library-copy is the same file as zelmo.db under a
  // harmless name, so neither the name nor the resolved path gives it away.
  fs::create_hard_link(data / "zelmo.db", data / "library-copy");
  plugin_testing::PluginHarness bridge;
  // No scope is passed, unlike in the fixture above; the expected refusals are those of the
  // application's folders.
  register_fs_plugin(bridge.plugins());
  auto p = [](const fs::path& path) { return path.string(); };

  // Adds the folders themselves, the ways in through both links, and names that do not exist yet,
  // such as bin/new-program, since creating such a file must be refused too.
  std::vector<fs::path> refused = desktop_files;
  for (const fs::path& more : {data / "bin", data / "bin" / "new-program", data / "logo_cache", data / "webview",
                               cache / "webview", data / "programs-link" / "yt-dlp", data / "library-copy",
                               data / "epg_cache_new.db"})
    refused.push_back(more);
  const std::string page_file = (data / "notes.txt").string();
  for (const auto& path : refused) {
    SCOPED_TRACE(path.string());
    const std::string text = path.string();
    const std::string forbidden = "forbidden path: " + text;
    for (const char* command : {"plugin:fs|read_text_file", "plugin:fs|read_file", "plugin:fs|exists",
                                "plugin:fs|stat", "plugin:fs|read_dir", "plugin:fs|remove"})
      EXPECT_EQ(bridge.error(command, {{"path", text}}), forbidden) << command;
    // A recursive mkdir on an existing folder normally succeeds, so for bin or webview this error
    // can only come from the scope.
    EXPECT_EQ(bridge.error("plugin:fs|mkdir", {{"path", text}, {"recursive", true}}), forbidden);
    EXPECT_EQ(bridge.error("plugin:fs|write_text_file", {{"path", text}, {"data", "#!/bin/sh\n"}}), forbidden);
    EXPECT_EQ(bridge.error("plugin:fs|write_file", {{"path", text}, {"data", "eA=="}}), forbidden);
    // The page's own file is a permitted source, so the refusal is due to the destination. The
    // file must survive all these attempts, as it is read again further down.
    EXPECT_EQ(bridge.error("plugin:fs|rename", {{"oldPath", page_file}, {"newPath", text}}), forbidden);
    EXPECT_EQ(bridge.error("plugin:fs|rename", {{"oldPath", text}, {"newPath", p(data / "moved")}}), forbidden);
    EXPECT_EQ(bridge.error("plugin:fs|copy_file", {{"fromPath", page_file}, {"toPath", text}}), forbidden);
    EXPECT_EQ(bridge.error("plugin:fs|copy_file", {{"fromPath", text}, {"toPath", p(data / "copy")}}), forbidden);
    // The playlist reader is given the scope directly and bypasses the plugin, but has to refuse
    // with the same words.
    EXPECT_EQ(sync::read_local_playlist_file_body(text, platform::app_fs_scope()).error(), forbidden);
  }
  // An error message alone does not prove that nothing happened, so the contents are compared
  // after all attempts.
  for (const auto& file : desktop_files) EXPECT_EQ(zelmo::testing::read_text(file), "desktop") << file;
  EXPECT_FALSE(fs::exists(data / "bin" / "new-program"));
  EXPECT_FALSE(fs::exists(data / "epg_cache_new.db"));
  EXPECT_FALSE(fs::exists(data / "moved"));
  EXPECT_FALSE(fs::exists(data / "copy"));

  // The page's own files: its font, a file it wrote, names that only look alike.
  ASSERT_TRUE(bridge.ok("plugin:fs|mkdir", {{"path", p(data / "fonts")}, {"recursive", true}}).is_null());
  // Near misses that must stay usable: notes.db.txt has .db only in the middle, binary merely
  // begins like bin, and zelmo.db is allowed inside fonts because it is not at the top of the data
  // folder.
  for (const fs::path& own : {data / "fonts" / "custom-font", data / "notes.db.txt", data / "binary",
                              data / "fonts" / "zelmo.db", cache / "logos" / "x.png"}) {
    SCOPED_TRACE(own.string());
    fs::create_directories(own.parent_path());
    EXPECT_TRUE(bridge.ok("plugin:fs|write_text_file", {{"path", p(own)}, {"data", "mine"}}).is_null());
    EXPECT_EQ(bridge.ok("plugin:fs|read_text_file", {{"path", p(own)}}), "mine");
  }
  EXPECT_EQ(bridge.ok("plugin:fs|read_text_file", {{"path", page_file}}), "page");
  EXPECT_EQ(sync::read_local_playlist_file_body(page_file, platform::app_fs_scope()).value_or(""), "page");
  Json names = Json::array();
  for (const auto& entry : bridge.ok("plugin:fs|read_dir", {{"path", p(data)}})) names.push_back(entry["name"]);
  // The desktop's entries are missing from the listing, and so is the hard link library-copy. The
  // link programs-link is still listed, although reading through it is refused.
  EXPECT_EQ(names, Json::parse(R"(["binary","fonts","notes.db.txt","notes.txt","programs-link"])"));
}

}  // namespace
}  // namespace zelmo::webview::plugins
