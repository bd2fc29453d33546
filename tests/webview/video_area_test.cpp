// The embedded player drawing into the window's video area under a
// transparent web view (the test suite runs under Xvfb, with software GL).

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <future>
#include <memory>
#include <set>

#include "player/mpv_core.hpp"
#include "player/player_commands.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/main_loop.hpp"
#include "support/page_window.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"
#include "support/test_media.hpp"
#include "webview/video_area.hpp"

namespace zelmo::webview {
namespace {

using namespace std::chrono_literals;
using zelmo::testing::LoopbackHttpServer;

using zelmo::testing::call;
using zelmo::testing::pump_until;

// With nothing playing, the area under a transparent page wears the default
// theme's background (the splash's), never black.
TEST(VideoArea, ShowsTheThemeBackgroundWhileNothingPlays) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  zelmo::testing::PageWindow page("<html><body style='margin:0;background:transparent'></body></html>");
  ASSERT_TRUE(page.loaded());
  GdkWindow* gdk_window = gtk_widget_get_window(page.window);
  const int width = gdk_window_get_width(gdk_window);
  const int height = gdk_window_get_height(gdk_window);
  int centre = 0;
  EXPECT_TRUE(pump_until(
      [&] {
        zelmo::testing::Shot shot{gdk_pixbuf_get_from_window(gdk_window, 0, 0, width, height)};
        if (shot.image == nullptr) return false;
        centre = shot.pixel(width / 2, height / 2);
        g_object_unref(shot.image);
        return centre == 0x080808;
      },
      20s))
      << "the centre shows " << std::hex << centre;
}

// The window with the page, the player commands and an engine started
// without sound; `shows` looks at the window until what it should show is there.
class VideoAreaPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    ASSERT_TRUE(zelmo::testing::test_media().made());
    // The page: a red bar at the top, the rest transparent.
    page_ = std::make_unique<zelmo::testing::PageWindow>("<html><body style='margin:0;background:transparent'>"
                                                         "<div style='height:60px;background:#ff0000'></div></body></html>");
    ASSERT_TRUE(page_->loaded());
    player::register_player_commands(harness_.table);
    auto stores = std::make_shared<store::StoreRegistry>(folder_.path(), [key = folder_.path() / ".settings.key"] {
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    });
    stores->load(store::kSettingsStoreName)->second->set("settings", {{"playerEngine", "libmpv"}, {"allowLanSources", true}});
    harness_.states.manage(stores);
    harness_.states.manage(std::make_shared<player::MpvCoreState>());
    harness_.states.manage(page_->area.output());
    harness_.events.listen_desktop("mpv-playback-restart", [&](const nlohmann::json&) { ++starts_; });
    harness_.events.listen_desktop("mpv-stream-ended", [&](const nlohmann::json&) { ++ends_; });
    auto started = call(harness_, "init_mpv", {{"args", nlohmann::json::array({"--ao=null"})}});
    ASSERT_TRUE(started) << started.error();
    GdkWindow* gdk_window = gtk_widget_get_window(page_->window);
    width_ = gdk_window_get_width(gdk_window);
    height_ = gdk_window_get_height(gdk_window);
  }

  void TearDown() override {
    if (page_ == nullptr) return;
    (void)call(harness_, "mpv_kill", nlohmann::json::object());
    harness_.runtime.shutdown();
    pump_until([] { return false; }, 200ms);
  }

  void play(const std::string& path) {
    int before = starts_;
    auto loaded = call(harness_, "mpv_load", {{"url", server_.url(path)}});
    ASSERT_TRUE(loaded) << loaded.error();
    // mpv under a software GL on a loaded machine may take long for a first frame,
    // and after a server that never answered it gives up that open only at its
    // network timeout.
    ASSERT_TRUE(pump_until([&] { return starts_ > before; }, 90s));
  }

  // Frames reach the screen when the machine gets to them: look again until
  // the window shows what it should, or the time is up, and keep the last look.
  template <class Expectation>
  bool shows(Expectation expectation, std::chrono::milliseconds within = 20s) {
    GdkWindow* gdk_window = gtk_widget_get_window(page_->window);
    return pump_until(
        [&] {
          zelmo::testing::Shot shot{gdk_pixbuf_get_from_window(gdk_window, 0, 0, width_, height_)};
          if (shot.image == nullptr) return false;
          bool met = expectation(shot, last_look_);
          if (!met) gdk_pixbuf_save(shot.image, "/tmp/zelmo-video-area.png", "png", nullptr, nullptr);
          g_object_unref(shot.image);
          return met;
        },
        within);
  }

  // The test pattern below the page's bar: many colours.
  bool pattern(const zelmo::testing::Shot& shot, std::string& look) const {
    auto below = shot.colours_in(0, 80, width_, height_);
    look = std::to_string(below) + " colours below the bar";
    return below > 20;
  }
  // No picture: the theme's background alone below the bar.
  bool background(const zelmo::testing::Shot& shot, std::string& look) const {
    auto below = shot.colours_in(0, 80, width_, height_);
    auto middle = shot.pixel(width_ / 2, height_ / 2);
    look = std::to_string(below) + " colours below the bar, " + std::to_string(middle) + " in the middle";
    return below == 1 && middle == 0x080808;
  }

  LoopbackHttpServer server_{[](const LoopbackHttpServer::Request& r) {
    // A channel whose server takes the request and never answers.
    if (r.target == "/silent.ts") return LoopbackHttpServer::Response{.silent = true};
    return zelmo::testing::test_media().serve(r);
  }};
  zelmo::testing::TempFolder folder_;
  std::unique_ptr<zelmo::testing::PageWindow> page_;
  zelmo::testing::CommandHarness harness_;
  std::atomic<int> starts_ = 0;
  std::atomic<int> ends_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::string last_look_;
};

TEST_F(VideoAreaPlayer, ShowsTheVideoUnderThePage) {
  play("/ten.ts");
  // The page's red bar lies above the video; below it the test pattern: many
  // colours, not the black of an empty area.
  EXPECT_TRUE(shows([&](const zelmo::testing::Shot& shot, std::string& look) {
    auto bar = shot.pixel(width_ / 2, 30);
    bool below = pattern(shot, look);
    look = "bar " + std::to_string(bar) + ", " + look;
    return bar == 0xff0000 && below;
  })) << last_look_;

  // Placed: the test pattern only inside the rectangle (physical pixels of
  // the client area), the window's own background around it.
  auto placed = call(harness_, "mpv_set_geometry", {{"x", width_ / 2}, {"y", height_ / 2}, {"width", width_ / 2 - 10},
                                                    {"height", height_ / 2 - 10}});
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_TRUE(shows([&](const zelmo::testing::Shot& shot, std::string& look) {
    auto inside = shot.colours_in(width_ / 2 + 10, height_ / 2 + 10, width_ - 20, height_ - 20);
    auto outside = shot.colours_in(0, 80, width_ / 2 - 10, height_);
    look = std::to_string(inside) + " colours inside, " + std::to_string(outside) + " outside";
    return inside > 20 && outside <= 2;
  })) << last_look_;
  EXPECT_TRUE(harness_.states.try_get<player::MpvCoreState>()->geometry());

  // A fill covers the whole area again and forgets the rectangle.
  ASSERT_TRUE(call(harness_, "mpv_set_geometry", {{"x", 5}, {"y", 5}, {"width", 0}, {"height", 0}}));
  EXPECT_TRUE(shows([&](const zelmo::testing::Shot& shot, std::string& look) {
    auto left = shot.colours_in(0, 80, width_ / 2 - 10, height_);
    look = std::to_string(left) + " colours on the left";
    return left > 20;
  })) << last_look_;
  EXPECT_FALSE(harness_.states.try_get<player::MpvCoreState>()->geometry());
  EXPECT_FALSE(call(harness_, "mpv_set_geometry", {{"x", 0}, {"y", 0}, {"width", -5}, {"height", 10}}));
}

// libmpv keeps a file's last frame after the file is gone, and the surface
// keeps what it drew last: the picture must go when the user asks, not when
// something next happens to redraw the window.
TEST_F(VideoAreaPlayer, TheLastFrameGoesTheMomentAStopOrANewLoadIsAsked) {
  auto pattern_shown = [&](const zelmo::testing::Shot& shot, std::string& look) { return pattern(shot, look); };
  auto background_shown = [&](const zelmo::testing::Shot& shot, std::string& look) { return background(shot, look); };
  constexpr auto kAtOnce = 1500ms;

  play("/ten.ts");
  ASSERT_TRUE(shows(pattern_shown)) << last_look_;
  ASSERT_TRUE(call(harness_, "mpv_stop", nlohmann::json::object()));
  EXPECT_TRUE(shows(background_shown, kAtOnce)) << "after the stop: " << last_look_;
  // And it stays so, until something plays again.
  pump_until([] { return false; }, 1s);
  EXPECT_TRUE(shows(background_shown, 100ms)) << "a second after the stop: " << last_look_;

  // A change to a channel whose server never answers: the previous picture
  // goes while the new one loads.
  play("/ten.ts");
  ASSERT_TRUE(shows(pattern_shown)) << last_look_;
  ASSERT_TRUE(call(harness_, "mpv_load", {{"url", server_.url("/silent.ts")}}));
  EXPECT_TRUE(shows(background_shown, kAtOnce)) << "while the next channel loads: " << last_look_;

  // A change to a channel that fails (404): nothing of the previous one stays.
  play("/ten.ts");
  ASSERT_TRUE(shows(pattern_shown)) << last_look_;
  int ended_before = ends_;
  ASSERT_TRUE(call(harness_, "mpv_load", {{"url", server_.url("/gone.ts")}}));
  EXPECT_TRUE(shows(background_shown, kAtOnce)) << "after the failing load: " << last_look_;
  ASSERT_TRUE(pump_until([&] { return ends_ > ended_before; }, 20s));
  EXPECT_TRUE(shows(background_shown, 100ms)) << "once the load failed: " << last_look_;

  // The next good channel shows its picture again.
  play("/ten.ts");
  EXPECT_TRUE(shows(pattern_shown)) << last_look_;
}

}  // namespace
}  // namespace zelmo::webview
