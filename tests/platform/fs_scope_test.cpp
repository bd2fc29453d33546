// The file scope's one-step open: what leads out of the allowed folders, by
// whatever route, is refused; what stays inside opens.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs_scope.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::platform {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read right after the call.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Reads from the descriptor's current position until the end or an error. The descriptor stays
// open and remains the caller's to close.
std::string read_all(int fd) {
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// The data folder is allowed, the key file lies inside it but is shut out, and a sibling folder is
// not allowed. Each file has its own text ("in", "out", "key"), so the content read shows which
// one was really opened.
class FsScopeTest : public ::testing::Test {
 protected:
  FsScopeTest()
      : scope([this] { return std::vector<fs::path>{data}; }, [this] { return std::vector<fs::path>{key}; }) {
    fs::create_directories(data / "sub");
    fs::create_directories(outside);
    write(data / "inside", "in");
    write(outside / "secret", "out");
    write(key, "key");
    // Kept open for the whole test so that the /proc/self/fd entry for this number exists and
    // leads to the outside file.
    outside_fd = ::open((outside / "secret").c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~FsScopeTest() override { ::close(outside_fd); }

  // The order of these members matters: they are initialised from top to bottom, so the paths are
  // built from a folder that exists, and the scope, whose callbacks read data and key, comes after
  // both.
  zelmo::testing::TempFolder scratch;
  fs::path data = scratch.path() / "data";
  fs::path outside = scratch.path() / "outside";
  fs::path key = data / ".settings.key";
  FsScope scope;
  int outside_fd = -1;
};

TEST_F(FsScopeTest, NoRouteLeadsOut) {
  fs::create_symlink(outside / "secret", data / "absolute-link");
  fs::create_symlink("../outside/secret", data / "relative-link");
  // This link begins with a folder inside: sub/.. is the data folder again, the next dot-dot is
  // the scratch folder, and from there it reaches the outside file.
  fs::create_symlink("sub/../../outside/secret", data / "dotted-link");
  fs::create_directory_symlink(outside, data / "folder-link");
  fs::create_directory_symlink("/proc/self/root", data / "proc-root");
  // Such an entry leads straight to the open file rather than through a path that could be
  // compared with the allowed folders.
  fs::create_symlink("/proc/self/fd/" + std::to_string(outside_fd), data / "proc-fd");
  fs::create_symlink(key, data / "key-link");
  // A hard link is a second name for the same file, with no link to follow. Its path lies properly
  // inside, so only the identity of the file can give it away.
  fs::create_hard_link(key, data / "sub" / "key-copy");
  fs::create_symlink(data / "inside", data / "sub" / "inner-link");

  struct Case {
    const char* name;
    fs::path path;
    bool admitted;
  };
  // A dot-dot in the requested path is refused even where it would come back to an admitted file,
  // as in sub/../inside. A symbolic link is judged by where it leads: inner-link is absolute, yet
  // it opens because its target lies inside.
  const Case cases[] = {
      {"a file inside", data / "inside", true},
      {"a link that stays inside", data / "sub" / "inner-link", true},
      {"the allowed folder itself", data, true},
      {"dot-dot out", data / ".." / "outside" / "secret", false},
      {"dot-dot that comes back", data / "sub" / ".." / "inside", false},
      {"an absolute link at the end", data / "absolute-link", false},
      {"a relative link at the end", data / "relative-link", false},
      {"a link with dot-dot in it", data / "dotted-link", false},
      {"a folder link in the middle", data / "folder-link" / "secret", false},
      {"/proc/self/root through a link", data / "proc-root" / outside.relative_path() / "secret", false},
      {"an open descriptor's magic link", data / "proc-fd", false},
      {"/proc itself", "/proc/self/environ", false},
      {"a device", "/dev/zero", false},
      {"the key file", key, false},
      {"a link to the key file", data / "key-link", false},
      {"a hard link of the key file", data / "sub" / "key-copy", false},
      {"outside", outside / "secret", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = scope.open(c.path.string(), O_RDONLY);
    EXPECT_EQ(opened.has_value(), c.admitted);
    if (!opened) {
      // A refusal has to be marked forbidden, so that it can be told from an ordinary failure such
      // as a missing file.
      EXPECT_TRUE(opened.error().forbidden);
    } else if (fs::is_regular_file(c.path)) {
      EXPECT_EQ(read_all(opened->get()), "in");
    }
    // The check without opening must agree with the open in every case, or a caller relying on one
    // would be misled about the other.
    EXPECT_EQ(scope.check(c.path.string()).has_value(), c.admitted);
  }
}

TEST_F(FsScopeTest, PickedPathsNeverReachTheSystemFolders) {
  // One pick is a file and the other a folder, and the requests below match them directly or from
  // beneath. The pick itself does not report a refusal; it simply has no effect when the path is
  // opened.
  scope.add_picked_path("/proc/self/environ");
  scope.add_picked_path("/dev");
  EXPECT_TRUE(scope.open("/proc/self/environ", O_RDONLY).error().forbidden);
  EXPECT_TRUE(scope.open("/dev/null", O_RDONLY).error().forbidden);

  // A picked file is opened beneath its folder by its own name.
  scope.add_picked_path(outside / "secret");
  auto opened = scope.open((outside / "secret").string(), O_RDONLY);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(read_all(opened->get()), "out");
}

TEST_F(FsScopeTest, OnlyWhatWasPickedOpensForAPickedOnlyRead) {
  // The application's folders do not count.
  ASSERT_TRUE(scope.open((data / "inside").string(), O_RDONLY).has_value());
  EXPECT_TRUE(scope.open_picked((data / "inside").string(), O_RDONLY).error().forbidden);
  EXPECT_TRUE(scope.open_picked((outside / "secret").string(), O_RDONLY).error().forbidden);
  // This file does not exist, but the answer is forbidden and not ENOENT, so a path that was not
  // picked does not reveal whether anything is there.
  EXPECT_TRUE(scope.open_picked((outside / "none").string(), O_RDONLY).error().forbidden);

  scope.add_picked_path(outside / "secret");
  auto picked = scope.open_picked((outside / "secret").string(), O_RDONLY);
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(read_all(picked->get()), "out");

  // A picked folder admits what is in it, and still never the key.
  scope.add_picked_path(data);
  auto in_folder = scope.open_picked((data / "inside").string(), O_RDONLY);
  ASSERT_TRUE(in_folder.has_value());
  EXPECT_EQ(read_all(in_folder->get()), "in");
  EXPECT_TRUE(scope.open_picked(key.string(), O_RDONLY).error().forbidden);
}

TEST_F(FsScopeTest, AConfinedFolderOpensOnlyWhatLiesBelowItWithNoLinkOnTheWay) {
  fs::create_directory_symlink(outside, data / "out");
  fs::create_symlink(outside / "secret", data / "secret-link");
  fs::create_directory_symlink(data, scratch.path() / "data-link");
  // The folder is given through a link, and requests may use either that name or the resolved one.
  // Links below the folder are a different matter and are refused.
  const ConfinedFolder folder(scratch.path() / "data-link");  // the folder itself may be a link
  struct Case {
    fs::path path;
    const char* content;  // none: forbidden
  };
  // Dot-dot is refused although sub/../inside would land on an admitted file. The folder itself is
  // refused as well, since only what lies below it counts, and so is a relative path.
  const Case cases[] = {
      {scratch.path() / "data-link" / "inside", "in"},
      {data / "inside", "in"},  // the folder with its links resolved
      {scratch.path() / "data-link" / "sub" / ".." / "inside", nullptr},
      {scratch.path() / "data-link" / "out" / "secret", nullptr},
      {scratch.path() / "data-link" / "secret-link", nullptr},
      {outside / "secret", nullptr},
      {scratch.path() / "data-link", nullptr},
      {"data-link/inside", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto opened = folder.open(c.path.string(), O_RDONLY);
    if (c.content) {
      ASSERT_TRUE(opened.has_value()) << opened.error().error;
      EXPECT_EQ(read_all(opened->get()), c.content);
    } else {
      ASSERT_FALSE(opened.has_value());
      EXPECT_TRUE(opened.error().forbidden);
    }
  }
  // A missing file below the folder gives the plain system error, since its place is allowed and
  // only the file is absent.
  EXPECT_EQ(folder.open((data / "none").string(), O_RDONLY).error().error, ENOENT);
  // An entry names a place that need not exist yet: "new" was never created, and it is still
  // answered with its last name.
  auto entry = folder.entry((data / "sub" / "new").string());
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->name, "new");
  EXPECT_TRUE(folder.entry((data / "out" / "secret").string()).error().forbidden);
  // The request begins with the folder's own text, but a folder that is not absolute admits
  // nothing.
  EXPECT_TRUE(ConfinedFolder("relative").open("relative/inside", O_RDONLY).error().forbidden);
}

TEST_F(FsScopeTest, TheKeyFileIsNeverTruncatedThroughAnotherName) {
  fs::create_hard_link(key, data / "sub" / "key-copy");
  // O_TRUNC empties a file in the very act of opening it. The key must therefore be recognised
  // before an open with this flag; a refusal afterwards would come too late, and the read below
  // would find an empty file.
  auto opened = scope.open((data / "sub" / "key-copy").string(), O_WRONLY | O_TRUNC);
  ASSERT_FALSE(opened.has_value());
  EXPECT_TRUE(opened.error().forbidden);
  EXPECT_EQ(zelmo::testing::read_text(key), "key");

  EXPECT_TRUE(scope.entry(key.string()).error().forbidden);
  EXPECT_TRUE(scope.entry((data / "sub" / "key-copy").string()).error().forbidden);
}

TEST_F(FsScopeTest, AnEntryIsNeverAnAllowedFolderOrAboveTheKey) {
  EXPECT_TRUE(scope.entry(data.string()).error().forbidden);
  // Until now the data folder was refused for being an allowed folder itself. With its parent
  // picked it is also something inside a picked folder, and what still holds it back is the key
  // file within it.
  scope.add_picked_path(scratch.path());
  // Removing or moving the picked folder would take the key file with it.
  EXPECT_TRUE(scope.entry(data.string()).error().forbidden);
  // This folder has neither the key in it nor a rule of its own, so it is a proper entry.
  auto entry = scope.entry((data / "sub").string());
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->name, "sub");
}

// A reserved entry of a folder (here everything named "bin") stays out with
// all below it, by whatever route; a folder that holds one is never removed
// or moved; the names beside it stay the page's.
TEST(FsScopeReserved, AReservedEntryStaysOutByEveryRoute) {
  zelmo::testing::TempFolder scratch;
  const fs::path data = scratch.path() / "data";
  const fs::path elsewhere = scratch.path() / "elsewhere";
  fs::create_directories(data / "bin");
  fs::create_directories(data / "sub");
  fs::create_directories(elsewhere / "programs");
  write(data / "bin" / "tool", "tool");
  write(data / "binary", "page");
  write(elsewhere / "programs" / "other", "other");
  fs::create_directory_symlink(data / "bin", data / "sub" / "to-bin");
  fs::create_directory_symlink(data, data / "sub" / "to-data");
  FsScope scope([&] { return std::vector<fs::path>{data}; },
                FsScope::ReservedList([&] {
                  // The rule pairs a folder with a test on the names directly in it. The
                  // comparison is exact, so "binary" is not caught by "bin".
                  return std::vector<FsScope::Reserved>{{data, [](std::string_view name) { return name == "bin"; }}};
                }));

  struct Case {
    const char* name;
    fs::path path;
    bool admitted;
  };
  const Case cases[] = {
      {"the reserved folder", data / "bin", false},
      {"a file in it", data / "bin" / "tool", false},
      {"a name not made yet in it", data / "bin" / "new", false},
      {"through a link to it", data / "sub" / "to-bin" / "tool", false},
      {"through a link to the folder around it", data / "sub" / "to-data" / "bin" / "tool", false},
      {"a name that starts alike", data / "binary", true},
      {"the folder around it", data, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scope.check(c.path.string()).has_value(), c.admitted);
    EXPECT_EQ(scope.open(c.path.string(), O_RDONLY).has_value(), c.admitted);
  }
  EXPECT_TRUE(scope.entry((data / "bin").string()).error().forbidden);
  // A name not made yet is refused too, so no entry can be obtained for creating something inside
  // the reserved folder.
  EXPECT_TRUE(scope.entry((data / "bin" / "new").string()).error().forbidden);
  EXPECT_TRUE(scope.entry((data / "binary").string()).has_value());

  // With the folder around the data folder picked, the data folder holds a
  // reserved entry and is not removed or moved either.
  scope.add_picked_path(scratch.path());
  EXPECT_TRUE(scope.entry(data.string()).error().forbidden);
  EXPECT_TRUE(scope.entry((scratch.path() / "elsewhere").string()).has_value());

  // A reserved entry that is a link: where it leads is reserved too.
  fs::remove_all(data / "bin");
  fs::create_directory_symlink(elsewhere / "programs", data / "bin");
  EXPECT_TRUE(scope.open((elsewhere / "programs" / "other").string(), O_RDONLY).error().forbidden);
  // With these flags the open would yield the link itself and not its target, and the link is
  // reserved as well.
  EXPECT_TRUE(scope.open((data / "bin").string(), O_PATH | O_NOFOLLOW).error().forbidden);
  EXPECT_TRUE(scope.entry((elsewhere / "programs").string()).error().forbidden);
}

// The walk used where the kernel has no openat2 holds the same line.
TEST_F(FsScopeTest, TheWalkWithoutOpenat2FollowsNoLink) {
  // Both links stay inside the folder, so the refusals below show that the walk turns away links
  // as such, wherever they lead.
  fs::create_directory_symlink("sub", data / "sub-link");
  fs::create_symlink("inside", data / "inside-link");
  write(data / "sub" / "deep", "deep");
  UniqueFd base(::open(data.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));

  struct Case {
    fs::path relative;
    int error;  // 0: opens
  };
  // An empty path opens the base folder. Dot-dot and absolute paths give EXDEV, even where
  // sub/../inside would stay within. A link in the middle gives ENOTDIR, because it is not itself
  // a folder, and a link at the end gives ELOOP.
  const Case cases[] = {
      {"inside", 0},
      {"sub/deep", 0},
      {"", 0},
      {"../outside/secret", EXDEV},
      {"sub/../inside", EXDEV},
      {outside / "secret", EXDEV},
      {"sub-link/deep", ENOTDIR},
      {"inside-link", ELOOP},
      {"missing", ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative.string());
    auto opened = open_beneath_by_walk(base.get(), c.relative, O_RDONLY, 0);
    EXPECT_EQ(opened ? 0 : opened.error(), c.error);
  }
  // On Linux, O_PATH together with O_NOFOLLOW opens a link itself. The walk may do that only when
  // the caller asked for O_NOFOLLOW; with O_PATH alone the link must still be refused.
  auto link = open_beneath_by_walk(base.get(), "inside-link", O_PATH, 0);
  EXPECT_EQ(link ? 0 : link.error(), ELOOP);
  EXPECT_TRUE(open_beneath_by_walk(base.get(), "inside-link", O_PATH | O_NOFOLLOW, 0).has_value());
}

}  // namespace
}  // namespace zelmo::platform
