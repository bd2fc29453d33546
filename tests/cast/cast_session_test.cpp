// Cast sessions through the bridge commands, against a fake receiver on
// 127.0.0.1: connecting, the status reports, media commands, heartbeat
// failures and reconnects, and a session that ends while the next one starts.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cast/cast_commands.hpp"
#include "cast/cast_discovery.hpp"
#include "cast/cast_manager.hpp"
#include "cast/cast_messages.hpp"
#include "cast/cast_session.hpp"
#include "platform/address_rules.hpp"
#include "support/command_harness.hpp"
#include "support/fake_cast_receiver.hpp"
#include "support/injected_mdns.hpp"
#include "support/local_sources_store.hpp"
#include "support/temp_folder.hpp"
#include "support/log_lines.hpp"

namespace zelmo::cast {
namespace {

using testing::CommandHarness;
using testing::FakeCastReceiver;
using testing::LogLines;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// Every `cast-status` the page would hear, in order.
class StatusLog {
 public:
  // The listener captures `this`, so the log must stay alive for as long as events can arrive. The
  // fixture ensures that by stopping the sessions in TearDown, before its members are destroyed.
  explicit StatusLog(commands::EventHub& hub) {
    hub.listen_desktop(std::string(kCastStatusEvent), [this](const Json& payload) {
      std::lock_guard lock(mutex_);
      statuses_.push_back({payload, std::chrono::steady_clock::now()});
      changed_.notify_all();
    });
  }
  // The arrival time is kept with the payload so that a test can check the spacing of reports. The
  // steady clock is immune to changes of the system time.
  struct Status {
    Json payload;
    std::chrono::steady_clock::time_point at;
  };
  // Returns a copy made under the lock, so a test can walk through it while a session goes on
  // adding reports. Later reports are not in the copy.
  std::vector<Status> all() const {
    std::lock_guard lock(mutex_);
    return statuses_;
  }
  bool wait_for_count(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return statuses_.size() >= count; });
  }
  // Waits for a status (after the first `from`) that `match` accepts.
  template <class Match>
  std::optional<Json> wait_for(Match match, std::chrono::milliseconds limit, std::size_t from = 0) {
    // Each wake-up scans again from `from`, so a report that arrived before the call counts too.
    // Pass the current size as `from` to accept new reports only. `match` runs with the mutex held
    // and must not call back into this log. On a timeout the result is empty.
    std::unique_lock lock(mutex_);
    std::optional<Json> found;
    changed_.wait_for(lock, limit, [&] {
      for (std::size_t i = from; i < statuses_.size(); ++i)
        if (match(statuses_[i].payload)) {
          found = statuses_[i].payload;
          return true;
        }
      return false;
    });
    return found;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Status> statuses_;
};

// Compared as a whole object, so a missing, extra or changed field makes a report count as not
// disconnected. The volume here is 1.0, not the last one the receiver reported.
const Json kDisconnected = Json::parse(
    R"({"connected":false,"deviceName":"","playerState":"IDLE","currentTime":0.0,"duration":0.0,"volume":1.0,"muted":false})");

bool is_disconnected(const Json& status) { return status == kDisconnected; }

// What the fake receiver does: a well-behaved receiver with the default
// media receiver, unless a switch says otherwise.
struct ReceiverBehaviour {
  // The switches are atomic because a test may flip them while the receiver is running its script.
  std::atomic<bool> silent{false};
  std::atomic<bool> reset_next_ping{false};
  std::atomic<bool> reset_first_launch{false};
  std::atomic<bool> refuse_launch{false};
  std::atomic<int> launch_pause_ms{0};
  std::atomic<bool> omit_muted{false};

  // Guards the three values below, which make up the receiver's state and change as requests come
  // in.
  std::mutex mutex;
  float level = 0.5f;
  bool muted = false;
  bool launched = false;

  // Takes the mutex itself, so a caller must not already hold it: std::mutex cannot be locked
  // twice by one thread. The script's own locks end with their branches, before this is called.
  Json receiver_status(std::uint32_t id) {
    std::lock_guard lock(mutex);
    return testing::receiver_status_json(id, level, omit_muted ? std::nullopt : std::optional<bool>(muted), launched);
  }

  // The media session is 1 and the duration 120.5 whatever was loaded. The tests look for exactly
  // these values in the session info and the status reports.
  static Json media_status(std::uint32_t id, std::string_view state, double time) {
    return {{"requestId", id},
            {"type", "MEDIA_STATUS"},
            {"status", Json::array({{{"mediaSessionId", 1},
                                     {"playerState", state},
                                     {"currentTime", time},
                                     {"media",
                                      {{"contentId", "http://127.0.0.1/stream"},
                                       {"streamType", "LIVE"},
                                       {"contentType", "video/mp2t"},
                                       {"duration", 120.5}}}}})}};
  }

  // The returned function captures `this`, so the behaviour must outlive the receiver that runs
  // it. The tests declare the behaviour first, which makes it the last of the two to be destroyed.
  FakeCastReceiver::Script script() {
    return [this](const FakeCastReceiver::Received& received, FakeCastReceiver::Answer& answer) {
      // Says nothing but leaves the connection open, so the sender runs into its reply limit
      // instead of a connection error.
      if (silent) return;
      // With exceptions turned off, a payload that is not JSON gives a discarded value. That is no
      // object, so the next line ignores the message.
      const Json json = Json::parse(received.message.payload, nullptr, false);
      if (!json.is_object()) return;
      const std::string type = json.value("type", "");
      const std::string& ns = received.message.ns;
      // Replies repeat the request's id, which is how a sender matches an answer to its question.
      // A message without an id counts as 0.
      const auto id = json.value("requestId", std::uint32_t{0});
      if (ns == kHeartbeatNamespace && type == "PING") {
        // The exchange clears the switch as it reads it, so a single ping is hit and the
        // connection that follows answers normally.
        if (reset_next_ping.exchange(false)) {
          answer.reset();
          return;
        }
        answer.send(kHeartbeatNamespace, R"({"type":"PONG"})");
      } else if (ns == kReceiverNamespace) {
        if (type == "LAUNCH") {
          // This switch is not cleared. The connection number limits it instead: a LAUNCH on the
          // second connection gets through, as the reconnect test needs.
          if (received.connection == 1 && reset_first_launch) {
            answer.reset();
            return;
          }
          // Returns before `launched` is set, so later status replies still show no running
          // application.
          if (refuse_launch) {
            answer.send(ns, Json{{"requestId", id}, {"type", "LAUNCH_ERROR"}, {"reason", "NOT_FOUND"}}.dump());
            return;
          }
          // Pauses before the reply, which keeps the sender waiting inside its launch. The test
          // with two receivers uses this to connect to the second one in the meantime.
          if (launch_pause_ms) answer.pause(std::chrono::milliseconds(launch_pause_ms.load()));
          std::lock_guard lock(mutex);
          launched = true;
        } else if (type == "SET_VOLUME") {
          std::lock_guard lock(mutex);
          const Json& volume = json["volume"];
          // A null level or mute means "leave it as it is". Toggling mute sends
          // {"level":null,"muted":true}, which changes only the mute.
          if (volume["level"].is_number()) level = volume["level"].get<float>();
          if (volume["muted"].is_boolean()) muted = volume["muted"].get<bool>();
        } else if (type == "STOP") {
          std::lock_guard lock(mutex);
          launched = false;
        }
        // Requests on this namespace that were not refused or reset end here, a plain status query
        // included. Since the state is changed first, the reply to SET_VOLUME already carries the
        // new volume.
        answer.send(ns, receiver_status(id).dump());
      } else if (ns == kMediaNamespace) {
        // Only LOAD is answered with BUFFERING. A report of PLAYING therefore proves that the
        // session has received a media status after the one for its load.
        answer.send(ns, media_status(id, type == "LOAD" ? "BUFFERING" : "PLAYING", 12.5).dump());
      }
    };
  }
};

// The requests of `type` the receiver got (on any namespace).
std::vector<FakeCastReceiver::Received> requests(const FakeCastReceiver& receiver, std::string_view type) {
  // Keeps the order of arrival, so tests may index the result: requests(receiver, "STOP")[0] is
  // the first STOP received. It is a fresh copy at each call.
  std::vector<FakeCastReceiver::Received> out;
  for (auto& received : receiver.received())
    if (payload_of(received).value("type", "") == type) out.push_back(received);
  return out;
}

// Tests `done` before looking at the time, so a condition that already holds succeeds even with a
// limit of zero. `done` is called about every 10 ms and must bear being repeated.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A clock that runs `factor` times as fast as the real one.
CastClock fast_clock(int factor) {
  // Fast and real time agree at this moment and drift apart from here on: with a factor of 50, one
  // real second later the clock has moved 50 seconds. It does not run backwards, since the steady
  // clock does not.
  const auto start = std::chrono::steady_clock::now();
  return CastClock{[start, factor] { return start + (std::chrono::steady_clock::now() - start) * factor; }};
}

// Short enough that heartbeats, failures and reconnects happen within a
// test's second or two.
CastTimings quick_timings() {
  // Starts from the defaults, so a duration not set below keeps its real length.
  CastTimings timings;
  timings.heartbeat_interval = 150ms;
  timings.failed_ping_sleep = 20ms;
  timings.idle_sleep = 10ms;
  timings.read_timeout = 50ms;
  return timings;
}

// Drives a real CastManager through the bridge commands while discovery is fed by hand. Each test
// calls start() itself, because some need other timings, and then connect(), which announces the
// receiver first. TearDown ends whatever sessions are still running.
class CastSession : public ::testing::Test {
 protected:
  void start(CastTimings timings = quick_timings()) {
    // The manager asks this factory for its mDNS daemon, so no real network is searched. The
    // lambda holds its own share of `mdns`, through which the tests later push announcements.
    manager = std::make_shared<CastManager>(std::move(timings), [mdns = mdns] {
      return std::expected<std::unique_ptr<MdnsDaemon>, std::string>(std::make_unique<testing::InjectedDaemon>(mdns));
    });
    // The commands work on the state held by the harness, so the manager is put there before a
    // test can call one.
    harness.states.manage(manager);
    // The links of the tests name 127.0.0.1.
    stores = testing::manage_local_sources_store(harness.states, folder.path());
    register_cast_commands(harness.table);
  }
  // Runs after the test body, when its local receivers are gone but the fixture's members still
  // exist. Sessions must end here, as they report into the harness and the status log. The early
  // return covers a test that failed before start().
  void TearDown() override {
    if (!manager) return;
    manager->stop_sessions(15s);
    EXPECT_EQ(manager->running_sessions(), 0u);
    manager->discovery().stop();
  }

  // Discovery hears a receiver at 127.0.0.1:`port`, as the LAN would announce it.
  void announce(std::uint16_t port, const std::string& name) {
    // Must also succeed when discovery is already running: tests with several receivers announce
    // more than once on the same manager.
    EXPECT_TRUE(manager->discovery().start(harness.events));
    // The daemon may not exist yet when start() returns, and there is nothing to push the
    // announcement into until it does.
    EXPECT_TRUE(wait_until([&] { return mdns->current() != nullptr; }, 5s));
    const std::string fullname = "Fake-" + std::to_string(port) + "._googlecast._tcp.local.";
    mdns->current()->push(browse::Resolved{
        ResolvedService{fullname, {"fn=" + name}, {ServiceAddress{platform::IpAddress::v4_of(127, 0, 0, 1), 0}}, port}});
    // Waits until the receiver is listed, because cast_connect refuses one that discovery does not
    // know. Connecting straight after the push could be too early.
    EXPECT_TRUE(wait_until(
        [&] {
          auto devices = manager->discovery().devices();
          return std::ranges::any_of(devices, [&](const CastDeviceInfo& device) { return device.id == fullname; });
        },
        5s));
  }

  // Announces the receiver under the same name and port that it then connects to. Each test
  // receiver has its own port, and with it its own service name.
  commands::CommandResult connect(const FakeCastReceiver& receiver, std::string name = "Fake") {
    announce(receiver.port(), name);
    return harness.call("cast_connect", {{"ip", "127.0.0.1"}, {"port", receiver.port()}, {"name", name}});
  }

  testing::TempFolder folder;
  std::shared_ptr<testing::InjectedMdns> mdns = std::make_shared<testing::InjectedMdns>();
  std::shared_ptr<store::StoreRegistry> stores;
  CommandHarness harness;
  // Declared after `harness`, whose event hub it needs at construction. Members are built in the
  // order of declaration, so swapping the two would use the hub before it exists.
  StatusLog statuses{harness.events};
  std::shared_ptr<CastManager> manager;
};

TEST_F(CastSession, connect_reports_the_receivers_volume_now_and_every_three_seconds) {
  start(CastTimings{});  // the real durations
  ReceiverBehaviour behaviour;
  FakeCastReceiver receiver(behaviour.script());

  auto connected = connect(receiver);
  ASSERT_TRUE(connected) << connected.error();
  EXPECT_EQ(*connected, nullptr);
  // Report 0 comes from connecting, 1 from the first heartbeat and 2 from the regular interval, so
  // with real durations the third is due after a little over three seconds.
  ASSERT_TRUE(statuses.wait_for_count(3, 8s));
  const auto seen = statuses.all();
  const Json expected = Json::parse(
      R"({"connected":true,"deviceName":"Fake","playerState":"IDLE","currentTime":0.0,"duration":0.0,"volume":0.5,"muted":false})");
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(seen[i].payload, expected) << i;
  // The first report follows the first heartbeat at once, the next one three
  // seconds later.
  EXPECT_LT(seen[1].at - seen[0].at, 1500ms);
  // The bounds leave 200 ms below and a second above the three seconds, for thread scheduling and
  // the exchange with the receiver.
  EXPECT_GE(seen[2].at - seen[1].at, 2800ms);
  EXPECT_LT(seen[2].at - seen[1].at, 4000ms);
  ASSERT_EQ(manager->session_info()->device_name, "Fake");

  // The second round finds no session and must succeed all the same, with the same null answer.
  for (int i = 0; i < 2; ++i) {
    auto disconnected = harness.call("cast_disconnect", Json::object());
    ASSERT_TRUE(disconnected) << disconnected.error();
    EXPECT_EQ(*disconnected, nullptr);
  }
  EXPECT_FALSE(manager->session_info());
  ASSERT_TRUE(wait_until([&] { return manager->running_sessions() == 0; }, 5s));
  const auto after = statuses.all();
  // Three connected reports plus at least two disconnected ones. From index 3 on, each report must
  // be a disconnected one, so no late volume report may slip in after the session was given up.
  ASSERT_GE(after.size(), 5u);
  for (std::size_t i = 3; i < after.size(); ++i) EXPECT_TRUE(is_disconnected(after[i].payload)) << after[i].payload;
  // Polls, because a message the session has sent may reach the receiver's record a little later.
  EXPECT_TRUE(wait_until([&] { return !requests(receiver, "CLOSE").empty(); }, 2s));
  EXPECT_EQ(harness.call("cast_play", Json::object()).error(), "No active cast session");
}

TEST_F(CastSession, load_launches_the_media_receiver_and_loads_a_live_stream) {
  start();
  LogLines logs;
  ReceiverBehaviour behaviour;
  FakeCastReceiver receiver(behaviour.script());
  ASSERT_TRUE(connect(receiver));

  // Connected, but nothing loaded: the command must fail by itself, and the receiver must not see
  // a PLAY.
  auto early = harness.call("cast_play", Json::object());
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), "No media session");
  EXPECT_TRUE(requests(receiver, "PLAY").empty());

  // The path and the query carry made-up credentials, so that the log checks at the end of the
  // test can look for them.
  const std::string url = "http://127.0.0.1:9/live/alice/s3cretPw7/42.ts?api_key=k3yV4lue9";
  auto loaded = harness.call("cast_load_media",
                             {{"url", url}, {"title", "News"}, {"subtitle", "Live TV"}, {"mimeType", "video/mp2t"}});
  ASSERT_TRUE(loaded) << loaded.error();

  // Picks out the load sequence only. A CONNECT counts when it goes to T1, the launched
  // application, which leaves out the one that opened the connection to the receiver itself.
  std::vector<Json> steps;
  for (auto& received : receiver.received()) {
    const Json json = payload_of(received);
    const std::string type = json.value("type", "");
    if (type == "LAUNCH" || type == "LOAD" || (type == "CONNECT" && received.message.destination == "T1"))
      steps.push_back({{"type", type}, {"to", received.message.destination}, {"json", json}});
  }
  // The order matters: the transport id T1 is known only from the answer to LAUNCH, and the
  // virtual connection to it has to be open before LOAD is sent there.
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0]["type"], "LAUNCH");
  EXPECT_EQ(steps[0]["json"]["appId"], "CC1AD845");
  EXPECT_EQ(steps[1]["type"], "CONNECT");
  EXPECT_EQ(steps[2]["type"], "LOAD");
  EXPECT_EQ(steps[2]["to"], "T1");
  const Json& media = steps[2]["json"]["media"];
  EXPECT_EQ(media["contentId"], url);
  EXPECT_EQ(media["streamType"], "LIVE");
  EXPECT_EQ(media["contentType"], "video/mp2t");
  EXPECT_EQ(media["metadata"]["title"], "News");
  EXPECT_EQ(media["metadata"]["subtitle"], "Live TV");
  EXPECT_EQ(steps[2]["json"]["sessionId"], "S1");

  auto info = manager->session_info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->transport_id, "T1");
  EXPECT_EQ(info->session_id, "S1");
  // The media session id comes from the reply to LOAD, and the PLAY further down must name it.
  EXPECT_EQ(info->media_session_id, 1);

  // The status reports now carry the receiver's playback.
  auto playing = statuses.wait_for([](const Json& s) { return s["playerState"] == "PLAYING"; }, 3s);
  ASSERT_TRUE(playing);
  EXPECT_EQ((*playing)["currentTime"], 12.5);
  EXPECT_EQ((*playing)["duration"], 120.5);

  ASSERT_TRUE(harness.call("cast_play", Json::object()));
  ASSERT_EQ(requests(receiver, "PLAY").size(), 1u);
  EXPECT_EQ(payload_of(requests(receiver, "PLAY")[0])["mediaSessionId"], 1);
  // No position before the start.
  ASSERT_TRUE(harness.call("cast_seek", {{"seconds", -5}}));
  ASSERT_EQ(requests(receiver, "SEEK").size(), 1u);
  EXPECT_EQ(payload_of(requests(receiver, "SEEK")[0])["currentTime"], 0.0);

  // Stops the media but keeps the session: the info still exists without a transport id, and the
  // error for a later pause is "No media session", not "No active cast session".
  ASSERT_TRUE(harness.call("cast_stop", Json::object()));
  EXPECT_FALSE(manager->session_info()->transport_id);
  EXPECT_EQ(harness.call("cast_pause", Json::object()).error(), "No media session");

  // Closing the window ends the session: the media and the application are
  // stopped, then the virtual connection closed.
  ASSERT_TRUE(harness.call("cast_load_media",
                           {{"url", url}, {"title", "News"}, {"subtitle", "Live TV"}, {"mimeType", "video/mp2t"}}));
  stop_cast_session(harness.app);
  ASSERT_TRUE(wait_until([&] { return manager->running_sessions() == 0; }, 5s));
  ASSERT_TRUE(wait_until([&] { return !requests(receiver, "CLOSE").empty(); }, 2s));
  auto stops = requests(receiver, "STOP");
  ASSERT_EQ(stops.size(), 3u);  // the media stop above, then media and application at the end
  // Media first, then the application. The first entry, stops[0], belongs to the earlier
  // cast_stop.
  EXPECT_EQ(stops[1].message.ns, kMediaNamespace);
  EXPECT_EQ(stops[2].message.ns, kReceiverNamespace);
  EXPECT_EQ(payload_of(stops[2])["sessionId"], "S1");
  // A single CLOSE for the whole test shows that cast_stop did not close the connection.
  EXPECT_EQ(requests(receiver, "CLOSE").size(), 1u);

  // The host and port may appear in the log, the rest of the URL may not. The two checks below
  // search every line from debug level up, not just this one.
  EXPECT_TRUE(logs.has(base::LogLevel::info, "[Cast] Load media requested: url=\"http://127.0.0.1:9/"));
  EXPECT_TRUE(logs.has(base::LogLevel::info, "[Cast] Media loaded. Media Session ID: 1"));
  EXPECT_FALSE(logs.any_at_or_above(base::LogLevel::debug, "s3cretPw7"));
  EXPECT_FALSE(logs.any_at_or_above(base::LogLevel::debug, "k3yV4lue9"));
}

TEST_F(CastSession, a_link_the_receiver_cannot_fetch_is_refused_before_any_load) {
  start();
  LogLines logs;
  ReceiverBehaviour behaviour;
  FakeCastReceiver receiver(behaviour.script());
  // The name is the receiver's own, from the LAN: it stays on one log line.
  ASSERT_TRUE(connect(receiver, "Den\n[ERROR] forged"));
  // The line break in the name is written as a backslash and an n, so the forged "[ERROR]" stays
  // in the middle of a line instead of starting one.
  EXPECT_TRUE(logs.has(base::LogLevel::info, "Connecting to Chromecast: Den\\n[ERROR] forged at 127.0.0.1:"));
  EXPECT_FALSE(logs.any_at_or_above(base::LogLevel::debug, "Den\n"));
  for (const char* url : {"file:///x", "rtsp://h/x", "/etc/passwd", "-i http://h/x", "HTTP:x"}) {
    auto refused = harness.call("cast_load_media",
                                {{"url", url}, {"title", "T"}, {"subtitle", "Live TV"}, {"mimeType", "video/mp4"}});
    ASSERT_FALSE(refused) << url;
    EXPECT_EQ(refused.error(), kLocalFileCastError) << url;
  }
  // Without a LAUNCH either, the refusal came before the receiver's screen was touched.
  EXPECT_TRUE(requests(receiver, "LAUNCH").empty());
  EXPECT_TRUE(requests(receiver, "LOAD").empty());

  // Any letter case of the two web schemes still goes through.
  ASSERT_TRUE(harness.call("cast_load_media", {{"url", "HTTPS://127.0.0.1:9/a.m3u8"},
                                               {"title", "T"},
                                               {"subtitle", "Live TV"},
                                               {"mimeType", "application/x-mpegURL"}}));
  EXPECT_EQ(requests(receiver, "LOAD").size(), 1u);
}

TEST(cast_stream_type, live_anywhere_in_the_subtitle_means_a_live_stream) {
  // The match ignores case and word boundaries, so "olive grove" counts as live because it
  // contains "live". "DVR Recording" and an empty subtitle fall back to BUFFERED.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Live TV", "LIVE"}, {"LIVE", "LIVE"},         {"olive grove", "LIVE"},
      {"VOD", "BUFFERED"}, {"DVR Recording", "BUFFERED"}, {"", "BUFFERED"}};
  for (const auto& [subtitle, type] : cases) EXPECT_EQ(stream_type_for(subtitle), type) << subtitle;
}

TEST(cast_launch_failure, only_a_broken_connection_is_worth_a_reconnect) {
  // The decision rests on the error's text. Reset, broken pipe, timeout and end of stream mean the
  // connection is gone. A refused application would be refused again, and WouldBlock only says
  // that there is nothing to read yet.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Io(Os { code: 104, kind: ConnectionReset, message: \"Connection reset by peer\" })", true},
      {"Io(Os { code: 32, kind: BrokenPipe, message: \"Broken pipe\" })", true},
      {"Io(Os { code: 110, kind: TimedOut, message: \"Connection timed out\" })", true},
      {"Io(Error { kind: UnexpectedEof, message: \"connection closed by the receiver\" })", true},
      {"Internal(\"Could not run application (NOT_FOUND).\")", false},
      {"Io(Os { code: 11, kind: WouldBlock, message: \"Resource temporarily unavailable\" })", false},
  };
  for (const auto& [text, broken] : cases) EXPECT_EQ(is_connection_failure(text), broken) << text;
}

TEST_F(CastSession, volume_is_clamped_and_the_status_carries_the_receivers_volume_and_mute) {
  start();
  ReceiverBehaviour behaviour;
  // Set before the receiver starts, so every status up to the mute toggle lacks the `muted` field.
  behaviour.omit_muted = true;
  FakeCastReceiver receiver(behaviour.script());
  ASSERT_TRUE(connect(receiver));

  ASSERT_TRUE(harness.call("cast_set_volume", {{"level", 1.7}}));
  auto set = requests(receiver, "SET_VOLUME");
  ASSERT_EQ(set.size(), 1u);
  // Searches the raw text because the exact form matters: 1.7 is clamped to 1.0, and `muted` is
  // present as null, which leaves the mute alone.
  EXPECT_NE(set[0].message.payload.find(R"("volume":{"level":1.0,"muted":null})"), std::string::npos)
      << set[0].message.payload;
  // Counts the reports so far, so the wait accepts only later ones. It also asks for `connected`,
  // because a disconnected report has volume 1.0 too and would match by accident.
  const std::size_t seen = statuses.all().size();
  ASSERT_TRUE(statuses.wait_for([](const Json& s) { return s["volume"] == 1.0 && s["connected"] == true; }, 3s, seen));

  // A status without `muted` counts as not muted: the toggle mutes.
  ASSERT_TRUE(harness.call("cast_toggle_mute", Json::object()));
  set = requests(receiver, "SET_VOLUME");
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(payload_of(set[1])["volume"], Json::parse(R"({"level":null,"muted":true})"));
  // From here on the receiver names its mute state again, without which the reports could not show
  // that the toggle took effect.
  behaviour.omit_muted = false;
  const std::size_t now = statuses.all().size();
  ASSERT_TRUE(statuses.wait_for([](const Json& s) { return s["muted"] == true; }, 3s, now));

  ASSERT_TRUE(harness.call("cast_set_volume", {{"level", -0.5}}));
  // Index 2 is the third volume request, after the clamped 1.7 and the mute toggle. The level of
  // -0.5 is raised to 0.0.
  EXPECT_EQ(payload_of(requests(receiver, "SET_VOLUME")[2])["volume"]["level"], 0.0);
}

TEST_F(CastSession, a_silent_receiver_answers_a_command_at_its_deadline) {
  // The connection's reply limits pass fifty times as fast as real time.
  CastTimings timings;
  // Only the clock is changed, the other timings keep their defaults. A reply limit of 10 seconds,
  // for example, would pass in 0.2 real seconds.
  timings.clock = fast_clock(50);
  start(std::move(timings));
  ReceiverBehaviour behaviour;
  FakeCastReceiver receiver(behaviour.script());
  ASSERT_TRUE(connect(receiver));
  // Switched on after connecting, since the connection itself needs answers from the receiver.
  behaviour.silent = true;
  const auto started = std::chrono::steady_clock::now();
  auto answer = harness.call("cast_set_volume", {{"level", 0.3}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            "Failed to set volume: Io(Os { code: 110, kind: TimedOut, message: \"Connection timed out\" })");
  // Measured in real time, unlike the session's limits, so it catches a command that waits without
  // regard to the given clock.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST_F(CastSession, the_fourth_failed_ping_reconnects) {
  start();
  LogLines logs;
  ReceiverBehaviour behaviour;
  FakeCastReceiver receiver(behaviour.script());
  ASSERT_TRUE(connect(receiver));
  ASSERT_TRUE(harness.call("cast_load_media",
                           {{"url", "http://127.0.0.1/a.m3u8"}, {"title", "A"}, {"subtitle", "VOD"}, {"mimeType", "application/x-mpegurl"}}));
  EXPECT_EQ(requests(receiver, "LOAD").at(0).message.payload.find("\"streamType\":\"BUFFERED\"") != std::string::npos,
            true);
  // One reset is enough. It breaks the connection, so the pings after it fail on the same dead
  // connection until the count reaches four.
  behaviour.reset_next_ping = true;

  ASSERT_TRUE(wait_until([&] { return logs.has(base::LogLevel::info, "[Cast] Reconnected successfully after ping failure"); },
                         10s));
  EXPECT_TRUE(logs.has(base::LogLevel::warn, "[Cast] Ping failed 4 times, trying reconnect"));
  // The third failure must pass without this warning. Together with the line above, this fixes the
  // threshold at exactly four.
  EXPECT_FALSE(logs.has(base::LogLevel::warn, "[Cast] Ping failed 3 times"));
  // A reconnect forgets what was playing; the session goes on.
  EXPECT_FALSE(manager->session_info()->transport_id);
  // Taken after the reconnect, so the report awaited next describes the new connection and not the
  // playback from before.
  const std::size_t seen = statuses.all().size();
  auto status = statuses.wait_for([](const Json& s) { return s["connected"] == true; }, 3s, seen);
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["playerState"], "IDLE");
  // Looks at all reports since the start: the page must not have been told of a lost connection
  // that was then recovered.
  EXPECT_FALSE(std::ranges::any_of(statuses.all(), [](auto& s) { return is_disconnected(s.payload); }));
  // Connection 2 is the one made by the reconnect. A message on it shows that the session really
  // uses it.
  EXPECT_TRUE(wait_until(
      [&] { return std::ranges::any_of(receiver.received(), [](auto& r) { return r.connection == 2; }); }, 2s));
}

TEST_F(CastSession, a_refused_reconnect_reports_the_lost_connection_once) {
  start();
  LogLines logs;
  ReceiverBehaviour behaviour;
  // Held by pointer so that the test can destroy it halfway through. The behaviour it refers to is
  // declared first and lives on.
  auto receiver = std::make_unique<FakeCastReceiver>(behaviour.script());
  // Read now, because the log line checked below needs the port after the receiver is gone.
  const std::uint16_t port = receiver->port();
  ASSERT_TRUE(connect(*receiver));
  receiver.reset();  // the receiver goes away, and its port with it

  // A failed reconnect ends the session by itself; the test does not disconnect.
  ASSERT_TRUE(wait_until([&] { return manager->running_sessions() == 0; }, 10s));
  const std::string refused = "Io(Os { code: 111, kind: ConnectionRefused, message: \"Connection refused\" })";
  EXPECT_TRUE(logs.has(base::LogLevel::error,
                       "[Cast] Reconnect failed: Reconnect to 127.0.0.1:" + std::to_string(port) + " failed: " + refused));
  EXPECT_TRUE(logs.has(base::LogLevel::warn, "[Cast] Connection to device Fake lost (ping error or disconnected)"));
  const auto seen = statuses.all();
  // Exactly one: neither the failing pings nor the end of the session may repeat the report.
  EXPECT_EQ(std::ranges::count_if(seen, [](auto& s) { return is_disconnected(s.payload); }), 1);
  EXPECT_TRUE(is_disconnected(seen.back().payload));
  EXPECT_FALSE(manager->session_info());
  EXPECT_EQ(harness.call("cast_play", Json::object()).error(), "No active cast session");
}

TEST_F(CastSession, launch_reconnects_once_after_a_broken_connection_but_not_after_a_refusal) {
  struct Case {
    std::string name;
    std::function<void(ReceiverBehaviour&)> arrange;
    std::optional<std::string> error;
    std::size_t launches;
    bool reconnected;
  };
  // After a reset, LAUNCH is sent again over a new connection, which makes two, and the load
  // succeeds. A refusal is an answer over a working connection, so there is one LAUNCH and the
  // error goes to the page.
  const std::vector<Case> cases = {
      {"connection reset", [](ReceiverBehaviour& b) { b.reset_first_launch = true; }, std::nullopt, 2, true},
      {"launch refused", [](ReceiverBehaviour& b) { b.refuse_launch = true; },
       "Failed to launch media receiver: Internal(\"Could not run application (NOT_FOUND).\")", 1, false},
  };
  // Both cases share one manager, so a session must be over before the next case connects. The
  // loop's last two lines see to that.
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new log per case, so the warning from the reset case cannot count for the refused one.
    LogLines logs;
    ReceiverBehaviour behaviour;
    c.arrange(behaviour);
    FakeCastReceiver receiver(behaviour.script());
    ASSERT_TRUE(connect(receiver));
    auto loaded = harness.call("cast_load_media", {{"url", "http://127.0.0.1/a.m3u8"},
                                                   {"title", "A"},
                                                   {"subtitle", "Live"},
                                                   {"mimeType", "application/x-mpegurl"}});
    if (c.error) {
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error(), *c.error);
    } else {
      ASSERT_TRUE(loaded) << loaded.error();
    }
    EXPECT_EQ(requests(receiver, "LAUNCH").size(), c.launches);
    // Compares two booleans, so the warning must appear in the reset case and must be absent in
    // the refused one.
    EXPECT_EQ(logs.has(base::LogLevel::warn, "[Cast] Connection error on launch_app (Io(Os { code: 104, kind: ConnectionReset"),
              c.reconnected);
    // Disconnects while this round's receiver still exists, so the session ends in an orderly way
    // and not through failed pings.
    ASSERT_TRUE(harness.call("cast_disconnect", Json::object()));
    ASSERT_TRUE(wait_until([&] { return manager->running_sessions() == 0; }, 5s));
  }
}

TEST_F(CastSession, a_refused_port_fails_without_an_event) {
  start();
  // A port bound without a listener refuses connections.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port is left at zero, so the system picks a free one at bind, and getsockname below reads
  // back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // Announced like a real receiver, so the attempt passes the discovery check and the refusal
  // comes from the TCP connection.
  announce(ntohs(address.sin_port), "Fake");
  auto answer = harness.call("cast_connect", {{"ip", "127.0.0.1"}, {"port", ntohs(address.sin_port)}, {"name", "Fake"}});
  ::close(fd);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            "Failed to connect to Fake: Io(Os { code: 111, kind: ConnectionRefused, message: \"Connection refused\" })");
  // Gives a stray report time to show up: 300 ms is two heartbeat intervals at the quick timings.
  // A failed connect answers the command and must not raise an event as well.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(statuses.all().empty());
  EXPECT_FALSE(manager->session_info());
}

// The page names the receiver: only one discovery found is connected to,
// on the port it announced, and nothing is sent anywhere else.
TEST_F(CastSession, only_a_receiver_that_discovery_found_is_connected_to) {
  start();
  ReceiverBehaviour behaviour;
  FakeCastReceiver receiver(behaviour.script());
  const std::string port = std::to_string(receiver.port());
  struct Case {
    std::string ip;
    std::uint16_t port;
  };
  // The name "Den" only shapes the error text. What is looked up is the address and port, which
  // the message repeats exactly as the page wrote them.
  auto expect_refused = [&](const Case& c) {
    auto answer = harness.call("cast_connect", {{"ip", c.ip}, {"port", c.port}, {"name", "Den"}});
    ASSERT_FALSE(answer) << c.ip << ":" << c.port;
    EXPECT_EQ(answer.error(), "Failed to connect to Den: " + c.ip + ":" + std::to_string(c.port) +
                                  " is not a Cast receiver that discovery found");
  };
  // Before discovery ran, and after it found the receiver under other spellings or on another port.
  expect_refused({"127.0.0.1", receiver.port()});
  announce(receiver.port(), "Den");
  // Picks a port that differs from the receiver's, even when the system happened to give it 8009.
  const std::uint16_t other_port = receiver.port() == 8009 ? 8010 : 8009;
  for (const Case& c : {Case{"127.0.0.1", other_port}, Case{"2130706433", receiver.port()},
                        Case{"::ffff:127.0.0.1", receiver.port()}, Case{"localhost", receiver.port()}})
    expect_refused(c);
  // Nothing may have reached the receiver so far, not even an opening message on a connection
  // closed again.
  EXPECT_TRUE(receiver.received().empty());
  EXPECT_TRUE(statuses.all().empty());
  // The same receiver connects under its announced address and port, so the refusals above were
  // due to the spelling and the port alone.
  ASSERT_TRUE(harness.call("cast_connect", {{"ip", "127.0.0.1"}, {"port", receiver.port()}, {"name", "Den"}}));
}

// The receiver fetches the link itself: the address rules judge it first.
TEST_F(CastSession, a_link_the_address_rules_refuse_is_never_cast) {
  start();
  ReceiverBehaviour behaviour;
  FakeCastReceiver receiver(behaviour.script());
  ASSERT_TRUE(connect(receiver));
  // Registers 11470 as a port the desktop itself listens on. The first two links below are refused
  // for it although local sources are still allowed.
  auto own_ports = std::make_shared<platform::OwnListeningPorts>();
  own_ports->add(11470);
  harness.states.manage(own_ports);
  auto expect_refused = [&](const std::string& url, std::string_view reason) {
    auto refused = harness.call("cast_load_media",
                                {{"url", url}, {"title", "T"}, {"subtitle", "Live TV"}, {"mimeType", "video/mp4"}});
    ASSERT_FALSE(refused) << url;
    EXPECT_NE(refused.error().find(reason), std::string::npos) << url << ": " << refused.error();
  };
  expect_refused("http://127.0.0.1:11470/", "is the desktop's own service");
  // The IPv4 address is wrapped in an IPv6 one. It must be recognised as the same service and give
  // the same reason.
  expect_refused("http://[::ffff:127.0.0.1]:11470/", "is the desktop's own service");
  // Turned off while the session is running. The next load must already obey it, so the setting
  // cannot be remembered from the time of connecting.
  stores->load(store::kSettingsStoreName)->second->set("settings", Json{{"allowLanSources", false}});
  expect_refused("http://127.0.0.1:9/a.m3u8", "is a local address");
  expect_refused("https://0x7f000001:9/a.m3u8", "is a local address");
  EXPECT_TRUE(requests(receiver, "LAUNCH").empty());
  EXPECT_TRUE(requests(receiver, "LOAD").empty());
}

TEST_F(CastSession, a_session_that_ends_late_leaves_the_next_one_intact) {
  start();
  ReceiverBehaviour behaviour_a;
  behaviour_a.launch_pause_ms = 1500;  // A is busy loading when B connects
  FakeCastReceiver receiver_a(behaviour_a.script());
  ReceiverBehaviour behaviour_b;
  FakeCastReceiver receiver_b(behaviour_b.script());

  ASSERT_TRUE(connect(receiver_a, "A"));
  // On a thread of its own, because the call blocks until A answers its launch, and B has to be
  // connected during that wait.
  auto load = std::async(std::launch::async, [&] {
    return harness.call("cast_load_media", {{"url", "http://127.0.0.1/a.m3u8"},
                                            {"title", "A"},
                                            {"subtitle", "VOD"},
                                            {"mimeType", "application/x-mpegurl"}});
  });
  // Once the LAUNCH has arrived, A is certainly in the middle of its load. Connecting B earlier
  // could overtake the load and test something else.
  ASSERT_TRUE(wait_until([&] { return !requests(receiver_a, "LAUNCH").empty(); }, 5s));

  ASSERT_TRUE(connect(receiver_b, "B"));
  const auto b_connected = statuses.wait_for([](const Json& s) { return s["deviceName"] == "B"; }, 1s);
  ASSERT_TRUE(b_connected);
  // Finds B's first report. The loop below cannot run past the end, as the wait above has already
  // seen one.
  std::size_t b_first = 0;
  while (statuses.all()[b_first].payload["deviceName"] != "B") ++b_first;

  // A finishes its load, then takes its Shutdown and ends.
  EXPECT_TRUE(load.get());
  // Down to one session: A has ended and B is still running.
  ASSERT_TRUE(wait_until([&] { return manager->running_sessions() == 1; }, 5s));
  EXPECT_TRUE(wait_until([&] { return !requests(receiver_a, "CLOSE").empty(); }, 2s));
  // Leaves time for a late report from A to arrive, which the check below would catch by its
  // device name or by an empty one.
  std::this_thread::sleep_for(300ms);

  const auto seen = statuses.all();
  // A disconnected report has an empty device name, so this also fails if the end of A is reported
  // to the page as the end of B.
  for (std::size_t i = b_first; i < seen.size(); ++i) EXPECT_EQ(seen[i].payload["deviceName"], "B") << seen[i].payload;
  auto info = manager->session_info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->device_name, "B");
  EXPECT_FALSE(info->transport_id);  // A's load is not B's
  // The command must go to the session that is current now. A's receiver seeing no volume request
  // shows that its ending did not leave the old session in place.
  ASSERT_TRUE(harness.call("cast_set_volume", {{"level", 0.25}}));
  EXPECT_EQ(requests(receiver_b, "SET_VOLUME").size(), 1u);
  EXPECT_TRUE(requests(receiver_a, "SET_VOLUME").empty());
}

}  // namespace
}  // namespace zelmo::cast
