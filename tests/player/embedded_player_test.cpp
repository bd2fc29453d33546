// The embedded engine on real media: files made by ffmpeg in the test's temp
// folder and served from 127.0.0.1, played by libmpv without picture or sound.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "local_media/library_folders.hpp"
#include "net/player_fetch.hpp"
#include "platform/address_rules.hpp"
#include "platform/fs_scope.hpp"
#include "player/error_classifier.hpp"
#include "player/mpv_core.hpp"
#include "player/player_commands.hpp"
#include "player/video_output.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/loopback_http_server.hpp"
#include "support/player_fixture.hpp"
#include "support/temp_folder.hpp"
#include "support/test_media.hpp"

namespace zelmo::player {
namespace {

using namespace std::chrono_literals;
using zelmo::testing::LoopbackHttpServer;

using zelmo::testing::EventLog;

// Plays without picture or sound, and keeps what the engine asked of the
// picture: whether frames are drawn, in order.
class RecordingOutput : public NullVideoOutput {
 public:
  void show_frames(bool shown) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(shown);
  }
  std::vector<bool> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<bool> shown_;
};

class EmbeddedPlayer : public zelmo::testing::PlayerFixture {
 protected:
  void SetUp() override {
    set_up_player("LibMpv");
    if (HasFatalFailure()) return;
    harness_.states.manage(std::make_shared<MpvCoreState>());
    harness_.states.manage<VideoOutput>(output_);
  }

  // Until the output was last told `shown`, or the time is up.
  bool frames_become(bool shown, std::chrono::milliseconds timeout) {
    for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;) {
      if (auto calls = output_->shown(); !calls.empty() && calls.back() == shown) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  std::shared_ptr<RecordingOutput> output_ = std::make_shared<RecordingOutput>();
};

TEST_F(EmbeddedPlayer, PlaysATenSecondFileWithItsEventsInOrder) {
  // At twice the speed: the file's ten seconds play in five, while the status
  // events keep their own clock.
  auto started = call("init_mpv", {{"args", Json::array({"--volume=40", "--speed=2"})}});
  ASSERT_TRUE(started) << started.error();
  auto ready = log_.named("mpv-ready");
  ASSERT_FALSE(ready.empty());
  EXPECT_EQ(ready.back().payload, true);

  auto loaded = call("mpv_load", {{"url", server_.url("/ten.ts")}});
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded->is_null());
  ASSERT_TRUE(log_.wait_for("mpv-file-loaded", 10s));
  ASSERT_TRUE(log_.wait_for("mpv-playback-restart", 10s));

  // Properties keep their kinds: a flag is a boolean, a text that looks like
  // JSON stays a text, the track list is a list.
  EXPECT_EQ(*call("mpv_get_property", {{"name", "pause"}}), false);
  EXPECT_EQ(*call("mpv_get_property", {{"name", "volume"}}), 40.0);
  ASSERT_TRUE(call("mpv_set_property", {{"name", "user-agent"}, {"value", "2024"}}));
  EXPECT_EQ(*call("mpv_get_property", {{"name", "user-agent"}}), "2024");
  auto tracks = call("mpv_get_track_list", Json::object());
  ASSERT_TRUE(tracks);
  ASSERT_TRUE(tracks->is_array());
  EXPECT_EQ(tracks->size(), 2u);
  EXPECT_EQ(*call("mpv_get_property", {{"name", "no-such-property"}}), nullptr);
  // A property the page may not set never reaches the engine; one the
  // engine refuses comes back in the engine's words.
  auto refused = call("mpv_set_property", {{"name", "no-such-property"}, {"value", 1}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "This player option cannot be set from the page: no-such-property");
  refused = call("mpv_set_property", {{"name", "aid"}, {"value", "abc"}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("set_property aid error: Raw(")) << refused.error();
  // The interface's health check tells a stall, an idle player and an end
  // only from booleans: a text would count as absent.
  for (const char* flag : {"paused-for-cache", "eof-reached", "core-idle", "idle-active"}) {
    auto value = call("mpv_get_property", {{"name", flag}});
    ASSERT_TRUE(value) << flag;
    EXPECT_TRUE(value->is_boolean()) << flag << ": " << value->dump();
  }

  ASSERT_TRUE(log_.wait_for("mpv-stream-ended", 30s));
  // Held on the last frame (keep-open): the end is reported once.
  std::this_thread::sleep_for(1500ms);
  auto events = log_.events();

  auto index_of = [&](std::string_view name) {
    for (std::size_t i = 0; i < events.size(); ++i)
      if (events[i].name == name) return i;
    return events.size();
  };
  EXPECT_LT(index_of("mpv-file-loaded"), index_of("mpv-playback-restart"));
  EXPECT_LT(index_of("mpv-playback-restart"), index_of("mpv-end-file"));
  EXPECT_EQ(index_of("mpv-end-file") + 1, index_of("mpv-stream-ended"));

  auto ends = log_.named("mpv-end-file");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].payload["reason"], "eof");
  EXPECT_NEAR(ends[0].payload["duration"].get<double>(), 10.0, 0.5);
  EXPECT_EQ(log_.named("mpv-stream-ended").size(), 1u);
  EXPECT_TRUE(log_.named("mpv-end-file-error").empty());
  EXPECT_TRUE(log_.named("mpv-http-error").empty());
  EXPECT_EQ(log_.named("mpv-playback-restart").size(), 1u);
  EXPECT_TRUE(log_.named("mpv-seek").empty());

  // Four status events a second, each with every key.
  auto statuses = log_.named("mpv-status");
  double seconds =
      std::chrono::duration<double>(statuses.back().at - statuses.front().at).count();
  ASSERT_GT(seconds, 4.5);
  double rate = static_cast<double>(statuses.size() - 1) / seconds;
  EXPECT_GT(rate, 3.5);
  EXPECT_LT(rate, 4.5);
  bool played = false;
  for (const auto& status : statuses) {
    for (const char* key : {"playing", "volume", "muted", "position", "duration", "pausedForCache", "coreIdle",
                            "eofReached", "videoFormat", "videoTrackId"})
      EXPECT_TRUE(status.payload.contains(key)) << key;
    if (status.payload["playing"] == true && status.payload["position"].get<double>() > 5.0 &&
        status.payload["videoFormat"].is_string() && status.payload["videoTrackId"] == 1)
      played = true;
  }
  EXPECT_TRUE(played);
  EXPECT_EQ(statuses.back().payload["eofReached"], true);

  // Loading again (mpv paused on the last frame) and playing gives the end again.
  log_.clear();
  ASSERT_TRUE(call("mpv_load", {{"url", server_.url("/ten.ts")}}));
  ASSERT_TRUE(call("mpv_play", Json::object()));
  ASSERT_TRUE(log_.wait_for("mpv-playback-restart", 10s));
  // The test server answers no ranges, so mpv seeks only within what it has
  // read: on a busy machine the first frame may come before the rest of the
  // file is in, and a seek ahead of it would be refused.
  auto whole_file_read = [&] {
    auto state = call("mpv_get_property", {{"name", "demuxer-cache-state"}});
    return state && state->is_object() && state->value("eof", false);
  };
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end && !whole_file_read();)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(whole_file_read());
  auto seek = call("mpv_seek", {{"seconds", 8.5}});
  ASSERT_TRUE(seek) << seek.error();
  ASSERT_TRUE(log_.wait_for("mpv-stream-ended", 20s));
  EXPECT_EQ(log_.named("mpv-end-file").size(), 1u);
  EXPECT_FALSE(log_.named("mpv-seek").empty());

  ASSERT_TRUE(call("mpv_kill", Json::object()));
  EXPECT_EQ(log_.named("mpv-ready").back().payload, false);
}

TEST_F(EmbeddedPlayer, AMissingStreamGivesOneNotFoundError) {
  ASSERT_TRUE(call("init_mpv", {{"args", Json::array()}}));
  ASSERT_TRUE(call("mpv_load", {{"url", server_.url("/missing.ts")}}));
  ASSERT_TRUE(log_.wait_for("mpv-stream-ended", 15s));
  std::this_thread::sleep_for(500ms);
  auto http = log_.named("mpv-http-error");
  ASSERT_EQ(http.size(), 1u);
  EXPECT_EQ(http[0].payload, "Stream Not Found (404)");
  auto ends = log_.named("mpv-end-file");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].payload["reason"], "error");
  // Already reported by its HTTP status: no second, vaguer text.
  EXPECT_TRUE(log_.named("mpv-end-file-error").empty());
  EXPECT_EQ(log_.named("mpv-stream-ended").size(), 1u);
}

TEST_F(EmbeddedPlayer, AFailedFileIsClassifiedWithMpvsOwnError) {
  ASSERT_TRUE(call("init_mpv", {{"args", Json::array()}}));
  ASSERT_TRUE(call("mpv_load", {{"url", server_.url("/garbage.ts")}}));
  ASSERT_TRUE(log_.wait_for("mpv-stream-ended", 15s));
  auto errors = log_.named("mpv-end-file-error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].payload, "Stream Error: Unknown playback error");
  auto ends = log_.named("mpv-end-file");
  ASSERT_EQ(ends.size(), 1u);
  std::string file_error = ends[0].payload["fileError"].get<std::string>();
  EXPECT_FALSE(file_error.empty());
  EXPECT_EQ(errors[0].payload, classify_end_file_error("error", file_error).value());
}

TEST_F(EmbeddedPlayer, ALiveStreamReportsItsTimeshiftBuffer) {
  ASSERT_TRUE(zelmo::testing::test_media().make_live_stream()) << "ffmpeg could not make the live stream";
  // No init_mpv: the load starts the engine from the stored settings.
  set_settings({{"playerEngine", "libmpv"}, {"timeshiftEnabled", true}, {"timeshiftCacheBytes", 0}});
  auto loaded = call("mpv_load", {{"url", server_.url("/live.m3u8")}});
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(log_.named("mpv-ready").back().payload, true);
  ASSERT_TRUE(log_.wait_for("timeshift-update", 15s));
  auto update = log_.named("timeshift-update").front().payload;
  EXPECT_GT(update["cachedDuration"].get<double>(), 0.0);
  EXPECT_GE(update["behindLive"].get<double>(), 0.0);
  EXPECT_GE(update["cacheEnd"].get<double>(), update["cacheStart"].get<double>());
  // The stored 0 is below the smallest buffer: mpv got the default, not 0.
  EXPECT_EQ(*call("mpv_get_property", {{"name", "demuxer-max-bytes"}}), 1073741824);
}

TEST_F(EmbeddedPlayer, FramesAreDrawnOnlyOnceTheFileAskedForPlays) {
  using Shown = std::vector<bool>;
  ASSERT_TRUE(call("init_mpv", {{"args", Json::array()}}));
  // A new instance has drawn nothing.
  EXPECT_EQ(output_->shown(), Shown{false});
  ASSERT_TRUE(call("mpv_load", {{"url", server_.url("/ten.ts")}}));
  ASSERT_TRUE(frames_become(true, 10s));
  EXPECT_EQ(output_->shown(), (Shown{false, true}));

  // Off by the time the stop is answered, and nothing turns them on again.
  ASSERT_TRUE(call("mpv_stop", Json::object()));
  EXPECT_EQ(output_->shown(), (Shown{false, true, false}));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(output_->shown(), (Shown{false, true, false}));

  // A seek of the file that plays leaves them on.
  ASSERT_TRUE(call("mpv_load", {{"url", server_.url("/ten.ts")}}));
  ASSERT_TRUE(frames_become(true, 10s));
  // A seek asked while the stream is still opening may be dropped by mpv: ask
  // again until one is taken.
  bool sought = false;
  for (int attempt = 0; attempt < 4 && !sought; ++attempt) {
    log_.clear();
    ASSERT_TRUE(call("mpv_seek", {{"seconds", 5.0}}));
    sought = log_.wait_for("mpv-seek", 8s);
  }
  ASSERT_TRUE(sought);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(output_->shown(), (Shown{false, true, false, true}));

  // A change to a channel that fails: off by the time the load is answered,
  // and still off after its failure.
  ASSERT_TRUE(call("mpv_load", {{"url", server_.url("/missing.ts")}}));
  EXPECT_EQ(output_->shown().back(), false);
  ASSERT_TRUE(log_.wait_for("mpv-stream-ended", 15s));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(output_->shown(), (Shown{false, true, false, true, false}));
}

// The agents of the requests for `path` (the query included) so far.
std::vector<std::string> agents_of(const LoopbackHttpServer& server, const std::string& path) {
  std::vector<std::string> agents;
  for (const auto& request : server.requests())
    if (request.target == path) agents.push_back(request.header("User-Agent"));
  return agents;
}

TEST_F(EmbeddedPlayer, ALoadCarriesTheUserAgentOfItsVeryFirstRequest) {
  ASSERT_TRUE(call("init_mpv", {{"args", Json::array()}}));
  ASSERT_TRUE(call("mpv_set_property", {{"name", "user-agent"}, {"value", "Before/1"}}));
  ASSERT_TRUE(call("mpv_load", {{"url", server_.url("/ten.ts?first")}, {"userAgent", "Box/2 (test)"}}));
  ASSERT_TRUE(log_.wait_for("mpv-file-loaded", 10s));
  auto first = agents_of(server_, "/ten.ts?first");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, std::vector<std::string>(first.size(), "Box/2 (test)"));

  // A load without one keeps the agent the last one set.
  log_.clear();
  ASSERT_TRUE(call("mpv_load", {{"url", server_.url("/ten.ts?second")}, {"userAgent", nullptr}}));
  ASSERT_TRUE(log_.wait_for("mpv-file-loaded", 10s));
  auto second = agents_of(server_, "/ten.ts?second");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second, std::vector<std::string>(second.size(), "Box/2 (test)"));
  EXPECT_EQ(*call("mpv_get_property", {{"name", "user-agent"}}), "Box/2 (test)");

  auto wrong = call("mpv_load", {{"url", server_.url("/ten.ts")}, {"userAgent", 7}});
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().find("userAgent"), std::string::npos) << wrong.error();
}

TEST_F(EmbeddedPlayer, OnlyNetworkAddressesAreLoaded) {
  for (std::string url : {"file:///etc/passwd", "/etc/passwd", "lavfi://sine", "av://lavfi:sine", "FILE:///x",
                          "memory://abc", "edl://x"}) {
    auto refused = call("mpv_load", {{"url", url}});
    ASSERT_FALSE(refused) << url;
    EXPECT_TRUE(refused.error().starts_with("refused stream address")) << refused.error();
  }
  // Nothing was started for them.
  EXPECT_TRUE(log_.named("mpv-ready").empty());
  for (std::string url : {"http://h/a", "HTTPS://h/a", "rtmp://h/a", "rtmps://h/a", "rtsp://h/a", "udp://239.0.0.1:1234"})
    EXPECT_EQ(refuse_stream_address(url), std::nullopt) << url;
}

// The page's link reaches the player only where the desktop's own requests
// may connect; a refused one is never fetched, in any spelling of this machine.
TEST_F(EmbeddedPlayer, ALinkIsFetchedOnlyWhereTheAddressRulesAllow) {
  const std::string url = server_.url("/ten.ts");
  const std::string port = url.substr(std::string("http://127.0.0.1:").size(), url.find('/', 7) - 17);
  const std::vector<std::string> spellings = {url, "http://2130706433:" + port + "/ten.ts",
                                              "http://0x7f000001:" + port + "/ten.ts",
                                              "http://[::ffff:127.0.0.1]:" + port + "/ten.ts",
                                              "http://localhost:" + port + "/ten.ts"};
  auto expect_refused = [&](const std::string& link, Json agent, std::string_view reason) {
    auto refused = call("mpv_load", {{"url", link}, {"userAgent", std::move(agent)}});
    ASSERT_FALSE(refused) << link;
    EXPECT_NE(refused.error().find(reason), std::string::npos) << link << ": " << refused.error();
  };
  set_settings({{"playerEngine", "LibMpv"}, {"allowLanSources", false}});
  for (const auto& link : spellings) expect_refused(link, nullptr, "is a local address");
  // With local sources on, the desktop's own ports stay out.
  set_settings({{"playerEngine", "LibMpv"}, {"allowLanSources", true}});
  auto own_ports = std::make_shared<platform::OwnListeningPorts>();
  own_ports->add(static_cast<std::uint16_t>(std::stoi(port)));
  harness_.states.manage(own_ports);
  for (const auto& link : spellings) expect_refused(link, nullptr, "is the desktop's own service");
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(log_.named("mpv-ready").empty());
  // Only a link the desktop made for a player of its own port passes, exactly.
  auto own_links = std::make_shared<net::DesktopStreamUrls>();
  own_links->add(url);
  harness_.states.manage(own_links);
  expect_refused(url + "?x", nullptr, "is the desktop's own service");
  // An agent must be one header line, on the load and as a property alike.
  expect_refused(url, "Box/1\r\nX-Injected: 1", "refused user agent: it holds a line break");
  for (const auto& [name, value] : std::vector<std::pair<std::string, Json>>{
           {"user-agent", "Box/1\nX: 1"},
           {"options/http-header-fields", Json::array({"Accept: */*", "X: 1\r\nY: 2"})},
           {"file-local-options/referrer", "http://a/\r\nX: 1"}}) {
    // Refused for its line break, or by the page's option rule before that.
    const auto refusal = [&](const std::string& error) {
      return error == "refused " + name + ": it holds a line break" || error.find("cannot be set from the page") != std::string::npos;
    };
    auto refused = call("mpv_set_property", {{"name", name}, {"value", value}});
    ASSERT_FALSE(refused) << name;
    EXPECT_TRUE(refusal(refused.error())) << refused.error();
    auto listed = call("mpv_set_properties", {{"properties", Json::array({Json::array({name, value})})}});
    ASSERT_FALSE(listed) << name;
    EXPECT_TRUE(refusal(listed.error())) << listed.error();
  }
  EXPECT_TRUE(server_.requests().empty());
  ASSERT_TRUE(call("mpv_load", {{"url", url}}));
  ASSERT_TRUE(log_.wait_for("mpv-file-loaded", 10s));
}

TEST_F(EmbeddedPlayer, AFileOfThisComputerPlaysOnlyFromALibraryFolder) {
  namespace fs = std::filesystem;
  const fs::path library = folder_.path() / "Videos";
  fs::create_directories(library / "Season 1");
  fs::copy_file(zelmo::testing::test_media().file("ten.ts"), library / "Season 1" / "ten.ts");
  fs::copy_file(zelmo::testing::test_media().file("ten.ts"), folder_.path() / "outside.ts");
  fs::create_symlink("/etc/hosts", library / "hosts.ts");
  fs::create_symlink(folder_.path() / "outside.ts", library / "outside.ts");
  // The folders the program keeps, admitted to the scope the player asks.
  local_media::LibraryFolders folders(folder_.path() / "library_folders.list", platform::app_fs_scope());
  ASSERT_TRUE(folders.add(library.string()));

  for (const fs::path& refused : {fs::path("/etc/hosts"), library / "hosts.ts", library / "outside.ts",
                                  folder_.path() / "outside.ts", library / "Season 1", library / "missing.ts",
                                  library / "Season 1" / ".." / ".." / "outside.ts"}) {
    auto answer = call("mpv_load", {{"url", refused.string()}});
    ASSERT_FALSE(answer) << refused;
    EXPECT_TRUE(answer.error().starts_with("refused stream address")) << answer.error();
  }
  EXPECT_TRUE(log_.named("mpv-ready").empty());

  const std::string film = (library / "Season 1" / "ten.ts").string();
  ASSERT_TRUE(call("mpv_load", {{"url", film}}));
  ASSERT_TRUE(log_.wait_for("mpv-file-loaded", 10s));
  EXPECT_EQ(*call("mpv_get_property", {{"name", "path"}}), film);

  // Forgotten: the same file is refused again.
  ASSERT_TRUE(folders.forget(library.string()));
  EXPECT_FALSE(call("mpv_load", {{"url", film}}));
}

TEST_F(EmbeddedPlayer, ARecordingPlaysOnlyFromTheRecordingsFolders) {
  namespace fs = std::filesystem;
  const fs::path recordings = folder_.path() / "Recordings";
  fs::create_directories(recordings / "sub");
  fs::copy_file(zelmo::testing::test_media().file("ten.ts"), recordings / "show.ts");
  fs::copy_file(zelmo::testing::test_media().file("ten.ts"), folder_.path() / "outside.ts");
  fs::create_symlink(folder_.path() / "outside.ts", recordings / "link.ts");
  // The folders as the DVR names them; asked at every load.
  std::vector<fs::path> named = {recordings};
  harness_.states.manage(std::make_shared<platform::PlayableFolders>([&named] { return named; }));

  const std::string outside = (folder_.path() / "outside.ts").string();
  for (const std::string& refused : std::vector<std::string>{
           "/etc/hosts", (recordings / "sub").string(), (recordings / "link.ts").string(),
        (recordings / "missing.ts").string(), outside, "appending://" + outside, "appending:///etc/hosts",
        "appending://" + (recordings / "sub").string(), "appending://relative/show.ts",
           "APPENDING://" + (recordings / "show.ts").string()}) {
    auto answer = call("mpv_load", {{"url", refused}});
    ASSERT_FALSE(answer) << refused;
    EXPECT_TRUE(answer.error().starts_with("refused stream address")) << answer.error();
  }
  EXPECT_TRUE(log_.named("mpv-ready").empty());

  const std::string show = (recordings / "show.ts").string();
  for (const std::string& url : std::vector<std::string>{show, "appending://" + show}) {
    log_.clear();
    ASSERT_TRUE(call("mpv_load", {{"url", url}})) << url;
    ASSERT_TRUE(log_.wait_for("mpv-file-loaded", 10s)) << url;
  }

  // Another folder chosen: the old one no longer plays.
  named = {folder_.path() / "Elsewhere"};
  EXPECT_FALSE(call("mpv_load", {{"url", show}}));
}

// mpv reads a track it switches to again from a second before the position:
// a switch in the first second (the audio a Jellyfin play asks for, chosen
// as the file starts) aimed before the start, and a file could then wait on
// its cache for good. The switch seeks to the position instead; later in the
// file nothing is sought.
TEST_F(EmbeddedPlayer, AnAudioSwitchInTheFirstSecondSeeksNoEarlierThanTheStart) {
  namespace fs = std::filesystem;
  const fs::path shelf = folder_.path() / "Recordings";
  fs::create_directories(shelf);
  const fs::path clip = shelf / "two_voices.mkv";
  const std::string make = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x90:rate=25:duration=6 "
                           "-f lavfi -i sine=frequency=440:duration=6 -f lavfi -i sine=frequency=880:duration=6 "
                           "-map 0 -map 1 -map 2 -c:v mpeg2video -c:a mp2 " + clip.string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  harness_.states.manage(std::make_shared<platform::PlayableFolders>([shelf] { return std::vector<fs::path>{shelf}; }));
  ASSERT_TRUE(call("init_mpv", {{"args", Json::array({"--pause=yes"})}}));
  ASSERT_TRUE(call("mpv_load", {{"url", clip.string()}}));
  ASSERT_TRUE(log_.wait_for("mpv-file-loaded", 10s));
  log_.clear();
  ASSERT_TRUE(call("mpv_set_audio", {{"id", 2}}));
  ASSERT_TRUE(log_.wait_for("mpv-seek", 10s)) << "the switch at the start sought nothing";
  EXPECT_EQ(*call("mpv_get_property", {{"name", "aid"}}), 2);
  EXPECT_GE(call("mpv_get_property", {{"name", "time-pos"}})->get<double>(), 0.0);

  // Into the file: the refresh lands inside it, and the switch alone is asked.
  ASSERT_TRUE(call("mpv_seek", {{"seconds", 3.0}}));
  ASSERT_TRUE(log_.wait_for("mpv-seek", 10s));
  for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
    auto at = call("mpv_get_property", {{"name", "time-pos"}});
    if (at && at->is_number() && at->get<double>() >= 2.0) break;
    std::this_thread::sleep_for(20ms);
  }
  log_.clear();
  ASSERT_TRUE(call("mpv_set_audio", {{"id", 1}}));
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(log_.named("mpv-seek").empty());
  EXPECT_EQ(*call("mpv_get_property", {{"name", "aid"}}), 1);
}

TEST_F(EmbeddedPlayer, AddressesWithBlanksAndSemicolonsLoadUnchanged) {
  ASSERT_TRUE(call("init_mpv", {{"args", Json::array()}}));
  std::string url = server_.url("/ten.ts?name=a b;quit");
  ASSERT_TRUE(call("mpv_load", {{"url", url}}));
  ASSERT_TRUE(log_.wait_for("mpv-file-loaded", 10s));
  EXPECT_EQ(*call("mpv_get_property", {{"name", "path"}}), url);
}

TEST_F(EmbeddedPlayer, CommandsWithoutAnEngine) {
  for (const char* name : {"mpv_play", "mpv_pause", "mpv_resume", "mpv_stop", "mpv_cycle_audio", "mpv_cycle_sub",
                           "mpv_toggle_mute", "mpv_toggle_stats", "mpv_kill"}) {
    auto answer = call(name, Json::object());
    ASSERT_TRUE(answer) << name << ": " << answer.error();
    EXPECT_TRUE(answer->is_null()) << name;
  }
  EXPECT_EQ(*call("mpv_get_property", {{"name", "pause"}}), nullptr);
  EXPECT_EQ(*call("mpv_get_track_list", Json::object()), Json::array());
  EXPECT_TRUE(call("mpv_set_properties", {{"properties", Json::array({Json::array({"sub-pos", 90})})}}));

  auto fraction = call("mpv_set_audio", {{"id", 2.5}});
  ASSERT_FALSE(fraction);
  EXPECT_TRUE(fraction.error().starts_with("invalid args `id` for command `mpv_set_audio`")) << fraction.error();
  auto pair = call("mpv_set_properties", {{"properties", Json::array({Json::array({"sub-pos"})})}});
  ASSERT_FALSE(pair);
  EXPECT_TRUE(pair.error().starts_with("invalid args `properties` for command `mpv_set_properties`"));

  // The external engine is chosen by every value but "libmpv".
  set_settings({{"playerEngine", "libmpv "}});
  EXPECT_EQ(call("mpv_pause", Json::object()).error(), "IPC not connected");
  EXPECT_EQ(call("mpv_load", {{"url", "http://127.0.0.1:1/x"}}).error(), "IPC not connected");
}

// A server that takes the connection and never answers keeps its open
// waiting for mpv's network time-out (a minute): the next channel's load
// ends that open at once and plays as soon as after a channel that played.
TEST_F(EmbeddedPlayer, TheChannelAfterASilentServerStartsAtOnce) {
  LoopbackHttpServer silent{[](const LoopbackHttpServer::Request&) {
    LoopbackHttpServer::Response response;
    response.silent = true;
    return response;
  }};
  ASSERT_TRUE(call("init_mpv", {{"args", Json::array()}}));
  ASSERT_TRUE(call("mpv_load", {{"url", silent.url("/live/dead.ts")}}));
  // The open is under way: the server holds its request.
  for (auto until = std::chrono::steady_clock::now() + 20s;
       silent.requests().empty() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(silent.requests().empty());
  log_.clear();
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(call("mpv_load", {{"url", server_.url("/ten.ts")}}));
  ASSERT_TRUE(log_.wait_for("mpv-playback-restart", 60s)) << "the next channel never started";
  const auto started = log_.named("mpv-playback-restart").front().at - asked;
  EXPECT_LT(started, 10s) << "the next channel waited "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(started).count() << " ms";
}

TEST_F(EmbeddedPlayer, ANewStartEndsTheOldInstanceAndItsTasks) {
  ASSERT_TRUE(call("init_mpv", {{"args", Json::array()}}));
  ASSERT_TRUE(call("init_mpv", {{"args", Json::array()}}));
  std::vector<Json> ready;
  for (const auto& e : log_.named("mpv-ready")) ready.push_back(e.payload);
  EXPECT_EQ(ready, (std::vector<Json>{false, true, false, true}));

  // One poller left: four status events a second, not eight.
  std::this_thread::sleep_for(500ms);
  log_.clear();
  std::this_thread::sleep_for(2s);
  auto statuses = log_.named("mpv-status").size();
  EXPECT_GE(statuses, 6u);
  EXPECT_LE(statuses, 10u);

  // Pairs of one name: the later value is the one written.
  ASSERT_TRUE(call("mpv_set_properties",
                   {{"properties", Json::array({Json::array({"sub-delay", 1}), Json::array({"sub-pos", 90}),
                                                Json::array({"sub-delay", 2.5})})}}));
  EXPECT_EQ(*call("mpv_get_property", {{"name", "sub-delay"}}), 2.5);
  EXPECT_EQ(*call("mpv_get_property", {{"name", "sub-pos"}}), 90);
}

TEST_F(EmbeddedPlayer, PropertiesAreWrittenInTheirOrderAndEachOneIsTried) {
  ASSERT_TRUE(call("init_mpv", {{"args", Json::array()}}));
  const std::string refused = expect_properties_in_list_order();
  EXPECT_TRUE(refused.starts_with("This player option cannot be set from the page: volume; ")) << refused;
  EXPECT_NE(refused.find("; set_property aid error: Raw("), std::string::npos) << refused;
}

TEST_F(EmbeddedPlayer, ASocksProxyIsNotPassedOnSilently) {
  harness_.states.try_get<platform::ActiveProxy>()->apply(
      {{"socks5ProxyEnabled", true}, {"socks5ProxyServer", "127.0.0.1:1080"}});
  ASSERT_TRUE(call("init_mpv", {{"args", Json::array()}}));
  // mpv would take it for an HTTP proxy it cannot speak; it gets none...
  EXPECT_EQ(*call("mpv_get_property", {{"name", "http-proxy"}}), "");
  // ...and the player log says that streams go direct.
  auto lines = harness_.states.try_get<MpvCoreState>()->log()->lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("SOCKS5 proxy cannot be used by the player") != std::string::npos;
  }));
}

TEST(PlayerLog, KeepsTheNewestLines) {
  PlayerLog log;
  for (std::size_t i = 0; i <= PlayerLog::kCapacity; ++i) log.append(std::to_string(i));
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), PlayerLog::kCapacity);
  EXPECT_EQ(lines.front(), "1");
  EXPECT_EQ(lines.back(), std::to_string(PlayerLog::kCapacity));
}

TEST(PlayerEngineChoice, OnlyLibmpvInAnyCaseOrNoValueIsTheEmbeddedEngine) {
  const std::pair<std::optional<Json>, PlayerEngine> cases[] = {
      {Json("libmpv"), PlayerEngine::LibMpv},   {Json("LIBMPV"), PlayerEngine::LibMpv},
      {Json("LibMpv"), PlayerEngine::LibMpv},   {Json("libmpv "), PlayerEngine::Sidecar},
      {Json(" libmpv"), PlayerEngine::Sidecar}, {Json("sidecar"), PlayerEngine::Sidecar},
      {Json(1), PlayerEngine::Sidecar},         {Json(nullptr), PlayerEngine::Sidecar},
      {std::nullopt, PlayerEngine::LibMpv},
  };
  for (const auto& [value, engine] : cases) EXPECT_EQ(engine_from_setting(value), engine) << (value ? value->dump() : "none");
}

}  // namespace
}  // namespace zelmo::player
