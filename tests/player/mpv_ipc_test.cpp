// The external engine's wire: a scripted peer on a Unix socket in a temp
// folder stands in for mpv, so that late sockets, replies out of order, error
// replies, time-outs and bad bytes happen exactly when a test wants them.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mpv_ipc.hpp"
#include "player/mpv_sidecar.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::player {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// A listening socket and, once accepted, the line-by-line talk of mpv.
class FakeMpv {
 public:
  explicit FakeMpv(std::filesystem::path path) : path_(std::move(path)) {}
  ~FakeMpv() {
    if (peer_ >= 0) close(peer_);
    if (listener_ >= 0) close(listener_);
  }
  void listen() {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener_, 4), 0);
  }
  void accept_peer() { peer_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); }
  Json read_command() {
    while (buffer_.find('\n') == std::string::npos) {
      char chunk[4096];
      ssize_t n = recv(peer_, chunk, sizeof chunk, 0);
      if (n <= 0) return nullptr;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    std::string line = buffer_.substr(0, buffer_.find('\n'));
    buffer_.erase(0, line.size() + 1);
    return Json::parse(line);
  }
  void write_raw(const std::string& bytes) { ASSERT_EQ(send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
  void write(const Json& message) { write_raw(message.dump() + "\n"); }
  void hang_up() {
    close(peer_);
    peer_ = -1;
  }

 private:
  std::filesystem::path path_;
  int listener_ = -1;
  int peer_ = -1;
  std::string buffer_;
};

struct Heard {
  std::mutex mutex;
  std::vector<Json> messages;
  std::promise<void> closed;
};

class MpvIpc : public ::testing::Test {
 protected:
  std::expected<std::shared_ptr<IpcConnection>, std::string> connect(IpcOptions options = {}) {
    return IpcConnection::connect(
        socket_, options, ids_,
        [this](const Json& message) {
          std::lock_guard lock(heard_.mutex);
          heard_.messages.push_back(message);
        },
        [this] { heard_.closed.set_value(); });
  }

  zelmo::testing::TempFolder folder_;
  std::filesystem::path socket_ = folder_.path() / "mpv.sock";
  std::shared_ptr<std::atomic<std::uint64_t>> ids_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  FakeMpv mpv_{socket_};
  Heard heard_;
};

TEST_F(MpvIpc, ASocketMadeLateIsFoundByALaterAttempt) {
  auto connecting = std::async(std::launch::async, [this] { return connect(); });
  std::this_thread::sleep_for(1200ms);
  mpv_.listen();
  mpv_.accept_peer();
  auto connection = connecting.get();
  ASSERT_TRUE(connection) << connection.error();
}

TEST_F(MpvIpc, NoSocketAfterEveryAttemptFails) {
  auto connection = connect({.attempts = 2, .retry_wait = 10ms});
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error(), "Failed to connect to named pipe: No such file or directory");
}

// A busy machine can take longer than any count of tries to start mpv: while
// the player lives its socket is waited for, and a player that died ends the
// wait at once.
TEST_F(MpvIpc, WhileThePlayerLivesItsSocketIsWaitedForPastTheTries) {
  auto connecting = std::async(std::launch::async, [this] {
    return connect({.attempts = 1, .retry_wait = 20ms, .peer_alive = [] { return true; }});
  });
  std::this_thread::sleep_for(400ms);
  mpv_.listen();
  mpv_.accept_peer();
  auto connection = connecting.get();
  ASSERT_TRUE(connection) << connection.error();
}

TEST_F(MpvIpc, APlayerThatDiedEndsTheWaitForItsSocket) {
  std::atomic<int> asked = 0;
  auto connection = connect({.retry_wait = 20ms, .peer_alive = [&asked] { return ++asked < 3; },
                             .start_deadline = std::chrono::hours(1)});
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error(), "Failed to connect to named pipe: No such file or directory");
  EXPECT_EQ(asked.load(), 3);
}

TEST_F(MpvIpc, APeerThatIsNotThePlayerIsRefused) {
  mpv_.listen();
  auto connection = connect({.attempts = 1, .peer_pid = getpid() + 100000});
  ASSERT_FALSE(connection);
  EXPECT_TRUE(connection.error().starts_with("refused IPC peer on " + socket_.string())) << connection.error();
}

TEST_F(MpvIpc, RepliesFindTheirCommandsInAnyOrderAndCarryErrors) {
  mpv_.listen();
  auto connecting = std::async(std::launch::async, [this] { return connect(); });
  mpv_.accept_peer();
  auto connection = *connecting.get();
  auto first = std::async(std::launch::async, [&] { return connection->request("get_property", Json::array({"a"})); });
  Json one = mpv_.read_command();
  auto second = std::async(std::launch::async, [&] { return connection->request("get_property", Json::array({"b"})); });
  Json two = mpv_.read_command();
  auto third = std::async(std::launch::async, [&] { return connection->request("set_property", Json::array({"c", 1})); });
  Json three = mpv_.read_command();
  EXPECT_EQ(one, (Json{{"command", {"get_property", "a"}}, {"request_id", 1}}));
  EXPECT_EQ(three["command"], Json::array({"set_property", "c", 1}));
  // Backwards, with lines that are no reply in between.
  mpv_.write({{"request_id", three["request_id"]}, {"error", "property not found"}, {"data", 1}});
  mpv_.write_raw("not json\n{\"data\":5}\n{\"request_id\":999,\"error\":\"success\"}\n");
  mpv_.write({{"request_id", two["request_id"]}, {"error", "success"}});
  mpv_.write({{"event", "seek"}, {"request_id", one["request_id"]}});
  mpv_.write({{"request_id", one["request_id"]}, {"error", "success"}, {"data", "A"}});
  auto a = first.get();
  auto b = second.get();
  auto c = third.get();
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, "A");
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, nullptr);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), "property not found");
  std::lock_guard lock(heard_.mutex);
  ASSERT_EQ(heard_.messages.size(), 1u);  // the event, even though it names a request id
  EXPECT_EQ(heard_.messages[0]["event"], "seek");
}

TEST_F(MpvIpc, AnUnansweredCommandTimesOutAndItsLateReplyIsDropped) {
  mpv_.listen();
  auto connecting = std::async(std::launch::async, [this] { return connect({.reply_timeout = 300ms}); });
  mpv_.accept_peer();
  auto connection = *connecting.get();
  auto answer = connection->request("loadfile", Json::array({"http://127.0.0.1:1/x"}));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Timeout");
  Json late = mpv_.read_command();
  mpv_.write({{"request_id", late["request_id"]}, {"error", "success"}});
  auto next = std::async(std::launch::async, [&] { return connection->request("get_property", Json::array({"pause"})); });
  Json asked = mpv_.read_command();
  EXPECT_EQ(asked["request_id"], late["request_id"].get<int>() + 1);
  mpv_.write({{"request_id", asked["request_id"]}, {"data", false}});
  EXPECT_EQ(*next.get(), false);
}

TEST_F(MpvIpc, BytesThatAreNoUtf8EndTheConnectionAsALoss) {
  mpv_.listen();
  auto connecting = std::async(std::launch::async, [this] { return connect(); });
  mpv_.accept_peer();
  auto connection = *connecting.get();
  mpv_.write_raw("{\"event\":\"seek\"}\n{\"event\":\"x\xff\"}\n{\"event\":\"playback-restart\"}\n");
  EXPECT_EQ(heard_.closed.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(connection->wait_ended(1s));
  std::lock_guard lock(heard_.mutex);
  ASSERT_EQ(heard_.messages.size(), 1u);
  EXPECT_EQ(connection->request("stop", Json::array()).error(), "channel closed");
}

TEST_F(MpvIpc, AHangUpIsALossButClosingItOurselvesIsNot) {
  mpv_.listen();
  auto connecting = std::async(std::launch::async, [this] { return connect(); });
  mpv_.accept_peer();
  auto connection = *connecting.get();
  mpv_.hang_up();
  EXPECT_EQ(heard_.closed.get_future().wait_for(5s), std::future_status::ready);

  Heard quiet;
  FakeMpv other(folder_.path() / "other.sock");
  other.listen();
  auto second = std::async(std::launch::async, [&] {
    return IpcConnection::connect(folder_.path() / "other.sock", {}, ids_, {}, [&] { quiet.closed.set_value(); });
  });
  other.accept_peer();
  auto mine = *second.get();
  mine->close();
  EXPECT_TRUE(mine->wait_ended(1s));
  EXPECT_EQ(quiet.closed.get_future().wait_for(300ms), std::future_status::timeout);
}

// ---- what mpv's messages become -------------------------------------------

struct Emitted {
  std::vector<std::pair<std::string, Json>> events;
  std::vector<std::string> lines;
  SidecarEvents make() {
    return SidecarEvents([this](std::string_view name, const Json& payload) { events.emplace_back(name, payload); },
                         [this](const std::string& line) { lines.push_back(line); });
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& [name, payload] : events) out.push_back(name);
    return out;
  }
};

Json change(const std::string& name, Json data) { return {{"event", "property-change"}, {"name", name}, {"data", data}}; }

TEST(SidecarEvents, EndOfFileFiresOnEachRisingEdge) {
  Emitted out;
  auto events = out.make();
  for (bool flag : {true, true, false, true}) events.take(change("eof-reached", flag));
  EXPECT_EQ(out.names(), (std::vector<std::string>{"mpv-end-file", "mpv-stream-ended", "mpv-status", "mpv-status",
                                                   "mpv-status", "mpv-end-file", "mpv-stream-ended", "mpv-status"}));
  EXPECT_EQ(out.events[0].second, (Json{{"reason", "eof"}, {"fileError", ""}, {"position", 0.0}, {"duration", 0.0}}));
}

TEST(SidecarEvents, NullValuesAreIgnoredAndPositionsKept) {
  Emitted out;
  auto events = out.make();
  events.take(change("time-pos", 12.5));
  events.take(change("time-pos", nullptr));
  events.take({{"event", "property-change"}, {"name", "pause"}});
  ASSERT_EQ(out.names(), std::vector<std::string>{"mpv-status"});
  EXPECT_EQ(out.events[0].second["position"], 12.5);
  EXPECT_EQ(out.events[0].second["playing"], false);
  EXPECT_EQ(out.events[0].second["volume"], 100.0);
}

TEST(SidecarEvents, CacheStateGivesTheTimeshiftWindow) {
  struct Case {
    Json state;
    Json expected;  // null: no timeshift-update
  };
  const Case cases[] = {
      {{{"cache-start", 100}, {"cache-end", 160}},
       {{"cacheStart", 100.0}, {"cacheEnd", 160.0}, {"timePos", 130.0}, {"behindLive", 30.0}, {"cachedDuration", 60.0}}},
      {{{"cache-end", 160}},
       {{"cacheStart", 0.0}, {"cacheEnd", 160.0}, {"timePos", 130.0}, {"behindLive", 30.0}, {"cachedDuration", 160.0}}},
      {{{"cache-start", 160}, {"cache-end", 160}}, nullptr},
      {"not an object", nullptr},
  };
  for (const auto& c : cases) {
    Emitted out;
    auto events = out.make();
    events.take(change("time-pos", 130));
    out.events.clear();
    events.take(change("demuxer-cache-state", c.state));
    if (c.expected.is_null()) {
      EXPECT_EQ(out.names(), std::vector<std::string>{"mpv-status"}) << c.state;
    } else {
      ASSERT_EQ(out.names(), (std::vector<std::string>{"timeshift-update", "mpv-status"})) << c.state;
      EXPECT_EQ(out.events[0].second, c.expected);
    }
  }
}

TEST(SidecarEvents, EndFileAndFileLoaded) {
  Emitted out;
  auto events = out.make();
  events.take({{"event", "end-file"}, {"reason", "error"}, {"file_error", "something odd"}});
  events.take({{"event", "end-file"}, {"reason", "stop"}});
  events.take({{"event", "file-loaded"}});
  events.take({{"event", "unknown-event"}});
  EXPECT_EQ(out.names(), (std::vector<std::string>{"mpv-end-file", "mpv-end-file-error", "mpv-stream-ended",
                                                   "mpv-end-file", "mpv-file-loaded"}));
  EXPECT_EQ(out.events[0].second["reason"], "error");
  EXPECT_EQ(out.events[1].second, "Stream Error: something odd");
  EXPECT_EQ(out.lines, std::vector<std::string>{R"({"command":["set_property","sid","no"]})"});
}

TEST(SidecarArguments, FixedArgumentsThenTheUsersOptions) {
  auto args = sidecar_arguments("/run/x/mpv-socket-1", 4242, std::filesystem::path("/logs/mpv.log"), {"--vo=null"});
  ASSERT_EQ(args.size(), 16u);
  EXPECT_EQ(args[0], "--input-ipc-server=/run/x/mpv-socket-1");
  EXPECT_EQ(args[1], "--wid=4242");
  EXPECT_EQ(args[13], "--msg-level=all=warn");
  EXPECT_EQ(args[14], "--log-file=/logs/mpv.log");
  EXPECT_EQ(args[15], "--vo=null");
  auto headless = sidecar_arguments("/s", std::nullopt, std::nullopt, {"--ao=null"});
  EXPECT_EQ(headless[1], "--title=ZELMO_MPV_MAIN");
  EXPECT_EQ(headless.back(), "--ao=null");
}

}  // namespace
}  // namespace zelmo::player
