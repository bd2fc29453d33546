// The embedded player drawing into the window's video area under a
// transparent web view (the test suite runs under Xvfb, with software GL).

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <future>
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

TEST(VideoArea, ShowsTheVideoUnderThePage) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  ASSERT_TRUE(zelmo::testing::test_media().made());
  LoopbackHttpServer server([](const LoopbackHttpServer::Request& r) { return zelmo::testing::test_media().serve(r); });
  zelmo::testing::TempFolder folder;

  // The page: a red bar at the top, the rest transparent.
  zelmo::testing::PageWindow page("<html><body style='margin:0;background:transparent'>"
                                  "<div style='height:60px;background:#ff0000'></div></body></html>");
  ASSERT_TRUE(page.loaded());
  GtkWidget* window = page.window;
  VideoArea& area = page.area;

  zelmo::testing::CommandHarness harness;
  player::register_player_commands(harness.table);
  auto stores = std::make_shared<store::StoreRegistry>(folder.path(), [key = folder.path() / ".settings.key"] {
    return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
  });
  stores->load(store::kSettingsStoreName)->second->set("settings", {{"playerEngine", "libmpv"}});
  harness.states.manage(stores);
  harness.states.manage(std::make_shared<player::MpvCoreState>());
  harness.states.manage(area.output());
  std::atomic<bool> playing = false;
  harness.events.listen_desktop("mpv-playback-restart", [&](const nlohmann::json&) { playing = true; });

  auto started = call(harness, "init_mpv", {{"args", nlohmann::json::array({"--ao=null"})}});
  ASSERT_TRUE(started) << started.error();
  auto loaded = call(harness, "mpv_load", {{"url", server.url("/ten.ts")}});
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_TRUE(pump_until([&] { return playing.load(); }, 20s));

  GdkWindow* gdk_window = gtk_widget_get_window(window);
  const int width = gdk_window_get_width(gdk_window);
  const int height = gdk_window_get_height(gdk_window);
  using zelmo::testing::Shot;
  // Frames reach the screen when the machine gets to them: look again until
  // the window shows what it should, or the time is up, and report the last look.
  std::string last_look;
  auto shows = [&](auto expectation) {
    return pump_until(
        [&] {
          Shot shot{gdk_pixbuf_get_from_window(gdk_window, 0, 0, width, height)};
          if (shot.image == nullptr) return false;
          bool met = expectation(shot, last_look);
          if (!met) gdk_pixbuf_save(shot.image, "/tmp/zelmo-video-area.png", "png", nullptr, nullptr);
          g_object_unref(shot.image);
          return met;
        },
        20s);
  };

  // The page's red bar lies above the video; below it the test pattern: many
  // colours, not the black of an empty area.
  EXPECT_TRUE(shows([&](const Shot& shot, std::string& look) {
    auto bar = shot.pixel(width / 2, 30);
    auto below = shot.colours_in(0, 80, width, height);
    look = "bar " + std::to_string(bar) + ", " + std::to_string(below) + " colours below it";
    return bar == 0xff0000 && below > 20;
  })) << last_look;

  // Placed: the test pattern only inside the rectangle (physical pixels of
  // the client area), the window's own background around it.
  auto placed = call(harness, "mpv_set_geometry", {{"x", width / 2}, {"y", height / 2}, {"width", width / 2 - 10},
                                                   {"height", height / 2 - 10}});
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_TRUE(shows([&](const Shot& shot, std::string& look) {
    auto inside = shot.colours_in(width / 2 + 10, height / 2 + 10, width - 20, height - 20);
    auto outside = shot.colours_in(0, 80, width / 2 - 10, height);
    look = std::to_string(inside) + " colours inside, " + std::to_string(outside) + " outside";
    return inside > 20 && outside <= 2;
  })) << last_look;
  EXPECT_TRUE(harness.states.try_get<player::MpvCoreState>()->geometry());

  // A fill covers the whole area again and forgets the rectangle.
  ASSERT_TRUE(call(harness, "mpv_set_geometry", {{"x", 5}, {"y", 5}, {"width", 0}, {"height", 0}}));
  EXPECT_TRUE(shows([&](const Shot& shot, std::string& look) {
    auto left = shot.colours_in(0, 80, width / 2 - 10, height);
    look = std::to_string(left) + " colours on the left";
    return left > 20;
  })) << last_look;
  EXPECT_FALSE(harness.states.try_get<player::MpvCoreState>()->geometry());
  EXPECT_FALSE(call(harness, "mpv_set_geometry", {{"x", 0}, {"y", 0}, {"width", -5}, {"height", 10}}));

  ASSERT_TRUE(call(harness, "mpv_kill", nlohmann::json::object()));
  harness.runtime.shutdown();
  pump_until([] { return false; }, 200ms);
}

}  // namespace
}  // namespace zelmo::webview
