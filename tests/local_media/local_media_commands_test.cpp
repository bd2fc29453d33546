// The local-media library's commands on a real tree of sparse files (their
// sizes set by truncate, so 50 MiB costs no disk), through the dispatcher as
// the page calls them, with the library folders kept in a list file as at
// start-up and a file scope of their own.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "local_media/folder_scan.hpp"
#include "local_media/library_folders.hpp"
#include "local_media/local_media_commands.hpp"
#include "platform/fs_scope.hpp"
#include "support/command_harness.hpp"
#include "support/log_lines.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::local_media {
namespace local_media_commands_test {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::uint64_t kFloor = 52'428'800;

// A file of `size` bytes, holes only; its folders made on the way.
void sparse(const fs::path& file, std::uint64_t size) {
  fs::create_directories(file.parent_path());
  std::ofstream{file};
  fs::resize_file(file, size);
}

// A scope with no folders of the application's: only what the library admits.
std::unique_ptr<platform::FsScope> empty_scope() {
  return std::make_unique<platform::FsScope>([] { return std::vector<fs::path>{}; },
                                             platform::FsScope::ReservedList([] {
                                               return std::vector<platform::FsScope::Reserved>{};
                                             }));
}

class LocalMediaCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(library_);
    start();
  }

  // As the program starts: a new scope, the list read from its file, and
  // the commands with it.
  void start() {
    harness_.reset();
    folders_.reset();
    scope_ = empty_scope();
    folders_ = std::make_shared<LibraryFolders>(list_, *scope_);
    harness_ = std::make_unique<testing::CommandHarness>();
    register_local_media_commands(harness_->table);
    harness_->states.manage(folders_);
  }

  commands::CommandResult call(const char* name, Json args) { return harness_->call(name, std::move(args)); }
  // The paths a scan answered, each checked to carry its own name and size.
  std::set<std::string> scanned(Json args) {
    auto answer = call("scan_local_folder", std::move(args));
    EXPECT_TRUE(answer) << answer.error();
    std::set<std::string> paths;
    for (const auto& file : answer ? *answer : commands::AnswerJson::array()) {
      EXPECT_EQ(file.begin().key(), "path");
      const std::string path = file["path"];
      EXPECT_EQ(file["filename"], fs::path(path).filename().string());
      EXPECT_EQ(file["size"], fs::file_size(path));
      paths.insert(path);
    }
    return paths;
  }
  std::string in_library(const std::string& name) const { return (library_ / name).string(); }

  testing::TempFolder folder_;
  fs::path library_ = folder_.path() / "Videos";
  fs::path list_ = folder_.path() / "data" / "library_folders.list";
  std::unique_ptr<platform::FsScope> scope_;
  std::shared_ptr<LibraryFolders> folders_;
  std::unique_ptr<testing::CommandHarness> harness_;
};

TEST_F(LocalMediaCommands, TheWalkListsVideoFilesByExtensionSizeAndDepth) {
  const fs::path outside = folder_.path() / "elsewhere";
  sparse(outside / "far.mkv", kFloor);
  sparse(library_ / "exact.mkv", kFloor);
  sparse(library_ / "less.mkv", kFloor - 1);
  sparse(library_ / "empty.mp4", 0);
  sparse(library_ / "MOVIE.MKV", kFloor * 2);
  sparse(library_ / "clip.Ts", kFloor);
  for (const char* name : {"video.mp4.part", ".mp4", "notes.txt", "noextension"}) sparse(library_ / name, kFloor);
  fs::path seven = library_;
  for (int i = 1; i <= 7; ++i) seven /= "d" + std::to_string(i);
  sparse(seven / "deep8.mp4", kFloor);         // inside seven nested folders: level 8
  sparse(seven / "d8" / "deep9.mp4", kFloor);  // inside eight: level 9
  // Links are neither followed nor listed inside the walk.
  fs::create_directory_symlink(outside, library_ / "linked");
  fs::create_symlink(library_ / "exact.mkv", library_ / "alias.mkv");
  // A name that is no UTF-8 (Latin-1 "é") would reach the page naming no file.
  sparse(library_ / "caf\xE9.mkv", kFloor);
  sparse(library_ / "\xE9t\xE9" / "inside.mkv", kFloor);
  ASSERT_TRUE(folders_->add(library_.string()));

  testing::LogLines log;
  const std::set<std::string> listed = {in_library("exact.mkv"), in_library("MOVIE.MKV"), in_library("clip.Ts"),
                                        (seven / "deep8.mp4").string()};
  EXPECT_EQ(scanned({{"folder", library_.string()}}), listed);
  EXPECT_TRUE(log.has(base::LogLevel::warn, "[LocalScan] skipped 2 files with non-UTF-8 names"));

  // minSizeMb 0 takes every size, empty files too; a floor past 64 bits saturates.
  auto all = listed;
  all.insert({in_library("less.mkv"), in_library("empty.mp4")});
  EXPECT_EQ(scanned({{"folder", library_.string()}, {"minSizeMb", 0}}), all);
  EXPECT_EQ(scanned({{"folder", library_.string()}, {"minSizeMb", 100}}), std::set<std::string>{in_library("MOVIE.MKV")});
  EXPECT_EQ(scanned({{"folder", library_.string()}, {"minSizeMb", UINT64_MAX}}), std::set<std::string>{});
  // A trailing separator joins the names the same way.
  EXPECT_EQ(scanned({{"folder", library_.string() + "/"}}), listed);

  auto negative = call("scan_local_folder", {{"folder", library_.string()}, {"minSizeMb", -1}});
  ASSERT_FALSE(negative);
  EXPECT_NE(negative.error().find("minSizeMb"), std::string::npos) << negative.error();
}

TEST_F(LocalMediaCommands, AFileALinkAndAMissingFolderAsTheStart) {
  sparse(library_ / "Films" / "one.mkv", kFloor);
  sparse(library_ / "small.mkv", 10);
  fs::create_directory_symlink(library_ / "Films", library_ / "FilmsLink");
  fs::create_symlink(library_ / "Films" / "one.mkv", library_ / "one-link.mkv");
  // The library folder itself reached through a link, as a Videos folder often is.
  const fs::path videos_link = folder_.path() / "VideosLink";
  fs::create_directory_symlink(library_, videos_link);
  ASSERT_TRUE(folders_->add(videos_link.string()));

  const std::string one = in_library("Films/one.mkv");
  EXPECT_EQ(scanned({{"folder", one}}), std::set<std::string>{one});
  EXPECT_EQ(scanned({{"folder", in_library("small.mkv")}}), std::set<std::string>{});
  // A link given as the start is followed once; the names below keep its spelling.
  EXPECT_EQ(scanned({{"folder", in_library("FilmsLink")}}), std::set<std::string>{in_library("FilmsLink/one.mkv")});
  EXPECT_EQ(scanned({{"folder", in_library("one-link.mkv")}}), std::set<std::string>{in_library("one-link.mkv")});
  EXPECT_EQ(scanned({{"folder", (videos_link / "Films").string()}}),
            std::set<std::string>{(videos_link / "Films" / "one.mkv").string()});

  const std::string gone = in_library("Gone");
  auto missing = call("scan_local_folder", {{"folder", gone}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "folder does not exist: " + gone);

  for (const auto& [path, exists] : std::vector<std::pair<std::string, bool>>{
           {library_.string(), true}, {one, true}, {in_library("FilmsLink"), true}, {gone, false},
           {in_library("Films/none.mkv"), false}}) {
    auto answer = call("check_path_exists", {{"path", path}});
    ASSERT_TRUE(answer) << path << ": " << answer.error();
    EXPECT_EQ(*answer, exists) << path;
  }
}

TEST_F(LocalMediaCommands, PathsOutsideTheLibraryFoldersAreRefusedWhetherOrNotTheyExist) {
  const fs::path outside = folder_.path() / "Private";
  sparse(outside / "secret.mkv", kFloor);
  sparse(library_ / "film.mkv", kFloor);
  fs::create_directory_symlink(outside, library_ / "way-out");
  fs::create_symlink(outside / "secret.mkv", library_ / "secret.mkv");
  // A sibling whose name only begins like the folder's.
  sparse(folder_.path() / "Videos2" / "film.mkv", kFloor);

  // Never picked: the library folder itself is out of reach too.
  for (const char* command : {"scan_local_folder", "check_path_exists"}) {
    const char* key = command == std::string("scan_local_folder") ? "folder" : "path";
    auto refused = call(command, {{key, library_.string()}});
    ASSERT_FALSE(refused) << command;
    EXPECT_EQ(refused.error(), kOutsideLibrary) << command;
  }

  ASSERT_TRUE(folders_->add(library_.string()));
  const std::string home = getenv("HOME") ? getenv("HOME") : "/root";
  for (const std::string& path :
       {home, std::string("/etc"), std::string("/etc/hosts"), std::string("/"), outside.string(),
        (outside / "nothing-here").string(), in_library("way-out"), in_library("way-out/secret.mkv"),
        in_library("secret.mkv"), in_library("../Private"), std::string("Videos/film.mkv"), std::string(""),
        (folder_.path() / "Videos2").string(), std::string("/proc/self")}) {
    for (const char* command : {"scan_local_folder", "check_path_exists"}) {
      const char* key = command == std::string("scan_local_folder") ? "folder" : "path";
      auto refused = call(command, {{key, path}});
      ASSERT_FALSE(refused) << command << " " << path;
      EXPECT_EQ(refused.error(), kOutsideLibrary) << command << " " << path;
    }
  }
  EXPECT_EQ(scanned({{"folder", library_.string()}}), std::set<std::string>{in_library("film.mkv")});
}

TEST_F(LocalMediaCommands, ThePickedFoldersOutliveARestartUntilForgotten) {
  sparse(library_ / "film.mkv", kFloor);
  const fs::path second = folder_.path() / "Series";
  fs::create_directories(second);
  EXPECT_EQ(*folders_->add(library_.string() + "/./"), library_.string());
  EXPECT_EQ(*folders_->add(library_.string()), library_.string());
  ASSERT_TRUE(folders_->add(second.string()));
  EXPECT_EQ(folders_->add((folder_.path() / "absent").string()).error(),
            "not a folder: " + (folder_.path() / "absent").string());
  EXPECT_EQ(folders_->add("relative/path").error(), "not a folder: relative/path");

  // The list is the desktop's own: one entry per folder, readable by the user alone.
  EXPECT_EQ(Json::parse(testing::read_text(list_)), Json::array({library_.string(), second.string()}));
  EXPECT_EQ(fs::status(list_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  start();
  EXPECT_EQ(scanned({{"folder", library_.string()}}), std::set<std::string>{in_library("film.mkv")});
  EXPECT_EQ(*call("forget_library_folder", {{"folder", library_.string()}}), true);
  EXPECT_EQ(*call("forget_library_folder", {{"folder", library_.string()}}), false);
  // Ended at once, and at the next start.
  EXPECT_EQ(call("scan_local_folder", {{"folder", library_.string()}}).error(), kOutsideLibrary);
  start();
  EXPECT_EQ(call("check_path_exists", {{"path", in_library("film.mkv")}}).error(), kOutsideLibrary);
  EXPECT_EQ(*call("check_path_exists", {{"path", second.string()}}), true);
  EXPECT_EQ(folders_->folders(), std::vector<std::string>{second.string()});
}

TEST_F(LocalMediaCommands, AListThatCannotBeReadIsKeptAsideAndNothingIsAdmitted) {
  sparse(library_ / "film.mkv", kFloor);
  for (const std::string& broken :
       {std::string(R"(["relative"])"), std::string(R"({"folders": []})"), "[\"" + library_.string()}) {
    fs::remove(folder_.path() / "data" / "library_folders.list.unreadable");
    fs::create_directories(list_.parent_path());
    std::ofstream(list_) << broken;
    testing::LogLines log;
    start();
    EXPECT_TRUE(log.has(base::LogLevel::warn, "[LocalMedia] the list of library folders cannot be read")) << broken;
    EXPECT_EQ(testing::read_text(folder_.path() / "data" / "library_folders.list.unreadable"), broken);
    EXPECT_FALSE(fs::exists(list_));
    EXPECT_EQ(call("scan_local_folder", {{"folder", library_.string()}}).error(), kOutsideLibrary) << broken;
  }
}

}  // namespace local_media_commands_test
}  // namespace zelmo::local_media
