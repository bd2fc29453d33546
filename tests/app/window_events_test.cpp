// The main window's close: the page is told and waited for (bounded), then
// the window hides to the tray or the application ends in order.

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <chrono>
#include <thread>

#include "app/shell_commands.hpp"
#include "app/window_events.hpp"
#include "app/window_state.hpp"
#include "cast/cast_manager.hpp"
#include "commands/dispatcher.hpp"
#include "discord/discord_state.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "support/fake_window.hpp"
#include "support/temp_folder.hpp"
#include "webview/tray.hpp"

namespace zelmo::app {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// What the page hears.
struct HeardEvents : commands::EventSink {
  std::mutex mutex;
  std::vector<std::pair<std::string, Json>> heard;
  void deliver(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex);
    heard.emplace_back(event, payload);
  }
  // Hands out a copy so that a test can look through the events without holding the lock that
  // deliver needs.
  std::vector<std::pair<std::string, Json>> copy() {
    std::lock_guard lock(mutex);
    return heard;
  }
};

class WindowEventsTest : public ::testing::Test {
 protected:
  // The states are managed before any close is requested, since the close looks them up through
  // app_. Without the listen at the end the page would not hear the request, and no test could
  // learn its id.
  WindowEventsTest() {
    states_.manage(std::make_shared<store::StoreRegistry>(temp_.path(), [key_file = temp_.path() / ".settings.key"] {
      return platform::open_secret_protection(key_file, platform::KeyPlace::FileOnly);
    }));
    states_.manage(std::make_shared<WindowStateTracker>());
    states_.manage(tray_);
    states_.manage(std::make_shared<PendingClose>());
    register_shell_commands(table_);
    auto sink = events_.attach("main", page_);
    EXPECT_TRUE(events_.listen(sink, std::string(kCloseRequestedEvent)));
  }

  // Answers as the page does, through the dispatcher. It returns once the command has replied, but
  // the close may still be finishing on another thread, so callers poll for its effects
  // afterwards.
  void page_answers(std::uint64_t id) {
    commands::Invocation call;
    call.command = "close_request_handled";
    call.args = {{"id", id}};
    std::promise<commands::CommandResult> answered;
    call.responder = commands::Responder([&](commands::CommandResult r) { answered.set_value(std::move(r)); });
    ASSERT_TRUE(dispatcher_.dispatch(call));
    ASSERT_TRUE(answered.get_future().get().has_value());
  }
  // Expects exactly one request so far. A test that closes more than once has to clear the heard
  // events in between.
  std::uint64_t requested_id() {
    auto heard = page_->copy();
    EXPECT_EQ(heard.size(), 1u);
    return heard.empty() ? 0 : heard.back().second.at("id").get<std::uint64_t>();
  }
  template <class Done>
  static bool eventually(Done done) {
    // Polls for about three seconds at most, 300 times 10 ms, and asks once more at the end.
    for (int i = 0; i < 300 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
  }
  // Writes the file behind the store's back. A store that is already loaded keeps its old values
  // until reload is called.
  void write_settings(const Json& settings) {
    std::ofstream(temp_.path() / ".settings.dat") << Json{{"settings", settings}}.dump();
  }
  bool state_saved() const { return std::filesystem::exists(temp_.path() / "window_state.json"); }

  testing::TempFolder temp_;
  commands::Runtime runtime_{2, 1};
  commands::StateRegistry states_;
  commands::EventHub events_;
  commands::AppHandle app_{states_, events_, runtime_};
  commands::CommandTable table_;
  commands::Dispatcher dispatcher_{table_, app_};
  std::shared_ptr<webview::TrayState> tray_ = std::make_shared<webview::TrayState>();
  std::shared_ptr<HeardEvents> page_ = std::make_shared<HeardEvents>();
  testing::FakeWindow window_;
  std::atomic<int> exits_{0};
  // Exiting merely counts up, so the test process lives on and can see whether an exit came. The
  // guard is declared last because it is built from app_ and window_, and so it is also destroyed
  // before them.
  ExitGuard guard_{app_, &window_, [this] { ++exits_; }};
};

TEST_F(WindowEventsTest, TheCloseWaitsForThePageThenSavesAndExits) {
  // Ten seconds is longer than eventually polls, so an exit seen below comes from the page's
  // answer and not from the limit running out.
  MainWindowEvents events(app_, guard_, 10s);
  events.close_requested(window_);
  std::uint64_t id = requested_id();
  // A close that did not wait would have time to show itself within this pause.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(exits_, 0) << "nothing closes before the page has saved";
  EXPECT_TRUE(window_.operations.empty());
  events.close_requested(window_);
  EXPECT_EQ(page_->copy().size(), 1u) << "a second click while waiting asks nothing again";

  page_answers(id + 1);  // an answer to another request settles nothing
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(exits_, 0);
  page_answers(id);
  ASSERT_TRUE(eventually([&] { return exits_ == 1; }));
  EXPECT_TRUE(state_saved());
  EXPECT_EQ(window_.operations, (std::vector<std::string>{"hide"}));
}

// A browse whose events the test never sends.
struct SilentMdns final : cast::MdnsDaemon {
  // The same channel is given to the browsing side and closed by stop_browse, which is how a
  // browse that hears nothing can still be ended.
  std::shared_ptr<cast::BrowseChannel> channel = std::make_shared<cast::BrowseChannel>();
  std::expected<std::shared_ptr<cast::BrowseChannel>, std::string> browse(std::string_view) override { return channel; }
  std::expected<void, std::string> stop_browse(std::string_view) override {
    channel->close();
    return {};
  }
};

TEST_F(WindowEventsTest, TheCloseStopsReceiverDiscovery) {
  auto cast = std::make_shared<cast::CastManager>(cast::CastTimings{}, [] {
    return std::expected<std::unique_ptr<cast::MdnsDaemon>, std::string>(std::make_unique<SilentMdns>());
  });
  states_.manage(cast);
  ASSERT_TRUE(cast->discovery().start(events_));
  MainWindowEvents events(app_, guard_, 10s);
  events.close_requested(window_);
  page_answers(requested_id());
  ASSERT_TRUE(eventually([&] { return exits_ == 1; }));
  EXPECT_FALSE(cast->discovery().running());
  // The browse thread may take a moment to leave after discovery has stopped, so its count is
  // polled, while running must already be false.
  EXPECT_TRUE(eventually([&] { return cast->discovery().browse_threads() == 0; }));
}

// Closing for good ends what Discord shows of the user; hiding to the tray
// keeps it, as playback may go on.
TEST_F(WindowEventsTest, TheCloseTurnsTheDiscordPresenceOffButHidingToTheTrayKeepsIt) {
  auto presence = std::make_shared<discord::DiscordState>();
  states_.manage(presence);
  presence->set_enabled(true);
  presence->set_presence(discord::PresenceInput{.details = "Film"});
  tray_->shown = true;
  tray_->minimize_to_tray = true;
  {
    // The block ends the first handler before the second takes over the same window.
    MainWindowEvents events(app_, guard_, 10s);
    events.close_requested(window_);
    page_answers(requested_id());
    ASSERT_TRUE(eventually([&] { return !window_.operations.empty(); }));
  }
  EXPECT_TRUE(presence->enabled());
  // requested_id expects a single event, so the request of the first close is dropped before the
  // second.
  page_->heard.clear();
  tray_->minimize_to_tray = false;
  MainWindowEvents events(app_, guard_, 10s);
  events.close_requested(window_);
  page_answers(requested_id());
  ASSERT_TRUE(eventually([&] { return exits_ == 1; }));
  EXPECT_FALSE(presence->enabled());
  EXPECT_FALSE(presence->snapshot().has_presence);
  EXPECT_FALSE(presence->snapshot().details);
}

// The page hears the request but is not made to answer. The limit of 100 ms lies well within the
// time eventually polls, so the exit has to come from the limit.
TEST_F(WindowEventsTest, APageThatNeverAnswersHoldsTheCloseOnlySoLong) {
  MainWindowEvents events(app_, guard_, 100ms);
  events.close_requested(window_);
  ASSERT_TRUE(eventually([&] { return exits_ == 1; }));
  EXPECT_TRUE(state_saved());
}

// The wait ends on an I/O thread; the close asks GTK about the window and
// ends its loop, which only the thread running that loop may do.
TEST_F(WindowEventsTest, AClosePastItsWaitFinishesOnTheThreadOfTheMainLoop) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::atomic<bool> on_loop_thread{false};
  const auto loop_thread = std::this_thread::get_id();
  // A guard of its own replaces the fixture's, because the exit must end this loop and note which
  // thread it ran on.
  ExitGuard guard(app_, &window_, [&] {
    on_loop_thread = std::this_thread::get_id() == loop_thread;
    g_main_loop_quit(loop);
  });
  MainWindowEvents events(app_, guard, 100ms);
  events.close_requested(window_);
  // The test thread runs the loop, so work that the I/O thread hands over can run here.
  // close_requested has returned by now, and without a running loop the close would not finish.
  g_main_loop_run(loop);  // ends with the close
  g_main_loop_unref(loop);
  EXPECT_TRUE(on_loop_thread);
  EXPECT_TRUE(state_saved());
}

// The setting alone is not enough: with no tray icon to bring it back, a hidden window would be
// out of reach.
TEST_F(WindowEventsTest, MinimiseToTrayWithNoTrayShownClosesAsUsual) {
  tray_->minimize_to_tray = true;
  tray_->shown = false;
  MainWindowEvents events(app_, guard_, 10s);
  events.close_requested(window_);
  page_answers(requested_id());
  ASSERT_TRUE(eventually([&] { return exits_ == 1; }));
  EXPECT_TRUE(state_saved());
}

TEST_F(WindowEventsTest, MinimiseToTrayHidesWithoutSavingOrExiting) {
  struct Case {
    bool flag;
    Json stored;
  };
  tray_->shown = true;
  // Either source is enough by itself: the flag in the tray state with nothing stored, or the
  // stored setting with the flag off.
  for (const Case& c : {Case{true, Json::object()}, Case{false, Json{{"minimizeToTray", true}}}}) {
    tray_->minimize_to_tray = c.flag;
    write_settings(c.stored);
    // The store may be loaded already, in the second round at the latest, so the newly written
    // file has to be read again.
    states_.try_get<store::StoreRegistry>()->load(store::kSettingsStoreName).value().second->reload();
    window_.operations.clear();
    MainWindowEvents events(app_, guard_, 10s);
    events.close_requested(window_);
    page_answers(requested_id());
    ASSERT_TRUE(eventually([&] { return !window_.operations.empty(); }));
    EXPECT_EQ(window_.operations, (std::vector<std::string>{"hide"}));
    EXPECT_EQ(exits_, 0);
    // Hiding is not a close: the geometry is not written, and the exit count stays at 0.
    EXPECT_FALSE(state_saved());
    page_->heard.clear();
  }
}

// Only a JSON boolean turns the setting on. The first read loads the store, so the second file is
// seen only after reload.
TEST_F(WindowEventsTest, MinimiseToTrayStoredAsTextCountsAsOff) {
  write_settings({{"minimizeToTray", "true"}});
  EXPECT_FALSE(read_minimize_to_tray_setting(app_));
  write_settings({{"minimizeToTray", true}});
  states_.try_get<store::StoreRegistry>()->load(store::kSettingsStoreName).value().second->reload();
  EXPECT_TRUE(read_minimize_to_tray_setting(app_));
}

}  // namespace
}  // namespace zelmo::app
