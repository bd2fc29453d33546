// Reading a local playlist file: its checks, texts and decoding.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "support/temp_folder.hpp"
#include "sync/local_playlist.hpp"

namespace zelmo::sync {
namespace {

TEST(LocalPlaylistFile, AnswersByTheRules) {
  zelmo::testing::TempFolder folder;
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder.path() / name, std::ios::binary) << bytes;
    return (folder.path() / name).string();
  };
  const std::string bom = write("bom.m3u", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:-1,A\xEF\xBB\xBF\n");
  const std::string latin = write("latin.m3u", "#EXTM3U\n#EXTINF:-1,Caf\xE9 Cr\xE8me\n");
  const std::string utf8 = write("utf8.m3u", "#EXTM3U\n#EXTINF:-1,\xC3\x9Cnl\xC3\xBCt\n#EXTINF:-1,Caf\xC3\n");
  const std::string exact = write("exact.m3u", std::string(kMaxLocalPlaylistBytes, 'a'));
  const std::string over = write("over.m3u", std::string(kMaxLocalPlaylistBytes + 1, 'a'));
  std::filesystem::create_directory(folder.path() / "dir");

  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> text;
    std::string error_prefix;
  };
  const Case cases[] = {
      {"blank path", " \t\xE3\x80\x80 ", {}, "No playlist file path given"},
      {"a folder", (folder.path() / "dir").string(), {}, "The playlist path is not a file"},
      {"too large", over, {}, "The playlist file is larger than 64 MB"},
      {"missing", (folder.path() / "none.m3u").string(), {}, "Cannot open the playlist file: "},
      {"a mark at the start only", "  " + bom + "\n", "#EXTM3U\n#EXTINF:-1,A\xEF\xBB\xBF\n", ""},
      // Not UTF-8: read as windows-1252, the playlist rule.
      {"Latin-1 text", latin, "#EXTM3U\n#EXTINF:-1,Caf\xC3\xA9 Cr\xC3\xA8me\n", ""},
      {"UTF-8 with a damaged name", utf8, "#EXTM3U\n#EXTINF:-1,\xC3\x9Cnl\xC3\xBCt\n#EXTINF:-1,Caf\xEF\xBF\xBD\n", ""},
  };
  // The page's read, held to a scope that holds the folder, and the sync's,
  // of a folder the user picked.
  platform::FsScope scope([&] { return std::vector<std::filesystem::path>{folder.path()}; });
  platform::FsScope picked([] { return std::vector<std::filesystem::path>{}; });
  picked.add_picked_path(folder.path());
  using Reader = std::function<std::expected<std::string, std::string>(std::string_view)>;
  const std::pair<const char*, Reader> readers[] = {
      {"page", [&](std::string_view path) { return read_local_playlist_file_body(path, scope); }},
      {"sync", [&](std::string_view path) { return read_picked_playlist_file(path, picked, {}); }},
  };
  for (const auto& [reader_name, read_body] : readers) {
    SCOPED_TRACE(reader_name);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      auto read = read_body(c.path);
      if (c.text) {
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, *c.text);
      } else {
        ASSERT_FALSE(read.has_value());
        EXPECT_TRUE(read.error().starts_with(c.error_prefix)) << read.error();
        if (c.error_prefix.ends_with(": ")) EXPECT_GT(read.error().size(), c.error_prefix.size());
        else EXPECT_EQ(read.error(), c.error_prefix);
      }
    }
    auto whole = read_body(exact);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), kMaxLocalPlaylistBytes);
  }
}

// The page reaches only files of its scope, by whatever path it names.
TEST(LocalPlaylistFile, ThePageReadsOnlyFilesOfItsScope) {
  zelmo::testing::TempFolder folder;
  auto data = folder.path() / "data";
  auto outside = folder.path() / "outside";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(outside);
  std::ofstream(data / "list.m3u") << "#EXTM3U\n";
  std::ofstream(outside / "picked.m3u") << "#EXTM3U\npicked\n";
  std::ofstream(outside / "other.m3u") << "#EXTM3U\nother\n";
  std::filesystem::create_symlink(outside / "other.m3u", data / "out-link.m3u");
  platform::FsScope scope([&] { return std::vector<std::filesystem::path>{data}; });
  scope.add_picked_path(outside / "picked.m3u");
  // Picked or not, the kernel's and the devices' files stay out.
  scope.add_picked_path("/proc/self/environ");
  scope.add_picked_path("/dev/zero");

  struct Case {
    std::string path;
    std::optional<std::string> text;  // else refused as a forbidden path
  };
  const Case cases[] = {
      {(data / "list.m3u").string(), "#EXTM3U\n"},
      {(outside / "picked.m3u").string(), "#EXTM3U\npicked\n"},
      {(outside / "other.m3u").string(), {}},
      {(data / "out-link.m3u").string(), {}},
      {(data / ".." / "outside" / "other.m3u").string(), {}},
      {"/proc/self/environ", {}},
      {"/sys/kernel/hostname", {}},
      {"/dev/zero", {}},
      {"relative.m3u", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto read = read_local_playlist_file_body("  " + c.path + "\n", scope);
    if (c.text) {
      ASSERT_TRUE(read.has_value()) << read.error();
      EXPECT_EQ(*read, *c.text);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error(), "forbidden path: " + c.path);
    }
  }
}

// The sync reads a local playlist only when the user picked it in the
// desktop's dialog: in this run, or in an earlier one, as the desktop's
// record keeps it. The page names paths; it picks none.
TEST(LocalPlaylistFile, TheSyncReadsOnlyFilesTheUserPicked) {
  zelmo::testing::TempFolder folder;
  const auto data = folder.path() / "data";    // the application's folder, which the page writes
  const auto home = folder.path() / "home";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(home / "lists");
  std::ofstream(home / "lists" / "picked.m3u") << "#EXTM3U\npicked\n";
  std::ofstream(home / "notes.m3u") << "#EXTM3U\nnotes\n";
  std::ofstream(data / "written.m3u") << "#EXTM3U\nwritten by the page\n";
  std::filesystem::create_symlink(home / "notes.m3u", data / "link.m3u");
  std::filesystem::create_symlink(home / "lists" / "picked.m3u", data / "to-picked.m3u");
  const auto record = data / "picked_playlists.list";
  const auto picked = (home / "lists" / "picked.m3u").string();

  // A run whose only pick is the playlist, and later runs that picked nothing.
  auto run = [&] { return platform::FsScope([&] { return std::vector<std::filesystem::path>{data}; }); };
  auto first = run();
  first.add_picked_path(picked);
  auto read = read_picked_playlist_file(picked, first, record);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, "#EXTM3U\npicked\n");
  EXPECT_EQ(recorded_playlists(record), std::vector<std::string>{std::filesystem::canonical(picked).string()});
  EXPECT_EQ(std::filesystem::status(record).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> text;  // else refused: the user never picked it
  };
  const Case cases[] = {
      {"the file picked before", "  " + picked + "\n", "#EXTM3U\npicked\n"},
      {"the same file by a link", (data / "to-picked.m3u").string(), "#EXTM3U\npicked\n"},
      {"another file of the user", (home / "notes.m3u").string(), {}},
      {"a home-relative path", "~/notes.m3u", {}},
      {"a relative path", "notes.m3u", {}},
      {"a file address", "file://" + (home / "notes.m3u").string(), {}},
      {"a way up from the picked folder", (home / "lists" / ".." / "notes.m3u").string(), {}},
      {"a way up back to the picked file", (home / "lists" / ".." / "lists" / "picked.m3u").string(), {}},
      {"a link the page made to another file", (data / "link.m3u").string(), {}},
      {"a file the page wrote in its folder", (data / "written.m3u").string(), {}},
      {"a missing file", (home / "none.m3u").string(), {}},
      {"the kernel's files", "/proc/self/environ", {}},
  };
  auto later = run();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = read_picked_playlist_file(c.path, later, record);
    if (c.text) {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ(*answer, *c.text);
    } else {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(),
                std::string(kPickPlaylistAgain) + ": only a file chosen in the file dialog is read (" + c.path + ")");
    }
  }
  // Without the record (a file added before the desktop kept one) the file
  // is asked for again, and a file swapped for a link since is not followed.
  EXPECT_FALSE(read_picked_playlist_file(picked, later, {}).has_value());
  std::filesystem::remove(picked);
  std::filesystem::create_symlink(home / "notes.m3u", picked);
  auto swapped = read_picked_playlist_file(picked, later, record);
  ASSERT_FALSE(swapped.has_value());
  EXPECT_TRUE(swapped.error().starts_with(kPickPlaylistAgain)) << swapped.error();
}

}  // namespace
}  // namespace zelmo::sync
