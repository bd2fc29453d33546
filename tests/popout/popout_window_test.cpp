// The pop-out with Debian's mpv (no sound) on an X display of the test's own
// (Xvfb with openbox), playing a file made by ffmpeg and served from
// 127.0.0.1: the open's events, the window search, the replacement of one
// pop-out by the next, the user closing the window, a pop-out without
// control, and a proxy that never reaches the command line.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/folders.hpp"
#include "platform/mpv_ipc.hpp"
#include "platform/program_search.hpp"
#include "platform/proxy_environment.hpp"
#include "popout/popout_commands.hpp"
#include "popout/popout_state.hpp"
#include "support/command_harness.hpp"
#include "support/local_sources_store.hpp"
#include "support/loopback_http_server.hpp"
#include "support/main_loop.hpp"
#include "support/private_display.hpp"
#include "support/temp_folder.hpp"
#include "support/test_media.hpp"
#include "webview/popout_window_search.hpp"

namespace zelmo::popout {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using zelmo::testing::pump_until;

// Options that make the pop-out play on any X server, without a sound card.
constexpr const char* kSoftwareOutput = "--ao=null\n--vo=x11\n--hwdec=no";

std::string proc_file(pid_t pid, const char* name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool reaped(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

class PopoutWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::find_in_search_path("mpv")) GTEST_SKIP() << "mpv is needed";
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    display_ = std::make_unique<zelmo::testing::PrivateDisplay>(1280, 800);
    if (!display_->ready()) GTEST_SKIP() << display_->missing();
    if (!zelmo::testing::test_media().made()) GTEST_FAIL() << "ffmpeg could not make the test media";
    // The sockets stay inside the test's folder.
    setenv("XDG_RUNTIME_DIR", (folder_.path() / "run").c_str(), 1);
    register_popout_commands(harness_.table);
    harness_.states.manage(state_);
    zelmo::testing::manage_local_sources_store(harness_.states, folder_.path());
    gdk_ = gdk_screen_get_display(display_->screen());
    harness_.states.manage<PopoutWindows>(std::make_shared<webview::X11PopoutWindows>(gdk_));
    for (const char* name : {"popout-opened", "popout-closed"})
      harness_.events.listen_desktop(name, [this, name = std::string(name)](const Json&) {
        std::lock_guard lock(mutex_);
        heard_.push_back(name);
      });
  }

  void TearDown() override {
    if (display_ && display_->ready()) (void)call("popout_close", Json::object());
    harness_.runtime.shutdown();
  }

  commands::CommandResult call(const std::string& name, Json args) {
    return zelmo::testing::call(harness_, name, std::move(args));
  }
  commands::CommandResult open(const std::string& params, bool on_top = false) {
    return call("popout_open", {{"url", url_}, {"alwaysOnTop", on_top}, {"customParams", params}});
  }
  std::vector<std::string> heard() {
    std::lock_guard lock(mutex_);
    return heard_;
  }
  void forget_heard() {
    std::lock_guard lock(mutex_);
    heard_.clear();
  }

  Display* x() const { return GDK_DISPLAY_XDISPLAY(gdk_); }
  std::vector<unsigned long> property(unsigned long window, const char* name, Atom type) const {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(x(), window, XInternAtom(x(), name, False), 0, 1024, False, type, &actual, &format, &count,
                           &rest, &data) == Success &&
        data && format == 32)
      items.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data) XFree(data);
    return items;
  }
  // The way a person closes it: the window manager is asked to close it.
  void close_window_as_user(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x(), "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;
    XSendEvent(x(), DefaultRootWindow(x()), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(x());
  }
  // A connection of the test's own to the pop-out's socket, to read what it plays.
  std::shared_ptr<platform::IpcConnection> inspect(pid_t pid) {
    std::filesystem::path socket;
    for (const auto& entry : std::filesystem::directory_iterator(platform::app_runtime_folder()))
      if (entry.path().filename().string().starts_with("mpv-popout-")) socket = entry.path();
    platform::IpcOptions options;
    options.attempts = 10;
    options.retry_wait = 200ms;
    options.peer_pid = pid;
    auto connection = platform::IpcConnection::connect(socket, options, std::make_shared<std::atomic<std::uint64_t>>(0),
                                                       {}, {});
    EXPECT_TRUE(connection) << connection.error();
    return connection ? *connection : nullptr;
  }
  Json property_of(const std::shared_ptr<platform::IpcConnection>& connection, const char* name, Json wanted) {
    Json value;
    pump_until(
        [&] {
          auto answer = connection->request("get_property", Json::array({name}));
          value = answer ? *answer : Json(answer.error());
          return value == wanted;
        },
        15s);
    return value;
  }

  zelmo::testing::TempFolder folder_;
  std::unique_ptr<zelmo::testing::PrivateDisplay> display_;
  GdkDisplay* gdk_ = nullptr;
  zelmo::testing::LoopbackHttpServer server_{
      [](const zelmo::testing::LoopbackHttpServer::Request& r) { return zelmo::testing::test_media().serve(r); }};
  std::string url_ = server_.url("/ten.ts");
  zelmo::testing::CommandHarness harness_;
  std::shared_ptr<PopoutMpvState> state_ = std::make_shared<PopoutMpvState>();
  std::mutex mutex_;
  std::vector<std::string> heard_;
};

TEST_F(PopoutWindow, OpensFindsItsWindowReplacesAndEndsWhenTheUserClosesIt) {
  auto opened = open(kSoftwareOutput, true);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(heard(), (std::vector<std::string>{"popout-closed", "popout-opened"}));
  EXPECT_EQ(*call("popout_is_running", Json::object()), true);
  auto [first, window] = state_->identity();
  ASSERT_NE(first, 0);
  ASSERT_NE(window, 0u) << "the pop-out's window was not found";
  EXPECT_EQ(property(window, "_NET_WM_PID", XA_CARDINAL), std::vector<unsigned long>{static_cast<unsigned long>(first)});
  auto states = property(window, "_NET_WM_STATE", XA_ATOM);
  EXPECT_NE(std::find(states.begin(), states.end(), XInternAtom(x(), "_NET_WM_STATE_ABOVE", False)), states.end());
  // The stream was loaded over the socket, not given on the command line.
  EXPECT_EQ(property_of(inspect(first), "path", url_), url_);
  EXPECT_EQ(proc_file(first, "cmdline").find(url_), std::string::npos);

  // A second open ends the first player before its own starts.
  forget_heard();
  ASSERT_TRUE(open(kSoftwareOutput));
  EXPECT_EQ(heard(), (std::vector<std::string>{"popout-closed", "popout-opened"}));
  EXPECT_TRUE(reaped(first)) << "the displaced player still runs";
  auto [second, second_window] = state_->identity();
  ASSERT_NE(second, first);
  ASSERT_NE(second_window, 0u);

  // The user closes its window: one popout-closed, and nothing runs.
  forget_heard();
  close_window_as_user(second_window);
  ASSERT_TRUE(pump_until([&] { return !state_->running(); }, 15s));
  pump_until([] { return false; }, 1s);
  EXPECT_EQ(heard(), std::vector<std::string>{"popout-closed"});
  EXPECT_EQ(*call("popout_is_running", Json::object()), false);
}

TEST_F(PopoutWindow, CloseEndsOnlyOurPlayer) {
  // Another mpv of the same user, not ours, must outlive the close.
  auto stranger = platform::ChildProcess::spawn({"mpv", {"--idle=yes", "--vo=null", "--ao=null", "--no-config"}});
  ASSERT_TRUE(stranger) << stranger.error();
  ASSERT_TRUE(open(kSoftwareOutput));
  pid_t ours = state_->identity().first;
  forget_heard();
  EXPECT_EQ(*call("popout_close", Json::object()), nullptr);
  EXPECT_EQ(heard(), std::vector<std::string>{"popout-closed"});
  EXPECT_TRUE(reaped(ours));
  EXPECT_TRUE((*stranger)->running());
  EXPECT_FALSE(state_->running());
}

TEST_F(PopoutWindow, ASocketOfThePageIsRefusedAndNoPlayerStarts) {
  // A control socket of its own would leave the pop-out without ours, and
  // open one to whoever names the path.
  auto opened = open(std::string(kSoftwareOutput) + "\n--input-ipc-server=/x");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "This player option cannot be set from the page: input-ipc-server");
  EXPECT_EQ(*call("popout_is_running", Json::object()), false);
  EXPECT_EQ(heard(), std::vector<std::string>{});
}

TEST_F(PopoutWindow, NoProxyPasswordReachesThePlayersCommandLine) {
  // SOCKS, as the settings set it: mpv cannot speak it and goes direct.
  harness_.states.try_get<platform::ActiveProxy>()->apply(Json{{"socks5ProxyEnabled", true},
                                                           {"socks5ProxyServer", "127.0.0.1:9"},
                                                           {"socks5ProxyUsername", "viewer"},
                                                           {"socks5ProxyPassword", "s3cret-socks"}});
  ASSERT_TRUE(open(kSoftwareOutput));
  pid_t pid = state_->identity().first;
  for (const char* file : {"cmdline", "environ"})
    EXPECT_EQ(proc_file(pid, file).find("s3cret"), std::string::npos) << file;
  auto player = inspect(pid);
  EXPECT_EQ(property_of(player, "http-proxy", ""), "");
  EXPECT_EQ(property_of(player, "path", url_), url_);
  player.reset();

  // An http proxy in our own environment stays out of the player's.
  harness_.states.try_get<platform::ActiveProxy>()->apply(Json::object());
  setenv("ALL_PROXY", "http://viewer:s3cret-http@127.0.0.1:9", 1);
  setenv("http_proxy", "http://viewer:s3cret-http@127.0.0.1:9", 1);
  auto reopened = open(kSoftwareOutput);
  unsetenv("ALL_PROXY");
  unsetenv("http_proxy");
  ASSERT_TRUE(reopened);
  pid = state_->identity().first;
  for (const char* file : {"cmdline", "environ"})
    EXPECT_EQ(proc_file(pid, file).find("s3cret"), std::string::npos) << file;
}

}  // namespace
}  // namespace zelmo::popout
