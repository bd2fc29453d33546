// The external engine with Debian's mpv (no picture, no sound) over its IPC
// socket, playing media made by ffmpeg and served from 127.0.0.1.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "base/log.hpp"
#include "platform/program_search.hpp"
#include "platform/proxy_environment.hpp"
#include "player/mpv_sidecar.hpp"
#include "player/player_commands.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/log_lines.hpp"
#include "support/loopback_http_server.hpp"
#include "support/player_fixture.hpp"
#include "support/temp_folder.hpp"
#include "support/test_media.hpp"

namespace zelmo::player {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using zelmo::testing::EventLog;
using zelmo::testing::LoopbackHttpServer;

const Json kHeadless = Json::array({"--vo=null", "--ao=null"});

class SidecarPlayer : public zelmo::testing::PlayerFixture {
 protected:
  void SetUp() override {
    // The socket and the player log stay inside the test's folder.
    setenv("XDG_RUNTIME_DIR", (folder_.path() / "run").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_.path() / "data").c_str(), 1);
    set_up_player("sidecar");  // makes the test media with ffmpeg from the search path
    if (HasFatalFailure()) return;
    // The search path holds only the programs the tests start, so that
    // whether a video downloader is found is each test's own choice.
    std::filesystem::create_directories(bin_);
    for (const char* program : {"mpv", "false"}) {
      auto found = platform::find_in_search_path(program);
      ASSERT_TRUE(found) << program;
      std::filesystem::create_symlink(*found, bin_ / program);
    }
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", bin_.c_str(), 1);
    harness_.states.manage(sidecar_);
  }

  void TearDown() override {
    PlayerFixture::TearDown();
    setenv("PATH", saved_path_.c_str(), 1);
  }

  // An executable shell script at `file`.
  static void script(const std::filesystem::path& file, const std::string& body) {
    std::ofstream(file) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }

  std::string command_line() const {
    std::ifstream cmdline("/proc/" + std::to_string(*sidecar_->pid()) + "/cmdline");
    return std::string((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  }

  std::shared_ptr<SidecarState> sidecar_ = std::make_shared<SidecarState>();
  std::filesystem::path bin_ = folder_.path() / "bin";
  std::string saved_path_;
};

TEST_F(SidecarPlayer, NothingIsSentBeforeAStart) {
  for (const char* name : {"mpv_pause", "mpv_stop", "mpv_get_track_list", "mpv_toggle_stats"})
    EXPECT_EQ(call(name, Json::object()).error(), "IPC not connected") << name;
  EXPECT_EQ(call("mpv_load", {{"url", server_.url("/ten.ts")}}).error(), "IPC not connected");
  EXPECT_EQ(call("mpv_set_properties",
                 {{"properties", Json::array({Json::array({"volume", 1}), Json::array({"mute", true})})}})
                .error(),
            "IPC not connected");
  EXPECT_FALSE(sidecar_->pid());
}

TEST_F(SidecarPlayer, PropertiesAreWrittenInTheirOrderAndEachOneIsTried) {
  ASSERT_TRUE(call("init_mpv", {{"args", kHeadless}}));
  EXPECT_EQ(expect_properties_in_list_order(),
            "This player option cannot be set from the page: volume; "
            "set_property aid error: unsupported format for accessing property");
}

TEST_F(SidecarPlayer, TheLoadLineLogsAnXtreamLinkWithoutItsAccount) {
  zelmo::testing::LogLines logged;
  const std::string base = server_.url("/");
  for (std::string path : {"live/joe/pw99/1234.ts", "joe/pw99/1234.ts", "movie/joe/pw99/1234.ts?token=t0k3n"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(call("mpv_load", {{"url", base + path}}).error(), "IPC not connected");
  }
  const std::string host = base.substr(0, base.size() - 1);
  EXPECT_EQ(logged.count(zelmo::base::LogLevel::info, "[MPV] mpv_load engine selected: Sidecar, url: " + host + "/\u2026/1234.ts"),
            3u);
  EXPECT_FALSE(logged.any_at_or_above(base::LogLevel::debug, "pw99"));
  EXPECT_FALSE(logged.any_at_or_above(base::LogLevel::debug, "joe"));
  EXPECT_FALSE(logged.any_at_or_above(base::LogLevel::debug, "t0k3n"));
}

TEST_F(SidecarPlayer, PlaysOverTheSocketAndComesBackAfterACrash) {
  auto started = call("init_mpv", {{"args", kHeadless}});
  ASSERT_TRUE(started) << started.error();
  auto pid = sidecar_->pid();
  ASSERT_TRUE(pid);
  ASSERT_EQ(log_.named("mpv-ready").size(), 1u);
  EXPECT_TRUE(std::filesystem::is_socket(sidecar_->socket_path()));
  EXPECT_EQ(std::filesystem::status(sidecar_->socket_path().parent_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // mpv's own command line: the socket first, the page's options last.
  std::ifstream cmdline("/proc/" + std::to_string(*pid) + "/cmdline");
  std::string line((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(line.starts_with(std::string("mpv") + '\0' + "--input-ipc-server=" + sidecar_->socket_path().string() +
                               '\0'));
  EXPECT_TRUE(line.ends_with(std::string("--vo=null") + '\0' + "--ao=null" + '\0'));

  auto loaded = call("mpv_load", {{"url", server_.url("/ten.ts")}});
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_TRUE(log_.wait_for("mpv-file-loaded", 15s));
  ASSERT_TRUE(call("mpv_play", Json::object()));
  ASSERT_TRUE(log_.wait_for("mpv-playback-restart", 15s));
  std::this_thread::sleep_for(1500ms);
  bool moving = false;
  for (const auto& status : log_.named("mpv-status"))
    if (status.payload["playing"] == true && status.payload["position"].get<double>() > 0.5) moving = true;
  EXPECT_TRUE(moving);
  auto tracks = call("mpv_get_track_list", Json::object());
  ASSERT_TRUE(tracks) << tracks.error();
  ASSERT_TRUE(tracks->is_array());
  EXPECT_EQ(tracks->size(), 2u);
  // A property the page may not set never reaches the player; one the
  // player refuses comes back in the player's words.
  auto refused = call("mpv_set_property", {{"name", "no-such-property"}, {"value", 1}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "This player option cannot be set from the page: no-such-property");
  refused = call("mpv_set_property", {{"name", "aid"}, {"value", "abc"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "unsupported format for accessing property");
  // The interface's health check tells a stall, an idle player and an end
  // only from booleans: a text would count as absent.
  for (const char* flag : {"paused-for-cache", "eof-reached", "core-idle", "idle-active"}) {
    auto value = call("mpv_get_property", {{"name", flag}});
    ASSERT_TRUE(value) << flag << ": " << value.error();
    EXPECT_TRUE(value->is_boolean()) << flag << ": " << value->dump();
  }

  // A crash: the socket's loss, then the process's end, in that order.
  log_.clear();
  ASSERT_EQ(kill(*pid, SIGKILL), 0);
  ASSERT_TRUE(log_.wait_for("mpv-terminated", 10s));
  auto events = log_.events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2].name, "mpv-error");
  EXPECT_EQ(events[events.size() - 2].payload, "IPC connection lost");
  EXPECT_EQ(events.back().payload, "MPV process terminated unexpectedly");

  // The next command starts it again, with the options of the last start.
  auto paused = call("mpv_pause", Json::object());
  ASSERT_TRUE(paused) << paused.error();
  auto again = sidecar_->pid();
  ASSERT_TRUE(again);
  EXPECT_NE(*again, *pid);
  EXPECT_EQ(log_.named("mpv-ready").size(), 1u);
  auto output = call("mpv_get_property", {{"name", "vo"}});
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ((*output)[0]["name"], "null");

  // A stop is no crash.
  log_.clear();
  ASSERT_TRUE(call("mpv_kill", Json::object()));
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(log_.named("mpv-error").empty());
  EXPECT_TRUE(log_.named("mpv-terminated").empty());
  EXPECT_EQ(call("mpv_pause", Json::object()).error(), "IPC not connected");
}

// A crash while a channel plays: the interface's retry only loads the stream
// again, and that load alone brings the player back and plays.
TEST_F(SidecarPlayer, ALoadAfterACrashStartsThePlayerAgainAndPlays) {
  ASSERT_TRUE(call("init_mpv", {{"args", kHeadless}}));
  ASSERT_TRUE(call("mpv_load", {{"url", server_.url("/ten.ts")}}));
  ASSERT_TRUE(log_.wait_for("mpv-playback-restart", 15s));
  auto pid = sidecar_->pid();
  ASSERT_TRUE(pid);
  log_.clear();
  ASSERT_EQ(kill(*pid, SIGKILL), 0);
  ASSERT_TRUE(log_.wait_for("mpv-terminated", 10s));

  auto reloaded = call("mpv_load", {{"url", server_.url("/ten.ts")}});
  ASSERT_TRUE(reloaded) << reloaded.error();
  ASSERT_TRUE(log_.wait_for("mpv-file-loaded", 15s));
  ASSERT_TRUE(log_.wait_for("mpv-playback-restart", 15s));
  auto again = sidecar_->pid();
  ASSERT_TRUE(again);
  EXPECT_NE(*again, *pid);
  auto idle = call("mpv_get_property", {{"name", "idle-active"}});
  ASSERT_TRUE(idle) << idle.error();
  EXPECT_EQ(*idle, false);
  EXPECT_TRUE(call("mpv_kill", Json::object()));
}

TEST_F(SidecarPlayer, ASecondStartDuringASpawnWaitsForItAndStartsNothing) {
  auto first = std::async(std::launch::async, [&] { return call("init_mpv", {{"args", kHeadless}}); });
  auto second = std::async(std::launch::async, [&] { return call("init_mpv", {{"args", kHeadless}}); });
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  // Both answered only once mpv was there.
  EXPECT_EQ(log_.named("mpv-ready").size(), 1u);
  EXPECT_TRUE(call("mpv_stop", Json::object()));
}

TEST_F(SidecarPlayer, AStartOnARunningPlayerKeepsOneConnection) {
  ASSERT_TRUE(call("init_mpv", {{"args", kHeadless}}));
  auto pid = sidecar_->pid();
  ASSERT_TRUE(call("init_mpv", {{"args", kHeadless}}));
  EXPECT_EQ(sidecar_->pid(), pid);
  ASSERT_TRUE(call("mpv_load", {{"url", server_.url("/ten.ts")}}));
  ASSERT_TRUE(log_.wait_for("mpv-file-loaded", 15s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(log_.named("mpv-file-loaded").size(), 1u);
}

TEST_F(SidecarPlayer, TheProxyReachesMpvsEnvironmentAndNoSecretTheLog) {
  std::vector<std::string> lines;
  std::mutex mutex;
  auto previous = base::set_log_sink([&](base::LogLevel, std::string_view line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  });
  harness_.states.try_get<platform::ActiveProxy>()->apply({{"socks5ProxyEnabled", true},
                                                          {"socks5ProxyServer", "127.0.0.1:1080"},
                                                          {"socks5ProxyUsername", "alice"},
                                                          {"socks5ProxyPassword", "pr0xypw"}});
  Json args = kHeadless;
  args.push_back("--referrer=http://bob:s3cretpw@127.0.0.1:9/");
  auto started = call("init_mpv", {{"args", args}});
  base::set_log_sink(std::move(previous));
  ASSERT_TRUE(started) << started.error();
  std::ifstream environ_file("/proc/" + std::to_string(*sidecar_->pid()) + "/environ");
  std::string environment((std::istreambuf_iterator<char>(environ_file)), std::istreambuf_iterator<char>());
  EXPECT_NE(environment.find(std::string("ALL_PROXY=socks5h://alice:pr0xypw@127.0.0.1:1080") + '\0'), std::string::npos);
  std::unique_lock lock(mutex);
  bool spawn_logged = false;
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("s3cretpw"), std::string::npos) << line;
    EXPECT_EQ(line.find("pr0xypw"), std::string::npos) << line;
    if (line.find("Spawning mpv") != std::string::npos) spawn_logged = true;
  }
  EXPECT_TRUE(spawn_logged);
  lock.unlock();

  // mpv reads its proxy only at its start: after a change the next command
  // starts it again.
  auto first = sidecar_->pid();
  harness_.states.try_get<platform::ActiveProxy>()->apply(Json::object());
  auto paused = call("mpv_pause", Json::object());
  ASSERT_TRUE(paused) << paused.error();
  ASSERT_TRUE(sidecar_->pid());
  EXPECT_NE(*sidecar_->pid(), *first);
  std::ifstream again("/proc/" + std::to_string(*sidecar_->pid()) + "/environ");
  std::string changed((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(changed.find("pr0xypw"), std::string::npos);
}

TEST_F(SidecarPlayer, TellsMpvWhereTheDownloaderIs) {
  auto ytdlp = bin_ / "yt-dlp";
  script(ytdlp, "exit 1\n");
  ASSERT_TRUE(call("init_mpv", {{"args", kHeadless}}));
  EXPECT_TRUE(command_line().ends_with(std::string("--ao=null") + '\0' + "--script-opts-append=ytdl_hook-ytdl_path=" +
                                       ytdlp.string() + '\0'))
      << command_line();

  // A downloader the page names itself is a program the page would run: the
  // start is refused and the running player keeps the desktop's own.
  Json args = kHeadless;
  args.push_back("--script-opts=ytdl_hook-ytdl_path=/usr/bin/true");
  auto refused = call("init_mpv", {{"args", args}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "This player option cannot be set from the page: script-opts");
  EXPECT_TRUE(command_line().ends_with("--script-opts-append=ytdl_hook-ytdl_path=" + ytdlp.string() + '\0'))
      << command_line();
}

TEST_F(SidecarPlayer, AStartThatFailsWithTheDownloaderIsTriedOnceMoreWithoutIt) {
  script(bin_ / "yt-dlp", "exit 1\n");
  // A player that will not start when told about a downloader.
  auto picky = folder_.path() / "picky-mpv";
  script(picky,
         "for a; do case \"$a\" in --script-opts-append=ytdl_hook-ytdl_path=*) exit 3;; esac; done\n"
         "exec mpv \"$@\"\n");
  std::vector<std::string> lines;
  std::mutex mutex;
  auto previous = base::set_log_sink([&](base::LogLevel, std::string_view line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  });
  auto state = std::make_shared<SidecarState>(picky.string(), IpcOptions{.attempts = 30, .retry_wait = 100ms});
  zelmo::testing::CommandHarness harness;
  register_player_commands(harness.table);
  harness.states.manage(stores_);
  harness.states.manage(state);
  auto started = harness.call("init_mpv", {{"args", kHeadless}});
  base::set_log_sink(std::move(previous));
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(state->pid());
  std::ifstream cmdline("/proc/" + std::to_string(*state->pid()) + "/cmdline");
  std::string line((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  EXPECT_EQ(line.find("ytdl_hook"), std::string::npos) << line;
  std::lock_guard lock(mutex);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("Retrying WITHOUT ytdl-hook path") != std::string::npos; }),
            1);
  state->reset();
  harness.runtime.shutdown();
}

TEST_F(SidecarPlayer, APlayerThatDiesAtOnceFailsTheStart) {
  auto broken = std::make_shared<SidecarState>("false", IpcOptions{.attempts = 3, .retry_wait = 100ms});
  zelmo::testing::CommandHarness harness;
  register_player_commands(harness.table);
  harness.states.manage(stores_);
  harness.states.manage(broken);
  auto started = harness.call("init_mpv", {{"args", kHeadless}});
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().starts_with("mpv process (pid=")) << started.error();
  EXPECT_NE(started.error().find(") died during startup"), std::string::npos);
  EXPECT_FALSE(broken->pid());
  harness.runtime.shutdown();
}

}  // namespace
}  // namespace zelmo::player
