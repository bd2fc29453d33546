// The player's diagnostics: the subtitle lines of its log, cleaned of
// secrets, and the option lists the settings give.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/secret_protection.hpp"
#include "player/mpv_core.hpp"
#include "player/player_commands.hpp"
#include "player/player_diagnostics.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::player {
namespace {

using Json = nlohmann::json;

TEST(SubtitleLogLines, KeywordsInAnyCaseWithinTheScanWindow) {
  std::vector<std::string> lines = {"[vd] Using hardware decoding", "[cplayer] Track SID 2 selected",
                                    "[osd] OSD refresh", "[ffmpeg] class loaded", "[demux] nothing here"};
  EXPECT_EQ(subtitle_log_lines(lines, 400), "[cplayer] Track SID 2 selected\n[osd] OSD refresh\n[ffmpeg] class loaded");

  // 9000 lines: only the last 8000 are looked at unless the tail asks for more.
  std::vector<std::string> many;
  for (int i = 0; i < 9000; ++i) many.push_back(i < 1000 ? "sub early " + std::to_string(i) : "plain");
  EXPECT_EQ(subtitle_log_lines(many, 400), "");
  std::string all = subtitle_log_lines(many, 9000);
  EXPECT_TRUE(all.starts_with("sub early 0\n"));
  EXPECT_TRUE(all.ends_with("sub early 999"));

  // At most the last 2000 selected lines.
  std::vector<std::string> subs(2500);
  for (std::size_t i = 0; i < subs.size(); ++i) subs[i] = "sub " + std::to_string(i);
  std::string capped = subtitle_log_lines(subs, 400);
  EXPECT_TRUE(capped.starts_with("sub 500\n"));
  EXPECT_TRUE(capped.ends_with("\nsub 2499"));
}

class PlayerDiagnostics : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", (folder_.path() / "data").c_str(), 1);
    register_player_commands(harness_.table);
    stores_ = std::make_shared<store::StoreRegistry>(folder_.path(), [key = folder_.path() / ".settings.key"] {
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    });
    harness_.states.manage(stores_);
    harness_.states.manage(std::make_shared<MpvCoreState>());
  }
  void TearDown() override { harness_.runtime.shutdown(); }
  void set_engine(const std::string& engine) {
    stores_->load(store::kSettingsStoreName)->second->set("settings", {{"playerEngine", engine}});
  }

  zelmo::testing::TempFolder folder_;
  zelmo::testing::CommandHarness harness_;
  std::shared_ptr<store::StoreRegistry> stores_;
};

TEST_F(PlayerDiagnostics, TheExternalPlayersLogFileIsFilteredAndRedacted) {
  set_engine("sidecar");
  auto log_folder = folder_.path() / "data" / "com.vantrel.player" / "logs";
  std::filesystem::create_directories(log_folder);
  std::ofstream(log_folder / "mpv.log")
      << "[cplayer] loading\r\n[sub] opening http://bob:hunter22@127.0.0.1/s.srt\r\n[vo] frame\n[sub] last";
  auto log = harness_.call("mpv_get_log", {{"tail", 600}});
  ASSERT_TRUE(log) << log.error();
  EXPECT_EQ((*log)["log"], "[sub] opening http://***@127.0.0.1/s.srt\n[sub] last");
  EXPECT_EQ((*log)["path"], (log_folder / "mpv.log").string());
  EXPECT_EQ((*log)["filtered"], true);

  // A byte that is not UTF-8 costs one character, not the log.
  std::ofstream(log_folder / "mpv.log") << "[sub] \xff cut\n[vo] frame\n[osd] \xe2\x82 shown\n";
  EXPECT_EQ((*harness_.call("mpv_get_log", Json::object()))["log"], "[sub] \uFFFD cut\n[osd] \uFFFD\uFFFD shown");
  EXPECT_EQ(harness_.call("mpv_set_verbose_logging", {{"enabled", true}}).error(), "IPC not connected");
}

// A log of 256 MiB, nearly all a hole before 10,000 subtitle lines: only
// the end is read, and the answer is the newest 2,000 of the scanned lines.
TEST_F(PlayerDiagnostics, TheExternalPlayersLogIsReadFromItsEnd) {
  set_engine("sidecar");
  auto log_folder = folder_.path() / "data" / "com.vantrel.player" / "logs";
  std::filesystem::create_directories(log_folder);
  const auto file = log_folder / "mpv.log";
  {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::string lines = "\n";
    for (int i = 0; i < 10000; ++i) lines += "[sub] line " + std::to_string(i) + "\n";
    const off_t start = (off_t{1} << 28) - static_cast<off_t>(lines.size());
    ASSERT_EQ(::pwrite(fd, lines.data(), lines.size(), start), static_cast<ssize_t>(lines.size()));
    ::close(fd);
  }
  auto peak_kib = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  };
  const long before = peak_kib();
  auto log = harness_.call("mpv_get_log", {{"tail", 400}});
  ASSERT_TRUE(log) << log.error();
  const std::string text = (*log)["log"];
  EXPECT_TRUE(text.starts_with("[sub] line 8000\n")) << text.substr(0, 40);
  EXPECT_TRUE(text.ends_with("\n[sub] line 9999"));
  // The whole file in memory would have raised the peak by 256 MiB at least.
  EXPECT_LT(peak_kib() - before, 64 * 1024);
}

TEST_F(PlayerDiagnostics, TheEmbeddedEngineWithoutAnInstance) {
  set_engine("libmpv");
  auto log = harness_.call("mpv_get_log", Json::object());
  ASSERT_TRUE(log);
  EXPECT_EQ(*log, (Json{{"log", ""}, {"path", "libmpv (in-process)"}, {"filtered", true}}));
  EXPECT_EQ(*harness_.call("mpv_set_verbose_logging", {{"enabled", false}}), nullptr);
  EXPECT_EQ(*harness_.call("mpv_get_cache_debug", Json::object()),
            (Json{{"demuxer-max-back-bytes", nullptr}, {"demuxer-max-bytes", nullptr}, {"cache", nullptr},
                  {"demuxer-cache-state", nullptr}}));
  auto params = harness_.call("mpv_get_params_debug", Json::object());
  ASSERT_TRUE(params);
  EXPECT_EQ((*params)["dropped_count"], (*params)["raw_loaded"].size() - (*params)["sanitized"].size());
  EXPECT_TRUE((*params)["sanitized"].is_array());
  EXPECT_FALSE(harness_.call("mpv_get_log", {{"tail", -1}}));
}

}  // namespace
}  // namespace zelmo::player
