// The pop-out's control commands against a fake player: a socket peer on a
// Unix socket of the test's own reads the lines the commands write, and a
// real child process (sleep) stands in for the player's process.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/address_rules.hpp"
#include "platform/child_process.hpp"
#include "platform/mpv_ipc.hpp"
#include "platform/secret_protection.hpp"
#include "popout/popout_commands.hpp"
#include "popout/popout_pipe.hpp"
#include "popout/popout_state.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/local_sources_store.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::popout {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The player's end of the socket: reads raw lines, or reads nothing at all.
class FakePlayerSocket {
 public:
  explicit FakePlayerSocket(const std::filesystem::path& path) : path_(path) {
    // SOCK_CLOEXEC keeps the socket out of the child processes these tests start; otherwise a
    // sleeping child could hold it open.
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Once the socket listens, a connect succeeds before anyone accepts. That lets attach()
    // connect and accept one after the other on a single thread.
    EXPECT_EQ(listen(listener_, 4), 0);
  }
  ~FakePlayerSocket() {
    // A test may end before any peer was accepted, and then there is nothing to close here.
    if (peer_ >= 0) close(peer_);
    close(listener_);
  }
  const std::filesystem::path& path() const { return path_; }
  // Blocks until a connection is waiting, so it is called after the other side has connected.
  void accept_peer() { peer_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); }
  // The next line, or "" when none came within `timeout`.
  std::string read_line(std::chrono::milliseconds timeout = 5s) {
    // One deadline for the whole line: every pass waits only for what is left of it, so a line
    // that trickles in cannot stretch the wait.
    auto end = std::chrono::steady_clock::now() + timeout;
    // A line left over from an earlier read is served from the buffer without touching the socket.
    while (buffer_.find('\n') == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd ready{peer_, POLLIN, 0};
      if (left <= 0ms || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return "";
      char chunk[65536];
      ssize_t n = recv(peer_, chunk, sizeof chunk, 0);
      // Zero means that the other end has closed. Like a timeout this gives "", and an unfinished
      // line stays in the buffer.
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    std::string line = buffer_.substr(0, buffer_.find('\n'));
    // Removes the line and its newline. What came after it in the same chunk is kept for the next
    // call.
    buffer_.erase(0, line.size() + 1);
    return line;
  }

 private:
  std::filesystem::path path_;
  int listener_ = -1;
  int peer_ = -1;
  std::string buffer_;
};

// Keeps its own hold on state_, so that a test can look at the registration directly besides going
// through the commands.
class PopoutControl : public ::testing::Test {
 protected:
  void SetUp() override {
    register_popout_commands(harness_.table);
    harness_.states.manage(state_);
    stores_ = zelmo::testing::manage_local_sources_store(harness_.states, folder_.path());
    // Records the events in the order they come. The lock allows a listener to run on another
    // thread than the test that reads the list.
    for (const char* name : {"popout-opened", "popout-closed"})
      harness_.events.listen_desktop(name, [this, name = std::string(name)](const Json&) {
        std::lock_guard lock(mutex_);
        heard_.push_back(name);
      });
  }

  // The listeners point back at this fixture, so the runtime is stopped while the members they use
  // still exist.
  void TearDown() override { harness_.runtime.shutdown(); }

  std::vector<std::string> heard() {
    std::lock_guard lock(mutex_);
    return heard_;
  }

  // A registered pop-out whose socket is `peer` and whose process is a
  // sleep of our own.
  std::shared_ptr<platform::ChildProcess> attach(FakePlayerSocket& peer) {
    // Long enough to outlast a test, so the process ends early only when something ends it.
    auto process = platform::ChildProcess::spawn({"sleep", {"60"}});
    EXPECT_TRUE(process) << process.error();
    platform::IpcOptions options;
    // One attempt is enough, because the peer is already listening when its path is passed in.
    options.attempts = 1;
    options.reply_timeout = 20s;  // a blocked write gives up only well after the queue's wait
    auto connection =
        platform::IpcConnection::connect(peer.path(), options, std::make_shared<std::atomic<std::uint64_t>>(0), {}, {});
    EXPECT_TRUE(connection) << connection.error();
    peer.accept_peer();
    PopoutInstance instance{(*process)->pid(), 0, *process, *connection, nullptr, {}};
    // Commands hand their line to the queue, and this function does the writing. It holds the
    // connection itself, so the link lives as long as the queue does.
    instance.queue = std::make_shared<PopoutQueue>([link = *connection](const std::string& line) { link->send_line(line); });
    EXPECT_TRUE(state_->register_instance(instance, state_->closes()));
    // Given back so that a test can compare the process id or wait for the process to end.
    return *process;
  }

  zelmo::testing::TempFolder folder_;
  zelmo::testing::CommandHarness harness_;
  std::shared_ptr<store::StoreRegistry> stores_;
  std::shared_ptr<PopoutMpvState> state_ = std::make_shared<PopoutMpvState>();
  std::mutex mutex_;
  std::vector<std::string> heard_;
};

TEST_F(PopoutControl, EachCommandWritesItsLine) {
  FakePlayerSocket peer(folder_.path() / "player.sock");
  attach(peer);
  struct Case {
    const char* command;
    Json args;
    const char* line;
  };
  // The expected lines are exact text, so key order and number format count. The seek time is
  // always written as a fraction, 90 as 90.0, while a property value keeps the type it came with,
  // and quotes inside a string are escaped.
  const Case cases[] = {
      {"popout_seek", {{"seconds", 90}}, R"({"command":["seek",90.0,"absolute"]})"},
      {"popout_seek", {{"seconds", 12.5}}, R"({"command":["seek",12.5,"absolute"]})"},
      {"popout_set_property", {{"property", "volume"}, {"value", 35}}, R"({"command":["set_property","volume",35]})"},
      {"popout_set_property",
       {{"property", "user-agent"}, {"value", "Zelmo \"1\""}},
       R"({"command":["set_property","user-agent","Zelmo \"1\""]})"},
      {"popout_toggle_pause", Json::object(), R"({"command":["cycle","pause"]})"},
      {"popout_toggle_fullscreen", Json::object(), R"({"command":["cycle","fullscreen"]})"},
      {"popout_stop", Json::object(), R"({"command":["stop"]})"},
      {"popout_load", {{"url", "http://127.0.0.1:9/live/1.ts"}}, R"({"command":["loadfile","http://127.0.0.1:9/live/1.ts"]})"},
      {"popout_set_always_on_top", {{"onTop", true}}, R"({"command":["set_property","ontop",true]})"},
  };
  // Each line is read before the next command is sent, so a missing or additional line is blamed
  // on the right command.
  for (const auto& c : cases) {
    auto answer = harness_.call(c.command, c.args);
    ASSERT_TRUE(answer) << c.command << ": " << answer.error();
    EXPECT_EQ(*answer, nullptr) << c.command;
    EXPECT_EQ(peer.read_line(), c.line) << c.command;
  }
  EXPECT_EQ(*harness_.call("popout_is_running", Json::object()), true);
}

// attach() is not called, so no pop-out is registered. The controls then quietly do nothing, but a
// load must report that nothing will play.
TEST_F(PopoutControl, WithoutAPopOutOnlyLoadFails) {
  EXPECT_EQ(*harness_.call("popout_is_running", Json::object()), false);
  for (const char* command : {"popout_stop", "popout_toggle_pause", "popout_toggle_fullscreen"})
    EXPECT_EQ(*harness_.call(command, Json::object()), nullptr) << command;
  EXPECT_EQ(*harness_.call("popout_seek", {{"seconds", 3}}), nullptr);
  EXPECT_EQ(*harness_.call("popout_set_always_on_top", {{"onTop", false}}), nullptr);
  auto load = harness_.call("popout_load", {{"url", "http://127.0.0.1:9/a.ts"}});
  ASSERT_FALSE(load);
  EXPECT_EQ(load.error(), "Popout not running");
  // A close with nothing open still tells the page.
  EXPECT_EQ(*harness_.call("popout_close", Json::object()), nullptr);
  // Compares the whole list: the close gives exactly one event, and the commands before it gave
  // none.
  EXPECT_EQ(heard(), std::vector<std::string>{"popout-closed"});
}

TEST_F(PopoutControl, LoadTakesOnlyStreamAddresses) {
  FakePlayerSocket peer(folder_.path() / "player.sock");
  attach(peer);
  // A plain path, a file URL, one of mpv's own sources and a text that looks like an option; none
  // is a stream address.
  for (const char* url : {"/etc/passwd", "file:///etc/passwd", "av://lavfi:sine", "--script=/tmp/x.lua"})
    EXPECT_FALSE(harness_.call("popout_load", {{"url", url}})) << url;
  // Opening replaces a running pop-out, so the address has to be judged before the old player is
  // ended.
  EXPECT_FALSE(harness_.call("popout_open", {{"url", "file:///etc/passwd"}, {"alwaysOnTop", false}, {"customParams", ""}}));
  // Nothing reached the player, and the refused open left it running.
  EXPECT_EQ(peer.read_line(300ms), "");
  EXPECT_EQ(*harness_.call("popout_is_running", Json::object()), true);
}

// The pop-out fetches the link itself: the address rules judge it first, in
// every spelling of this machine.
TEST_F(PopoutControl, LoadAndOpenTakeOnlyLinksTheAddressRulesAllow) {
  FakePlayerSocket peer(folder_.path() / "player.sock");
  attach(peer);
  auto own_ports = std::make_shared<platform::OwnListeningPorts>();
  // Nothing in this test listens on 7001: the links are refused by their address and port, before
  // any connection.
  own_ports->add(7001);
  harness_.states.manage(own_ports);
  // Puts each link to both commands, since either would make the player fetch it, and looks for
  // the reason in the error text.
  auto expect_refused = [&](const std::string& url, std::string_view reason) {
    for (auto answer : {harness_.call("popout_load", {{"url", url}}),
                        harness_.call("popout_open", {{"url", url}, {"alwaysOnTop", false}, {"customParams", ""}})}) {
      ASSERT_FALSE(answer) << url;
      EXPECT_NE(answer.error().find(reason), std::string::npos) << url << ": " << answer.error();
    }
  };
  // The first in its usual form, the second as one decimal number, the third mapped into IPv6,
  // where 7f00:1 stands for 127.0.0.1.
  for (const char* url : {"http://127.0.0.1:7001/", "http://2130706433:7001/", "http://[::ffff:7f00:1]:7001/"})
    expect_refused(url, "is the desktop's own service");
  // Port 9 is not one of the registered ports, so from here on the refusal comes from the setting.
  // The same store object is changed that the commands read.
  stores_->load(store::kSettingsStoreName)->second->set("settings", Json{{"allowLanSources", false}});
  for (const char* url : {"http://127.0.0.1:9/a.ts", "http://0x7f000001:9/a.ts", "rtsp://[::1]:9/live"})
    expect_refused(url, "is a local address");
  // The player's request headers are single lines.
  for (const char* property : {"user-agent", "options/http-header-fields"}) {
    // A CR LF inside the value would end the header and begin a second one. Either reason will do,
    // since the property may already be barred as a whole.
    auto refused = harness_.call("popout_set_property", {{"property", property}, {"value", "a\r\nX-Injected: 1"}});
    ASSERT_FALSE(refused) << property;
    EXPECT_TRUE(refused.error() == std::string("refused ") + property + ": it holds a line break" ||
                refused.error().find("cannot be set from the page") != std::string::npos)
        << refused.error();
  }
  // Nothing reached the player, and the refused opens left it running.
  EXPECT_EQ(peer.read_line(300ms), "");
  EXPECT_EQ(*harness_.call("popout_is_running", Json::object()), true);
}

// Shows how the queue between the commands and the socket behaves when it is full: commands return
// at once while there is room, then wait for about two seconds, then drop their line.
TEST_F(PopoutControl, APlayerThatStopsReadingHoldsACommandForTwoSecondsAtMost) {
  FakePlayerSocket peer(folder_.path() / "player.sock");
  attach(peer);
  // The first line is larger than the socket's buffer: the writer is held in
  // it while the peer reads nothing, and 31 more lines fill the queue.
  std::string large(8 << 20, 'x');
  // 8 << 20 is 8 MiB. The command returns although the peer reads nothing, because the queue's
  // writer does the blocking write.
  ASSERT_TRUE(harness_.call("popout_set_property", {{"property", "user-agent"}, {"value", large}}));
  for (int i = 2; i <= 32; ++i) {
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(harness_.call("popout_set_property", {{"property", "volume"}, {"value", i}}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "line " << i;
  }
  auto started = std::chrono::steady_clock::now();
  auto answer = harness_.call("popout_set_property", {{"property", "volume"}, {"value", 33}});
  auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, nullptr);
  // A little under two seconds, to allow for timer rounding. The upper bound is generous for a
  // slow machine but stays below the 20 s after which the blocked write itself would give up.
  EXPECT_GE(waited, 1900ms);
  EXPECT_LT(waited, 10s);
  // Once the player reads again, the queued lines arrive in order; the
  // dropped one never does.
  EXPECT_EQ(peer.read_line(20s).size(), std::string(R"({"command":["set_property","user-agent",""]})").size() + large.size());
  // The order matters for the player's state: the last volume that arrives is 32, the last one
  // queued.
  for (int i = 2; i <= 32; ++i)
    EXPECT_EQ(peer.read_line(), R"({"command":["set_property","volume",)" + std::to_string(i) + "]}");
  EXPECT_EQ(peer.read_line(300ms), "");
}

TEST_F(PopoutControl, OnlyTheRegisteredProcessIsUnregisteredByItsEnd) {
  FakePlayerSocket peer(folder_.path() / "player.sock");
  auto process = attach(peer);
  // A process id that is not the registered one takes nothing out, so the late end of an earlier
  // player cannot unregister its successor.
  EXPECT_FALSE(state_->take_if(process->pid() + 100000));
  EXPECT_TRUE(state_->running());
  // A process that has already ended is never registered.
  auto ended = platform::ChildProcess::spawn({"true", {}});
  ASSERT_TRUE(ended);
  // Waits for the end first; otherwise the registration could still find the process alive and
  // accept it.
  ASSERT_TRUE((*ended)->wait_for(5s));
  PopoutInstance late{(*ended)->pid(), 0, *ended, nullptr, nullptr, {}};
  EXPECT_FALSE(state_->register_instance(late, state_->closes()));
  // Nor a second one beside the registered: opens replace by ending first.
  auto other = platform::ChildProcess::spawn({"sleep", {"60"}});
  ASSERT_TRUE(other);
  PopoutInstance second{(*other)->pid(), 0, *other, nullptr, nullptr, {}};
  // The second process is alive, so it is refused only because the place is taken. identity()
  // still names the first one.
  EXPECT_FALSE(state_->register_instance(second, state_->closes()));
  EXPECT_EQ(state_->identity().first, process->pid());
  // popout_close ends the registered process through its pidfd.
  EXPECT_EQ(*harness_.call("popout_close", Json::object()), nullptr);
  EXPECT_TRUE(process->wait_for(5s));
  // The refused process was never the state's to end, so the close must leave it running.
  EXPECT_TRUE((*other)->running());
  EXPECT_FALSE(state_->running());
}

// The same report as from popout_params_debug(), but through the command and the settings store.
TEST_F(PopoutControl, ParamsDebugReadsTheStoredSettings) {
  stores_->load(store::kSettingsStoreName)
      ->second->set("settings", Json{{"popoutMpvParamsEnabled", true},
                                     {"popoutMpvParams", "--cache-secs=30\r\nloop\n--vo=direct3d\n"}});
  auto answer = harness_.call("popout_get_params_debug", Json::object());
  ASSERT_TRUE(answer) << answer.error();
  // Three raw lines come out, as CR LF and the last newline add none. "loop" has no dashes and
  // direct3d is barred, so one line is left and two are counted as dropped.
  EXPECT_EQ(*answer, (Json{{"enabled", true},
                           {"raw_loaded", {"--cache-secs=30", "loop", "--vo=direct3d"}},
                           {"sanitized", {"--cache-secs=30"}},
                           {"dropped_count", 2}}));
}

}  // namespace
}  // namespace zelmo::popout
