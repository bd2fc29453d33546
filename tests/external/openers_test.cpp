// The openers: only web and mail links reach the system's handler, a file is
// shown in the file manager over D-Bus (its folder opened when there is no
// file manager), and the log folder is made and opened. The session cases run
// in a child of this test program under a session bus of its own
// (dbus-run-session), with a throw-away home whose mimeapps.list sends http,
// https and folders to a recording handler, so nothing real ever opens.

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "external/external_commands.hpp"
#include "external/openers.hpp"
#include "platform/child_process.hpp"
#include "support/command_harness.hpp"
#include "support/recording_opener_session.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::external {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks the opener commands on two levels: the URL rule is called directly, while the commands
// need a bus and a home of their own. The outer test passes this variable to the child; the
// fixture skips its cases when it is missing, and the outer test skips itself when it is set.
// Inside, each case clears the handler's record, calls commands and polls the record for the
// expected lines. The fake file manager answers from its own thread, and its lifetime decides
// whether the bus has a file manager.
constexpr const char* kSessionHome = "ZELMO_TEST_OPENER_HOME";

TEST(ExternalUrlRule, OnlyWebAndMailLinksPass) {
  for (const char* url : {"http://127.0.0.1:8/page", "https://example.org/a?b=c", "HTTPS://EXAMPLE.ORG", "mailto:a@b.c"})
    EXPECT_TRUE(check_external_url(url).has_value()) << url;
  struct Case {
    const char* url;
    const char* error;
  };
  // The error quotes the refused scheme. A bare path and an empty string have none, and the
  // leading space in the last row spoils the scheme, so all three report ''.
  for (const Case& c : std::vector<Case>{
           {"file:///etc/passwd", "Refused to open URL with scheme 'file'"},
           {"javascript:x", "Refused to open URL with scheme 'javascript'"},
           {"smb://h/s", "Refused to open URL with scheme 'smb'"},
           {"/usr/share/applications/x.desktop", "Refused to open URL with scheme ''"},
           {"stremio://detail/movie/tt1", "Refused to open URL with scheme 'stremio'"},
           {"", "Refused to open URL with scheme ''"},
           {" http://h/", "Refused to open URL with scheme ''"},
       }) {
    auto checked = check_external_url(c.url);
    ASSERT_FALSE(checked.has_value()) << c.url;
    EXPECT_EQ(checked.error(), c.error);
  }
}

// ---- inside the private session ------------------------------------------

// A file manager on the session bus that records what it was asked to show.
class FakeFileManager {
 public:
  // Returns once the name is owned or lost, or after 10 seconds at most. Failure is not reported
  // here, so the caller has to check owned() first.
  FakeFileManager() {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [this] { return owned_ || failed_; });
  }
  ~FakeFileManager() {
    if (loop_) g_main_loop_quit(loop_);
    thread_.join();
  }
  bool owned() {
    std::lock_guard lock(mutex_);
    return owned_;
  }
  std::vector<std::vector<std::string>> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void run() {
    // GIO delivers method calls and name callbacks to the context that is thread-default when the
    // object is registered and the name requested. Pushing a private one first makes them arrive
    // in this thread's loop.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // A separate connection, not the one GIO shares within a process, so closing it below disturbs
    // no other user of the bus.
    GDBusConnection* bus =
        address ? g_dbus_connection_new_for_address_sync(
                      address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                      nullptr, nullptr, &error)
                : nullptr;
    g_free(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup_id' direction='in'/>"
        "</method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer self) {
          std::vector<std::string> uris;
          GVariantIter* items = nullptr;
          const gchar* startup = nullptr;
          g_variant_get(parameters, "(ass)", &items, &startup);
          // The & in the format makes uri point into the variant's own memory, so each string is
          // copied into the vector.
          const gchar* uri = nullptr;
          while (g_variant_iter_next(items, "&s", &uri)) uris.emplace_back(uri);
          g_variant_iter_free(items);
          auto* manager = static_cast<FakeFileManager*>(self);
          {
            // Recorded before the reply is sent, so a caller that waits for the reply finds its
            // call in calls().
            std::lock_guard lock(manager->mutex_);
            if (std::string(method) == "ShowItems") manager->calls_.push_back(uris);
          }
          // ShowItems returns nothing, but the caller is still owed a reply; null stands for the
          // empty tuple.
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    // Registered before the name is requested, so the object can answer as soon as others see the
    // name. Zero means no connection or a failed registration, and then no name is requested.
    guint object = bus ? g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0],
                                                           &vtable, this, nullptr, nullptr)
                       : 0;
    guint name = 0;
    if (object)
      name = g_bus_own_name_on_connection(
          bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
          [](GDBusConnection*, const gchar*, gpointer self) {
            auto* manager = static_cast<FakeFileManager*>(self);
            std::lock_guard lock(manager->mutex_);
            manager->owned_ = true;
            manager->changed_.notify_all();
          },
          [](GDBusConnection*, const gchar*, gpointer self) {
            // GIO also calls this when the name could not be acquired, so the constructor wakes
            // without waiting out its 10 seconds.
            auto* manager = static_cast<FakeFileManager*>(self);
            std::lock_guard lock(manager->mutex_);
            manager->failed_ = true;
            manager->changed_.notify_all();
          },
          this, nullptr);
    if (!name) {
      std::lock_guard lock(mutex_);
      failed_ = true;
      changed_.notify_all();
    } else {
      g_main_loop_run(loop_);
      g_bus_unown_name(name);
      g_dbus_connection_unregister_object(bus, object);
    }
    g_clear_error(&error);
    if (bus) {
      // The connection is closed before the destructor's join returns, so the fake is off the bus
      // once its scope ends. The folder fallback case relies on that.
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context);
    g_main_loop_unref(loop_);
    g_main_context_unref(context);
  }

  // Guards owned_, failed_ and calls_, which the bus thread writes and the test thread reads.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool owned_ = false;
  bool failed_ = false;
  std::vector<std::vector<std::string>> calls_;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

class OpenersInSession : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv(kSessionHome);
    // A skip in SetUp also keeps the test body from running, so no command is called outside the
    // private session.
    if (!home) GTEST_SKIP() << "runs inside OpenersUnderSessionBus";
    home_ = home;
    register_external_commands(harness_.table);
  }

  fs::path record() const { return zelmo::testing::opened_record(home_); }
  std::vector<std::string> opened() const {
    std::vector<std::string> lines;
    std::ifstream in(record());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> wait_opened(std::size_t count) const {
    // Polls for up to 200 rounds of 25 ms, about 5 seconds, since the handler may write after the
    // command has answered. On timeout the lines found so far come back, so callers check the
    // count themselves.
    for (int i = 0; i < 200 && opened().size() < count; ++i) std::this_thread::sleep_for(25ms);
    return opened();
  }
  void forget_opened() const { fs::remove(record()); }

  fs::path home_;
  zelmo::testing::CommandHarness harness_;
};

TEST_F(OpenersInSession, WebLinksOpenAndEverythingElseIsRefused) {
  forget_opened();
  for (const char* url : {"http://127.0.0.1:8/page", "https://127.0.0.1:8/secure"}) {
    auto answer = harness_.call("open_external_url", {{"url", url}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_TRUE(answer->is_null());
  }
  auto lines = wait_opened(2);
  // The two handlers may finish in either order, so the lines are sorted before comparing.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"http://127.0.0.1:8/page", "https://127.0.0.1:8/secure"}));

  for (const auto& [url, scheme] : std::vector<std::pair<std::string, std::string>>{
           {"file:///etc/passwd", "file"}, {"javascript:x", "javascript"}, {"smb://h/s", "smb"},
           {"/usr/share/applications/x.desktop", ""}, {home_.string(), ""}}) {
    auto answer = harness_.call("open_external_url", {{"url", url}});
    ASSERT_FALSE(answer.has_value()) << url;
    EXPECT_EQ(answer.error(), "Refused to open URL with scheme '" + scheme + "'");
  }
  // With no opening expected there is nothing to poll for, so a wrongly started handler gets 200
  // ms to leave a third line.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(opened().size(), 2u);
}

TEST_F(OpenersInSession, FileLocationGoesToTheFileManagerElseItsFolderOpens) {
  forget_opened();
  // The space and the # must be escaped in a file URI, as a bare # would start a fragment and cut
  // the name short. The expected name is My%20Film%20%231.mkv.
  fs::path video = home_ / "Videos" / "My Film #1.mkv";
  fs::create_directories(video.parent_path());
  std::ofstream(video) << "x";
  {
    FakeFileManager manager;
    ASSERT_TRUE(manager.owned());
    auto answer = harness_.call("open_file_location", {{"filePath", video.string()}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    ASSERT_EQ(manager.calls().size(), 1u);
    EXPECT_EQ(manager.calls()[0], std::vector<std::string>{"file://" + (home_ / "Videos").string() + "/My%20Film%20%231.mkv"});
  }
  EXPECT_TRUE(opened().empty());

  // No file manager on the bus now: the folder opens in its handler.
  auto answer = harness_.call("open_file_location", {{"filePath", video.string()}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  auto lines = wait_opened(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find((home_ / "Videos").string()), std::string::npos) << lines[0];
}

TEST_F(OpenersInSession, LogFolderIsMadeAndOpened) {
  forget_opened();
  fs::path logs = home_ / "data" / "com.vantrel.player" / "logs";
  // Shows that the folder comes from the command and was not there beforehand.
  ASSERT_FALSE(fs::exists(logs));
  auto answer = harness_.call("open_log_folder", nlohmann::json::object());
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_TRUE(fs::is_directory(logs));
  auto lines = wait_opened(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(logs.string()), std::string::npos) << lines[0];
}

// ---- the private session itself -------------------------------------------

TEST(OpenersUnderSessionBus, RunInsideAPrivateSession) {
  if (std::getenv(kSessionHome)) GTEST_SKIP() << "already inside";
  zelmo::testing::TempFolder home;
  auto run = zelmo::testing::run_in_recording_session(home.path(), kSessionHome, "OpenersInSession.*");
  if (run.skipped) GTEST_SKIP() << *run.skipped;
  EXPECT_EQ(run.code, 0) << run.output;
  // Skipped cases also end with exit code 0, so the number of passed cases is checked too. Adding
  // a case to OpenersInSession means changing the 3.
  EXPECT_NE(run.output.find("[  PASSED  ] 3 tests"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace zelmo::external
