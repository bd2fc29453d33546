// The playback hand-off of the embedded Jellyfin client: what the Jellyfin
// server hears (the fake of tests/fixtures/fake_jellyfin on 127.0.0.1, with
// the user's LAN sources allowed) as our player starts, runs, pauses and
// ends, driven by `mpv-status` on a clock of the test's own.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <thread>

#include "base/redaction.hpp"
#include "jellyfin/embed_script.hpp"
#include "jellyfin/jellyfin_commands.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/file_text.hpp"
#include "support/jsc_embed_page.hpp"
#include "support/log_lines.hpp"
#include "support/python_fixture_server.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_folder.hpp"
#include "support/test_paths.hpp"

namespace zelmo::jellyfin {
namespace playback_reports_test {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Drops the first argument so that the script's path becomes its own argv[0], and runs it under
// the name __main__ so that its main block executes.
constexpr const char* kRunServer =
    "import runpy, sys; sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')";
// The dashes are there on purpose: the reports must carry the same id without them.
constexpr const char* kItem = "ABCDEF12-3456-7890-ABCD-EF1234567890";

// Time stands still until a test calls advance(), so delays of seconds cost nothing. The wall
// clock is fixed, which makes the session id predictable: zelmo-1700000000123.
class TestClock : public PlaybackClock {
 public:
  Clock::time_point now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  std::chrono::system_clock::time_point wall() override {
    return std::chrono::system_clock::time_point(1700000000123ms);
  }
  // Only files the callback under its due time; it runs inside a later advance(). The multimap
  // keeps several timers that are due at the same moment.
  void after(commands::Runtime&, std::chrono::milliseconds delay, std::function<void()> then) override {
    std::lock_guard lock(mutex_);
    timers_.emplace(now_ + delay, std::move(then));
  }
  // Moves the time on, running the timers that fall due on the way.
  void advance(Clock::duration by) {
    std::unique_lock lock(mutex_);
    const auto until = now_ + by;
    // The condition is read anew on each round, so a timer set by a callback also runs if it falls
    // due within the same span.
    while (!timers_.empty() && timers_.begin()->first <= until) {
      auto [at, then] = std::move(*timers_.begin());
      timers_.erase(timers_.begin());
      // The callback sees its own due time as now, so a delay it sets counts from there and not
      // from the end of the span.
      now_ = at;
      // The callback may call now() or after(), which take this same mutex; holding it here would
      // deadlock.
      lock.unlock();
      then();
      lock.lock();
    }
    now_ = until;
  }

 private:
  std::mutex mutex_;
  Clock::time_point now_{1000s};
  std::multimap<Clock::time_point, std::function<void()>> timers_;
};

class PlaybackReports : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.started());
    // The stream is a temporary, closed at the end of the statement, so the settings are on disk
    // before the registry is created on that folder.
    std::ofstream(folder_.path() / ".settings.dat") << Json{{"settings", {{"allowLanSources", true}}}}.dump();
    harness_.states.manage(std::make_shared<store::StoreRegistry>(folder_.path(), [key = folder_.path() / ".key"] {
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    }));
    harness_.states.manage(state_);
    harness_.states.manage<EmbedHost>(page_);
    // Placing the video is replaced by a counter, and the reports take their time and timers from
    // the test's clock.
    register_jellyfin_commands(harness_.table,
                               {.fill_video = [this](commands::AppHandle&) { ++filled_; }, .clock = clock_});
    harness_.events.listen_desktop("jellyfin:playback-state",
                                   [this](const Json& payload) { ended_events_.push_back(payload); });
    auto opened = harness_.call("jellyfin_embed_open", {{"url", server_.url("/web/index.html")},
                                                        {"x", 0}, {"y", 0}, {"width", 800}, {"height", 600}});
    ASSERT_TRUE(opened.has_value()) << opened.error();
  }

  std::string play_url(const std::string& query) const { return server_.url("/Videos/") + kItem + "/stream?" + query; }
  // An ASSERT in here leaves only this helper; the calling test goes on after a failed hand-off.
  void confirm(const std::string& url) {
    auto done = harness_.call("jellyfin_confirm_playback", {{"url", url}});
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_TRUE(done->is_null());
  }
  // An end of file is told by coreIdle and eofReached together, so `ended` sets both.
  void status(bool playing, double position, bool ended = false) {
    harness_.events.emit("mpv-status",
                         {{"playing", playing}, {"position", position}, {"coreIdle", ended}, {"eofReached", ended}});
  }
  // The POST lines the server printed for `path` so far.
  std::vector<std::string> posts(const std::string& path) const {
    // The blank after the path matters: without it "/Sessions/Playing" would also count the lines
    // of /Sessions/Playing/Progress and /Sessions/Playing/Stopped.
    std::vector<std::string> out;
    for (const std::string& line : server_.lines())
      if (line.starts_with("POST " + path + " ")) out.push_back(line);
    return out;
  }
  // Waits until the server saw `count` POSTs to `path`.
  bool saw(const std::string& path, std::size_t count) {
    // Waits in real time, up to 20 s, because the server is a process of its own that the test's
    // clock does not move. It is satisfied by `count` or more, so exact numbers need a check of
    // posts().
    for (auto until = Clock::now() + 20s; Clock::now() < until; std::this_thread::sleep_for(20ms))
      if (posts(path).size() >= count) return true;
    return false;
  }
  // The body of the n-th POST to `path`.
  Json body(const std::string& path, std::size_t n = 0) const {
    // at() throws when the POST has not arrived yet, so call saw() first.
    const std::string line = posts(path).at(n);
    // The body is the last field of the line, after the final " | "; the 3 skips that separator.
    return Json::parse(line.substr(line.rfind(" | ") + 3));
  }

  testing::TempFolder folder_;
  zelmo::testing::PythonFixtureServer server_{
      kRunServer, {(zelmo::testing::fixtures_dir() / "fake_jellyfin" / "server.py").string()}};
  zelmo::testing::CommandHarness harness_;
  std::shared_ptr<JellyfinEmbedState> state_ = std::make_shared<JellyfinEmbedState>();
  std::shared_ptr<testing::JscEmbedPage> page_ = std::make_shared<testing::JscEmbedPage>();
  std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
  std::atomic<int> filled_{0};
  std::vector<Json> ended_events_;
  testing::LogLines logs_;
};

TEST_F(PlaybackReports, TheServerHearsTheStartProgressPausesAndTheEnd) {
  // 50000000 ticks are 5 s at 10,000,000 ticks a second, the scale of all positions below.
  confirm(play_url("api_key=k&mediaSourceId=m&startTimeTicks=50000000"));
  ASSERT_TRUE(saw("/Sessions/Playing", 1));
  // The authorization header puts the device name in double quotes, so quotes within the name are
  // expected as apostrophes.
  const std::string device = [] {
    std::string name = machine_name();
    std::ranges::replace(name, '"', '\'');
    return name;
  }();
  EXPECT_EQ(posts("/Sessions/Playing")[0],
            "POST /Sessions/Playing k | MediaBrowser Client=\"Zelmo\", Device=\"" + device +
                "\", Version=\"2.5.7\", Token=\"k\" | "
                R"({"ItemId":"ABCDEF1234567890ABCDEF1234567890","MediaSourceId":"m","PositionTicks":50000000,)"
                R"("IsPaused":false,"PlayMethod":"DirectPlay","PlaySessionId":"zelmo-1700000000123",)"
                R"("PlaybackStartTimeTicks":50000000,"VolumeLevel":100})");
  EXPECT_EQ(page_->focused, 1);

  // The status at 7 s must send nothing and the one at 8 s must report: the first progress body
  // holds 130000000 ticks, position 13 and not 12.
  clock_->advance(7s);
  status(true, 12);
  clock_->advance(1s);
  status(true, 13);
  ASSERT_TRUE(saw("/Sessions/Playing/Progress", 1));
  EXPECT_EQ(body("/Sessions/Playing/Progress", 0),
            Json::parse(R"({"ItemId":"ABCDEF1234567890ABCDEF1234567890","MediaSourceId":"m","PositionTicks":130000000,
                           "IsPaused":false,"PlayMethod":"DirectPlay","PlaySessionId":"zelmo-1700000000123",
                           "PlaybackStartTimeTicks":50000000,"EventName":"timeupdate"})"));
  // A change between playing and paused is reported at once; the clock has not moved since the
  // last report.
  status(false, 14);
  ASSERT_TRUE(saw("/Sessions/Playing/Progress", 2));
  status(false, 14);  // a paused player sends nothing more
  status(true, 0);    // no position: the last one known
  ASSERT_TRUE(saw("/Sessions/Playing/Progress", 3));
  EXPECT_EQ(body("/Sessions/Playing/Progress", 1)["EventName"], "pause");
  EXPECT_EQ(body("/Sessions/Playing/Progress", 1)["IsPaused"], true);
  EXPECT_EQ(body("/Sessions/Playing/Progress", 2)["EventName"], "unpause");
  // The status gave position 0, so the 14 s of the pause are sent again: 140000000 ticks.
  EXPECT_EQ(body("/Sessions/Playing/Progress", 2)["PositionTicks"], 140000000);

  status(false, 20, true);
  ASSERT_TRUE(saw("/Sessions/Playing/Stopped", 1));
  EXPECT_EQ(body("/Sessions/Playing/Stopped"),
            Json::parse(R"({"ItemId":"ABCDEF1234567890ABCDEF1234567890","MediaSourceId":"m","PositionTicks":200000000,
                           "PlaySessionId":"zelmo-1700000000123","Failed":false})"));
  // The hand-off is 8 s old here, past the four seconds before which an end is not announced.
  ASSERT_EQ(ended_events_.size(), 1u);
  EXPECT_EQ(ended_events_[0], (Json{{"playing", false}}));
  EXPECT_EQ(page_->scripts().back(), "window.__zelmoOnPlaybackEnded && window.__zelmoOnPlaybackEnded();");
  status(false, 20, true);
  // That nothing more is sent cannot be waited for, so a short real pause gives a stray POST time
  // to show up before the counts are compared.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(posts("/Sessions/Playing/Stopped").size(), 1u);
  EXPECT_EQ(posts("/Sessions/Playing/Progress").size(), 3u);
  EXPECT_EQ(ended_events_.size(), 1u);
}

TEST_F(PlaybackReports, TheEndIsAnnouncedNotBeforeFourSeconds) {
  confirm(play_url("api_key=k"));
  clock_->advance(2s);
  // Two seconds in, the server is told of the stop, but neither the page nor the desktop's
  // listeners hear of an end.
  status(false, 3, true);
  ASSERT_TRUE(saw("/Sessions/Playing/Stopped", 1));
  EXPECT_TRUE(ended_events_.empty());
  clock_->advance(2s);
  // Exactly four seconds is enough. The repeated end of file now brings the announcement that was
  // held back.
  status(false, 3, true);
  EXPECT_EQ(ended_events_.size(), 1u);
  // The URL names no media source, and the report then carries an empty string instead of leaving
  // the key out.
  EXPECT_EQ(body("/Sessions/Playing/Stopped")["MediaSourceId"], "");
}

TEST_F(PlaybackReports, ANewItemStopsTheOneBeforeAndTheEndIsSentOnce) {
  confirm(play_url("api_key=k&mediaSourceId=first"));
  status(true, 30);
  // This server address has a base path, so the reports of the new item go to /media/Sessions/...,
  // while the stop of the first still goes to the root.
  confirm(server_.url("/media/Audio/0a1b2c3d/universal?api_key=k&mediaSourceId=second"));
  ASSERT_TRUE(saw("/Sessions/Playing", 1));
  ASSERT_TRUE(saw("/Sessions/Playing/Stopped", 1));
  EXPECT_EQ(body("/Sessions/Playing/Stopped")["MediaSourceId"], "first");
  // The stop uses the last position the player gave, 30 s, as no end was ever seen for the first
  // item.
  EXPECT_EQ(body("/Sessions/Playing/Stopped")["PositionTicks"], 300000000);
  ASSERT_TRUE(saw("/media/Sessions/Playing", 1));
  EXPECT_EQ(body("/media/Sessions/Playing")["ItemId"], "0a1b2c3d");

  // The page may tell of the end more than once: its script runs each time, but the server gets a
  // single stop.
  for (int i = 0; i < 2; ++i) {
    auto done = harness_.call("jellyfin_embed_notify_playback_ended",
                              {{"positionTicks", 77}, {"targetItemId", " it's\\x "}});
    ASSERT_TRUE(done.has_value()) << done.error();
  }
  ASSERT_TRUE(saw("/media/Sessions/Playing/Stopped", 1));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(posts("/media/Sessions/Playing/Stopped").size(), 1u);
  // The ticks given by the page are sent as they are.
  EXPECT_EQ(body("/media/Sessions/Playing/Stopped")["PositionTicks"], 77);
  const auto scripts = page_->scripts();
  // The id is trimmed, and its quote and backslash are escaped so that it stays one JavaScript
  // string: it's\x becomes 'it\'s\\x'.
  EXPECT_EQ(scripts.back(), "window.__zelmoOnPlaybackEnded && window.__zelmoOnPlaybackEnded('it\\'s\\\\x');");
  EXPECT_EQ(scripts[scripts.size() - 2], scripts.back());
  // Ended: a late end of file announces nothing.
  clock_->advance(10s);
  // Ten seconds have passed, so it is the finished hand-off and not the four-second rule that
  // keeps this silent.
  status(false, 3, true);
  EXPECT_TRUE(ended_events_.empty());
}

TEST_F(PlaybackReports, TheVideoIsPlacedAgainWhileTheHandOffStands) {
  confirm(play_url("api_key=k"));
  // The first placement happens during the confirmation itself, before the clock moves.
  EXPECT_EQ(filled_, 1);
  clock_->advance(200ms);
  EXPECT_EQ(filled_, 2);
  // 200 ms + 400 ms: the third placement is due by 600 ms.
  clock_->advance(400ms);
  EXPECT_EQ(filled_, 3);
  ASSERT_TRUE(harness_.call("jellyfin_embed_notify_playback_ended", Json::object()).has_value());
  clock_->advance(5s);
  // Placements still due when the hand-off ended must not touch the video.
  EXPECT_EQ(filled_, 3);
  confirm(play_url("api_key=k"));
  clock_->advance(5s);
  // A full run places the video five times within 5 s, one at once and four on timers: 3 + 5 = 8.
  EXPECT_EQ(filled_, 8);
}

TEST_F(PlaybackReports, URLsOffTheServerOrWithAnUnsendableKeyReportNothing) {
  // Sends the debug log into the test's folder, where it is read back below; it has to stand
  // before the first confirmation writes to it.
  zelmo::testing::ScopedEnvironment environment{{"XDG_DATA_HOME", folder_.path().string()}};
  state_->debug_logging_enabled = true;
  // Five hand-offs that must report nothing: another host, a key with a line break, a key with a
  // double quote, a file URL, and a path that is neither Videos nor Audio. Each still answers
  // without an error.
  confirm("http://127.0.0.2:1/Videos/" + std::string(kItem) + "/stream?api_key=k");
  confirm(play_url("api_key=a%0d%0aX:1"));
  confirm(play_url("api_key=a%22b"));
  confirm("file:///Videos/" + std::string(kItem));
  confirm(server_.url("/Items/") + kItem);
  EXPECT_EQ(logs_.count(base::LogLevel::warn, "skipping server progress reporting"), 5u);
  confirm(play_url("mediaSourceId=m"));  // no key: sent empty
  ASSERT_TRUE(saw("/Sessions/Playing", 1));
  // One POST in all proves that none of the five before it reached the server.
  EXPECT_EQ(posts("/Sessions/Playing").size(), 1u);
  EXPECT_TRUE(posts("/Sessions/Playing")[0].find("Token=\"\"") != std::string::npos);
  EXPECT_FALSE(logs_.any_at_or_above(base::LogLevel::debug, "api_key=k"));
  EXPECT_FALSE(logs_.any_at_or_above(base::LogLevel::debug, "Token=\"k\""));
  EXPECT_FALSE(logs_.any_at_or_above(base::LogLevel::debug, "a\r\nX:1"));
  const std::string log = zelmo::testing::file_text(folder_.path() / "com.vantrel.player" / "logs" / "jellyfin.log");
  // The log keeps the URL readable but shows *** in place of the key.
  EXPECT_NE(log.find("[INFO] Playback confirmed for URL: " + play_url("api_key=***")), std::string::npos) << log;
  EXPECT_EQ(log.find("api_key=k"), std::string::npos) << log;
  EXPECT_EQ(log.find("api_key=a"), std::string::npos) << log;
}

// The port 80 is dropped from an http address. "%2B42" decodes to "+42" and gives 42, while a bare
// "+" decodes to a blank and gives 0, as do a negative number and one beyond 64 bits. An id needs
// eight hex digits: seven give no result, and "0a1b2c3g" is passed over, so it stays in the
// server's path and the next /Videos/ counts.
TEST(PlayUrl, TheServerKeyItemAndStartComeFromTheURL) {
  struct Case {
    const char* url;
    const char* server;  // nullptr: no result
    const char* item;
    std::uint64_t start;
  } cases[] = {
      {"https://h.example/Videos/ABCDEF12-3456-7890-ABCD-EF1234567890/stream?api_key=k&startTimeTicks=50000000",
       "https://h.example", "ABCDEF1234567890ABCDEF1234567890", 50000000},
      {"http://h:8096/jellyfin/Videos/0a1b2c3d-4e5f-6789-abcd-ef0123456789/stream", "http://h:8096/jellyfin",
       "0a1b2c3d4e5f6789abcdef0123456789", 0},
      {"http://h:80/media/audio/0a1b2c3d/x?startTimeTicks=%2B42", "http://h/media", "0a1b2c3d", 42},
      {"http://h/Videos/0a1b2c3/x?startTimeTicks=+42", nullptr, nullptr, 0},
      {"http://h/Videos/0a1b2c3g/Videos/0a1b2c3d?startTimeTicks=+42", "http://h/Videos/0a1b2c3g", "0a1b2c3d", 0},
      {"http://h/Videos/0a1b2c3d?startTimeTicks=-42", "http://h", "0a1b2c3d", 0},
      {"http://h/Videos/0a1b2c3d?startTimeTicks=123456789012345678901", "http://h", "0a1b2c3d", 0},
      {"http://h/Items/0a1b2c3d", nullptr, nullptr, 0},
      {"not a url", nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    auto parts = parse_play_url(c.url);
    if (!c.server) {
      EXPECT_FALSE(parts.has_value()) << c.url;
      continue;
    }
    ASSERT_TRUE(parts.has_value()) << c.url;
    EXPECT_EQ(parts->server_url, c.server) << c.url;
    EXPECT_EQ(parts->item_id, c.item) << c.url;
    EXPECT_EQ(parts->start_time_ticks, c.start) << c.url;
  }
  // Parsing decodes the key and keeps its line break; refusing it is left to is_sendable_key. Of
  // two api_key values the first counts.
  auto keyed = parse_play_url("http://h/Videos/0a1b2c3d?api_key=a%0d%0aX:1&mediaSourceId=m&api_key=second");
  ASSERT_TRUE(keyed.has_value());
  EXPECT_EQ(keyed->api_key, "a\r\nX:1");
  EXPECT_EQ(keyed->media_source_id, "m");
  EXPECT_FALSE(is_sendable_key(keyed->api_key));
  // A missing media source stays distinct from an empty one here; only the report turns it into
  // "".
  EXPECT_FALSE(parse_play_url("http://h/Videos/0a1b2c3d")->media_source_id.has_value());
}

}  // namespace playback_reports_test
}  // namespace zelmo::jellyfin
