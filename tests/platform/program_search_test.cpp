// Finding the video downloader the players are told about: beside the
// executable first, then PATH, never through a shell.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/installed_program.hpp"
#include "platform/program_search.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::platform {
namespace {

namespace fs = std::filesystem;

class ProgramSearch : public ::testing::Test {
 protected:
  // A file under the test's folder; executable unless `runnable` is false.
  fs::path program(const std::string& relative, bool runnable = true) {
    fs::path file = folder_.path() / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\nexit 0\n";
    fs::permissions(file, runnable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return file;
  }
  std::string folder(const std::string& relative) {
    fs::create_directories(folder_.path() / relative);
    return (folder_.path() / relative).string();
  }

  zelmo::testing::TempFolder folder_;
};

TEST_F(ProgramSearch, FindsTheDownloaderInSearchOrder) {
  fs::path plain = program("a/yt-dlp", false);
  fs::path ytdlp = program("b/yt-dlp");
  fs::path older = program("c/youtube-dl");
  fs::create_directories(folder_.path() / "d/yt-dlp");  // a folder of that name runs nothing
  fs::path beside_plain = program("exe/yt-dlp");
  fs::path beside_named = program("exe2/yt-dlp-x86_64-unknown-linux-gnu");
  program("exe2/yt-dlp");
  std::string a = folder("a"), b = folder("b"), c = folder("c"), d = folder("d"), none = folder("none");

  struct Case {
    const char* what;
    std::optional<fs::path> beside;
    std::string search_path;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"the first executable yt-dlp in PATH", std::nullopt, a + ":" + d + ":" + b, ytdlp},
      {"yt-dlp before youtube-dl, wherever it stands", std::nullopt, c + ":" + b, ytdlp},
      {"youtube-dl when there is no yt-dlp", std::nullopt, a + ":" + c, older},
      {"nothing at all", std::nullopt, none + ":" + a + ":" + d, std::nullopt},
      {"beside the executable before PATH", folder_.path() / "exe", b, beside_plain},
      {"the platform's own name first beside the executable", folder_.path() / "exe2", b, beside_named},
      {"an empty folder beside the executable", folder_.path() / "none", c, older},
  };
  for (const Case& test : cases) EXPECT_EQ(find_ytdlp_binary(test.beside, test.search_path), test.expected) << test.what;
}

TEST_F(ProgramSearch, TheUserCopyOfTheDownloaderComesFirst) {
  fs::path user = program("data/bin/yt-dlp");
  // As the update leaves it: with the record of its digest.
  ASSERT_TRUE(record_installed_digest(user, *file_sha256(user)).has_value());
  program("data2/bin/yt-dlp", false);
  fs::path beside = program("exe/yt-dlp");
  fs::path on_path = program("b/yt-dlp");
  std::string b = folder("b");
  EXPECT_EQ(find_ytdlp_binary(folder_.path() / "data", folder_.path() / "exe", b), user);
  EXPECT_EQ(find_ytdlp_binary(folder_.path() / "data2", folder_.path() / "exe", b), beside) << "not executable";
  EXPECT_EQ(find_ytdlp_binary(folder_.path() / "none", std::nullopt, b), on_path);
}

TEST_F(ProgramSearch, TheRunningProcessLooksInItsPath) {
  fs::path fake = program("bin/yt-dlp");
  const char* saved = std::getenv("PATH");
  std::string previous = saved ? saved : "";
  setenv("PATH", (folder_.path() / "bin").c_str(), 1);
  auto found = find_ytdlp_binary();
  setenv("PATH", (folder("empty")).c_str(), 1);
  auto missing = find_ytdlp_binary();
  setenv("PATH", previous.c_str(), 1);
  EXPECT_EQ(found, fake);
  EXPECT_EQ(missing, std::nullopt);
  EXPECT_EQ(find_in_search_path("../bin/yt-dlp", (folder_.path() / "bin").string()), std::nullopt);
}

TEST(FindFfmpeg, BesideTheProgramThenResourcesThenPath) {
  zelmo::testing::TempFolder temp;
  auto exe = temp.path() / "exe", resources = temp.path() / "res", on_path = temp.path() / "path",
       empty = temp.path() / "empty";
  for (const auto& folder : {exe, resources / "bin", on_path, empty}) std::filesystem::create_directories(folder);
  auto make = [](const std::filesystem::path& file, mode_t mode) {
    std::ofstream(file) << "#!/bin/sh\n";
    chmod(file.c_str(), mode);
  };
  make(exe / "ffmpeg", 0644);  // exists is enough beside the program
  make(resources / "bin" / "ffmpeg", 0644);
  make(on_path / "ffmpeg", 0755);
  std::string path = empty.string() + ":" + on_path.string();

  EXPECT_EQ(find_ffmpeg(exe, resources, path), exe / "ffmpeg");
  EXPECT_EQ(find_ffmpeg(empty, resources, path), resources / "bin" / "ffmpeg");
  EXPECT_EQ(find_ffmpeg(std::nullopt, std::nullopt, path), on_path / "ffmpeg");
  chmod((on_path / "ffmpeg").c_str(), 0644);  // on PATH it must run
  EXPECT_EQ(find_ffmpeg(empty, std::nullopt, path),
            std::unexpected(std::string("FFmpeg not found. Please install FFmpeg or ensure it's bundled with the app.")));
  EXPECT_TRUE(executable_folder().has_value());
}

}  // namespace
}  // namespace zelmo::platform
