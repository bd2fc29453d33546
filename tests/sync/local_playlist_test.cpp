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
  // The page's read, held to a scope that holds the folder, and the sync's.
  platform::FsScope scope([&] { return std::vector<std::filesystem::path>{folder.path()}; });
  using Reader = std::function<std::expected<std::string, std::string>(std::string_view)>;
  const std::pair<const char*, Reader> readers[] = {
      {"page", [&](std::string_view path) { return read_local_playlist_file_body(path, scope); }},
      {"sync", [](std::string_view path) { return read_local_playlist_file_body(path); }},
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

}  // namespace
}  // namespace zelmo::sync
