// The presence worker against a fake Discord client: a Unix socket server in
// a private runtime folder that answers the handshake and records every
// frame with the time it came.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "base/json_read.hpp"
#include "discord/discord_ipc.hpp"
#include "discord/discord_state.hpp"
#include "discord/presence_worker.hpp"
#include "support/command_harness.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::discord_presence_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using discord::DiscordState;
using discord::PresenceWorker;
using nlohmann::json;

constexpr const char* kAppId = "1234567890123456789";

struct Frame {
  std::uint32_t op = 0;
  json payload;
  Clock::time_point at;
};

// How the fake answers the handshake.
enum class Reply { ready, huge_length };

class FakeDiscord {
 public:
  FakeDiscord(const std::filesystem::path& path, Reply reply = Reply::ready) : reply_(reply) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0)
      ADD_FAILURE() << "cannot listen at " << path;
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeDiscord() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  std::vector<Frame> frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  int connections() const { return connections_.load(); }
  int closed_connections() const { return closed_.load(); }

  // Waits until `done(frames)` holds; false after `limit`.
  bool wait_until(const std::function<bool(const std::vector<Frame>&)>& done, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(frames_); });
  }

 private:
  static bool read_all(int fd, char* into, std::size_t size) {
    while (size > 0) {
      ssize_t got = ::recv(fd, into, size, 0);
      if (got <= 0) return false;
      into += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

  void serve() {
    while (!stop_) {
      pollfd listening{fd_, POLLIN, 0};
      if (::poll(&listening, 1, 20) <= 0) continue;
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      ++connections_;
      talk(client);
      ::close(client);
      ++closed_;
      changed_.notify_all();
    }
  }

  void talk(int client) {
    while (!stop_) {
      pollfd readable{client, POLLIN, 0};
      if (::poll(&readable, 1, 20) <= 0) continue;
      unsigned char header[8];
      if (!read_all(client, reinterpret_cast<char*>(header), 8)) return;
      std::uint32_t op = header[0] | header[1] << 8 | header[2] << 16 | static_cast<std::uint32_t>(header[3]) << 24;
      std::uint32_t length = header[4] | header[5] << 8 | header[6] << 16 | static_cast<std::uint32_t>(header[7]) << 24;
      std::string payload(length, '\0');
      if (!read_all(client, payload.data(), length)) return;
      {
        std::lock_guard lock(mutex_);
        frames_.push_back({op, json::parse(payload), Clock::now()});
      }
      changed_.notify_all();
      if (op != 0) continue;
      std::string answer;
      if (reply_ == Reply::ready) {
        answer = discord::encode_frame(discord::Opcode::frame, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})");
      } else {
        // A header that announces a mebibyte, and a little of it.
        answer = discord::encode_frame(discord::Opcode::frame, std::string(64, 'x'));
        answer[4] = 0, answer[5] = 0, answer[6] = 0x10, answer[7] = 0;
      }
      ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
  }

  Reply reply_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> closed_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Frame> frames_;
  std::thread thread_;
};

std::vector<Frame> activities(const std::vector<Frame>& frames) {
  std::vector<Frame> out;
  for (const auto& frame : frames)
    if (frame.op == 1) out.push_back(frame);
  return out;
}

// A private runtime folder (0700) as the Discord client's, and an empty
// temporary folder, so that no socket elsewhere on the machine is found.
class DiscordPresenceTest : public ::testing::Test {
 protected:
  DiscordPresenceTest() {
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    harness.states.manage(state);
    discord::register_discord_commands(harness.table);
  }

  std::filesystem::path socket_path(int n = 0) const {
    return runtime.path() / ("discord-ipc-" + std::to_string(n));
  }

  commands::CommandResult call(const std::string& name, json args = json::object()) {
    return harness.call(name, std::move(args));
  }

  testing::TempFolder runtime;
  testing::TempFolder tmp;
  testing::ScopedEnvironment environment{{"XDG_RUNTIME_DIR", runtime.path().string()},
                                         {"TMPDIR", tmp.path().string()}};
  std::shared_ptr<DiscordState> state =
      std::make_shared<DiscordState>(discord::DiscordBuildSettings{kAppId, {"images.example.test", "posters.example.test"}});
  testing::CommandHarness harness;
};

TEST_F(DiscordPresenceTest, HandshakeThenAnActivityOfOnlyTheFixedKeysForAnEmptyRecord) {
  FakeDiscord peer(socket_path());
  PresenceWorker worker(state);
  ASSERT_TRUE(call("discord_set_presence", {{"p", json::object()}}));
  ASSERT_TRUE(call("discord_set_enabled", {{"on", true}}));
  ASSERT_TRUE(peer.wait_until([](const auto& frames) { return activities(frames).size() >= 1; }));

  auto frames = peer.frames();
  EXPECT_EQ(frames[0].op, 0u);
  EXPECT_EQ(frames[0].payload, json({{"v", 1}, {"client_id", kAppId}}));
  const json& set = frames[1].payload;
  EXPECT_EQ(frames[1].op, 1u);
  EXPECT_EQ(set["cmd"], "SET_ACTIVITY");
  EXPECT_EQ(set["args"]["pid"], ::getpid());
  EXPECT_EQ(set["args"]["activity"], json({{"type", 3}, {"status_display_type", 2}}));
  static const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(set["nonce"].get<std::string>(), v4)) << set["nonce"];
}

TEST_F(DiscordPresenceTest, ABurstOfPresencesWithinOnePassReachesDiscordAsOneFrameOfTheLast) {
  FakeDiscord peer(socket_path());
  PresenceWorker worker(state);
  ASSERT_TRUE(call("discord_set_enabled", {{"on", true}}));
  ASSERT_TRUE(peer.wait_until([](const auto& frames) { return activities(frames).size() == 1; }));
  EXPECT_TRUE(activities(peer.frames())[0].payload["args"]["activity"].is_null()) << "nothing to show yet: a clear";

  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(call("discord_set_presence", {{"p", {{"details", "Title " + std::to_string(i)}}}}));
  ASSERT_TRUE(peer.wait_until([](const auto& frames) { return activities(frames).size() >= 2; }));
  std::this_thread::sleep_for(1200ms);  // two more passes: nothing else may come
  auto sent = activities(peer.frames());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].payload["args"]["activity"]["details"], "Title 5");
}

TEST_F(DiscordPresenceTest, DisablingWhileConnectedClearsThenClosesAfterAPause) {
  FakeDiscord peer(socket_path());
  PresenceWorker worker(state);
  ASSERT_TRUE(call("discord_set_enabled", {{"on", true}}));
  ASSERT_TRUE(call("discord_set_presence", {{"p", {{"details", "Film"}}}}));
  ASSERT_TRUE(peer.wait_until([](const auto& frames) {
    auto sent = activities(frames);
    return !sent.empty() && sent.back().payload["args"]["activity"].contains("details");
  }));
  ASSERT_TRUE(call("discord_set_enabled", {{"on", false}}));
  ASSERT_TRUE(peer.wait_until([](const auto& frames) { return !frames.empty() && frames.back().op == 2; }));

  auto frames = peer.frames();
  const Frame& close = frames.back();
  const Frame& clear = frames[frames.size() - 2];
  EXPECT_EQ(close.payload, json::object());
  ASSERT_EQ(clear.op, 1u);
  EXPECT_TRUE(clear.payload["args"]["activity"].is_null());
  auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(close.at - clear.at).count();
  // A pause of about 150 ms: never the clear and close together, never the 2 s retry's wait (a loaded machine may
  // wake the worker late, so the upper side is loose).
  EXPECT_GE(gap, 100);
  EXPECT_LT(gap, 1000);
  ASSERT_TRUE(peer.wait_until([&](const auto&) { return peer.closed_connections() == 1; }));
}

TEST_F(DiscordPresenceTest, SocketsOfAnotherUserAndFilesThatAreNoSocketAreSkipped) {
  {
    std::ofstream plain(socket_path(0));
    plain << "not a socket";
  }
  FakeDiscord planted(socket_path(1));
  FakeDiscord own(socket_path(2));
  discord::SocketChecks checks;
  const std::string planted_path = socket_path(1).string();
  checks.lstat = [planted_path](const char* path, struct stat* st) {
    int result = ::lstat(path, st);
    if (result == 0 && planted_path == path) st->st_uid = ::getuid() + 1;
    return result;
  };
  PresenceWorker worker(state, checks);
  ASSERT_TRUE(call("discord_set_enabled", {{"on", true}}));
  ASSERT_TRUE(own.wait_until([](const auto& frames) { return activities(frames).size() == 1; }));
  EXPECT_EQ(planted.connections(), 0);
}

TEST_F(DiscordPresenceTest, AReplyLongerThanTheFrameCapDropsTheConnectionAndRetriesLater) {
  FakeDiscord peer(socket_path(), Reply::huge_length);
  PresenceWorker worker(state);
  ASSERT_TRUE(call("discord_set_enabled", {{"on", true}}));
  ASSERT_TRUE(peer.wait_until([&](const auto&) { return peer.connections() >= 2; }, 4s));
  auto frames = peer.frames();
  EXPECT_TRUE(activities(frames).empty());
  auto retry = std::chrono::duration_cast<std::chrono::milliseconds>(frames[1].at - frames[0].at).count();
  EXPECT_GE(retry, 1900);
}

TEST_F(DiscordPresenceTest, WithoutDiscordOneAttemptEveryTwoSecondsAndCommandsReturnAtOnce) {
  std::atomic<int> attempts{0};
  discord::SocketChecks checks;
  const std::string first = socket_path(0).string();
  checks.lstat = [&attempts, first](const char* path, struct stat* st) {
    if (first == path) ++attempts;
    return ::lstat(path, st);
  };
  ASSERT_TRUE(call("discord_set_enabled", {{"on", true}}));
  const auto started = Clock::now();
  PresenceWorker worker(state, checks);
  for (int i = 0; i < 50; ++i) {
    auto before = Clock::now();
    ASSERT_TRUE(call("discord_set_presence", {{"p", {{"details", "x"}}}}));
    EXPECT_LT(Clock::now() - before, 200ms);
  }
  std::this_thread::sleep_until(started + 4500ms);
  EXPECT_EQ(attempts.load(), 3) << "at 0, 2 and 4 seconds";
}

// The presence as the worker would publish it after one set_presence of `p`.
json published(const json& p) {
  DiscordState state(discord::DiscordBuildSettings{kAppId, {"images.example.test", "posters.example.test"}});
  auto input = base::read_json<discord::PresenceInput>(p.dump());
  EXPECT_TRUE(input) << input.error();
  state.set_presence(*input);
  json activity = discord::build_activity(state.snapshot());
  activity.erase("type");
  activity.erase("status_display_type");
  return activity;
}

TEST(DiscordPresenceNormalisation, RecordsBecomeTheActivityDiscordShows) {
  const std::string long_path = "https://cdn.example.test/" + std::string(95, 'a');  // 120 bytes
  const std::string long_query = long_path + "?" + std::string(300 - long_path.size() - 1, 'q');
  const std::string long_plain = "https://cdn.example.test/" + std::string(275, 'b');
  struct Case {
    const char* name;
    json input;
    json expected;
  };
  const std::vector<Case> cases = {
      {"paused sends no time bar", {{"startTs", 100}, {"endTs", 200}, {"paused", true}}, json::object()},
      {"an end alone sends no time bar", {{"endTs", 200}}, json::object()},
      {"a start alone", {{"startTs", 100}}, {{"timestamps", {{"start", 100}}}}},
      {"start and end", {{"startTs", 100}, {"endTs", 200}}, {{"timestamps", {{"start", 100}, {"end", 200}}}}},
      {"a party id alone sends no party", {{"partyId", "p1"}}, json::object()},
      {"a party size alone", {{"partySize", {1, 4}}}, {{"party", {{"size", {1, 4}}}}}},
      {"texts are trimmed, blanks are none", {{"details", "  Film \n"}, {"state", " \t"}}, {{"details", "Film"}}},
      {"a bare path is the image store's", {{"posterUrl", "/x.jpg"}, {"largeText", "Film"}},
       {{"assets", {{"large_image", "https://images.example.test/t/p/w500/x.jpg"}, {"large_text", "Film"}}}}},
      {"http becomes https", {{"smallImageUrl", "http://cdn.example.test/a.png"}, {"smallText", "HD"}},
       {{"assets", {{"small_image", "https://cdn.example.test/a.png"}, {"small_text", "HD"}}}}},
      {"a path without a slash is dropped", {{"posterUrl", "x.jpg"}, {"largeText", "Film"}}, json::object()},
      {"a data address is dropped", {{"posterUrl", "data:image/png;base64,AAAA"}}, json::object()},
      {"a long address is cut at its query", {{"posterUrl", long_query}}, {{"assets", {{"large_image", long_path}}}}},
      {"a long address without a query is dropped", {{"posterUrl", long_plain}}, json::object()},
      {"a key in the query is never published", {{"posterUrl", "https://cdn.example.test/p.jpg?api_key=x"}},
       json::object()},
      {"user info is never published", {{"posterUrl", "https://user:secret@cdn.example.test/p.jpg"}}, json::object()},
      {"the rating-poster service keeps its key in the path",
       {{"posterUrl", "https://posters.example.test/t0-secretkey/imdb/poster-default/tt1.jpg"}}, json::object()},
      {"an https button", {{"buttonLabel", "Open"}, {"buttonUrl", "https://example.test/w"}},
       {{"buttons", {{{"label", "Open"}, {"url", "https://example.test/w"}}}}}},
      {"an http button is dropped, not upgraded", {{"buttonLabel", "Open"}, {"buttonUrl", "http://example.test/w"}},
       json::object()},
      {"a button of 513 bytes is dropped",
       {{"buttonLabel", "Open"}, {"buttonUrl", "https://example.test/" + std::string(513 - 21, 'c')}}, json::object()},
  };
  for (const auto& c : cases) EXPECT_EQ(published(c.input), c.expected) << c.name;
}

TEST_F(DiscordPresenceTest, AMistypedRecordIsRefusedAndKeepsThePreviousPresence) {
  ASSERT_TRUE(call("discord_set_presence", {{"p", {{"details", "Kept"}}}}));
  const auto count = state->change_count();
  for (const json& bad : {json{{"partySize", {1, 2, 3}}}, json{{"startTs", 1.5}}, json{{"details", 5}},
                          json{{"paused", nullptr}}}) {
    auto answer = call("discord_set_presence", {{"p", bad}});
    ASSERT_FALSE(answer) << bad;
    EXPECT_NE(answer.error().find("invalid args `p` for command `discord_set_presence`"), std::string::npos)
        << answer.error();
  }
  EXPECT_EQ(state->change_count(), count);
  EXPECT_EQ(state->snapshot().details, "Kept");
}

}  // namespace zelmo::discord_presence_test
