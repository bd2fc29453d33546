// The external player (Debian's mpv) drawing into the main window's native
// video window under a page whose shape has a hole over the video
// rectangle: the picture inside the rectangle, the page's chrome around it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>

#include "player/mpv_sidecar.hpp"
#include "player/player_commands.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/main_loop.hpp"
#include "support/page_window.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"
#include "support/test_media.hpp"
#include "webview/native_video_window.hpp"

namespace zelmo::webview {
namespace {

using namespace std::chrono_literals;
using zelmo::testing::LoopbackHttpServer;

using zelmo::testing::call;
using zelmo::testing::pump_until;

using zelmo::testing::Shot;

// Plays one clip through the command table and judges four stages by the pixels on the screen:
// placed, moved, filling and stopped. Commands go in through the harness, an event from the player
// raises a flag, and a polling helper then photographs the root window until the expected look
// appears or time runs out. The stages share one player, one page and one surface, and each starts
// from the state the one before it left, so their order matters. Flat colours make the page easy
// to tell from a moving picture.
constexpr int kChrome = 0x808080;  // the page's background
constexpr int kBar = 0xff0000;     // its title bar

TEST(NativeVideoWindow, ThePictureShowsThroughTheHoleWithThePageAroundIt) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  ASSERT_TRUE(zelmo::testing::test_media().made());
  LoopbackHttpServer server([](const LoopbackHttpServer::Request& r) { return zelmo::testing::test_media().serve(r); });
  zelmo::testing::TempFolder folder;
  // Set before the player starts, so whatever is looked up through these variables lands in the
  // temporary folder instead of the user's own.
  setenv("XDG_RUNTIME_DIR", (folder.path() / "run").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);

  // The page: opaque chrome with a red bar along the top, in a translucent
  // window as the application's.
  zelmo::testing::PageWindow page("<html><body style='margin:0;background:#808080'>"
                                  "<div style='height:40px;background:#ff0000'></div></body></html>",
                                  true);
  // The screenshots read the root window at this window's position, so it is moved to the corner
  // to lie on the screen.
  gtk_window_move(GTK_WINDOW(page.window), 0, 0);
  ASSERT_TRUE(page.loaded());
  GtkWidget* window = page.window;
  WebKitWebView* view = page.view;
  auto surface = std::make_shared<NativeVideoWindow>(GTK_WINDOW(window), GTK_WIDGET(view));

  zelmo::testing::CommandHarness harness;
  player::register_player_commands(harness.table);
  auto stores = std::make_shared<store::StoreRegistry>(folder.path(), [key = folder.path() / ".settings.key"] {
    return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
  });
  stores->load(store::kSettingsStoreName)->second->set("settings", {{"playerEngine", "sidecar"}, {"allowLanSources", true}});
  auto sidecar = std::make_shared<player::SidecarState>();
  harness.states.manage(stores);
  harness.states.manage(sidecar);
  // The explicit type files the surface under the interface, not under its concrete class; the
  // test keeps a reference of its own until the teardown.
  harness.states.manage<player::ExternalVideoWindow>(surface);
  std::atomic<bool> playing = false;
  harness.events.listen_desktop("mpv-playback-restart", [&](const nlohmann::json&) { playing = true; });

  GdkWindow* gdk_window = gtk_widget_get_window(window);
  const int width = gdk_window_get_width(gdk_window);
  const int height = gdk_window_get_height(gdk_window);
  std::string last_look;
  // Captures the root window, because the picture is drawn by another process and is not part of
  // the page's own drawing. The origin is read again on each pass, in case the window has moved.
  // The expectation writes what it measured into last_look, which becomes the failure message.
  auto shows = [&](const char* file, auto expectation) {
    return pump_until(
        [&] {
          int x = 0, y = 0;
          gdk_window_get_origin(gdk_window, &x, &y);
          Shot shot{gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height)};
          if (shot.image == nullptr) return false;
          bool met = expectation(shot, last_look);
          // Saved on each pass whether or not the look was met, so after a timeout the file shows
          // the last state seen.
          gdk_pixbuf_save(shot.image, file, "png", nullptr, nullptr);
          g_object_unref(shot.image);
          return met;
        },
        20s);
  };

  // Placed before the start: the player comes up in its rectangle.
  const int x = width / 2, y = height / 2, w = width / 2 - 10, h = height / 2 - 10;
  // In a window of 800 by 600 this is x 400, y 300, width 390, height 290: the lower right
  // quarter, with 10 pixels of chrome left at the right and bottom.
  ASSERT_TRUE(call(harness, "mpv_set_geometry", {{"x", x}, {"y", y}, {"width", w}, {"height", h}}));
  // Xvfb has software GL only, which mpv's gpu output refuses: its plain X11 output.
  auto started = call(harness, "init_mpv", {{"args", nlohmann::json::array({"--vo=x11", "--ao=null"})}});
  ASSERT_TRUE(started) << started.error();
  // The arguments in this file are separated by NUL bytes, so it is read whole into a string and
  // searched by length.
  std::ifstream cmdline("/proc/" + std::to_string(*sidecar->pid()) + "/cmdline");
  std::string line((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  EXPECT_NE(line.find(std::string("--wid=")), std::string::npos) << line;
  auto loaded = call(harness, "mpv_load", {{"url", server.url("/ten.ts")}});
  ASSERT_TRUE(loaded) << loaded.error();
  // A successful load command does not yet mean a picture, so the screenshots wait for the
  // playback event.
  ASSERT_TRUE(pump_until([&] { return playing.load(); }, 20s));

  // Samples stay 10 pixels clear of the rectangle's edges. More than 20 colours counts as video
  // and exactly one as bare page; the left sample starts at y 50, below the 40 pixel bar.
  EXPECT_TRUE(shows("/tmp/zelmo-sidecar-placed.png", [&](const Shot& shot, std::string& look) {
    auto inside = shot.colours_in(x + 10, y + 10, x + w - 10, y + h - 10);
    auto left = shot.colours_in(10, 50, x - 10, height - 10);
    auto bar = shot.pixel(width / 2, 20);
    look = std::to_string(inside) + " colours inside, " + std::to_string(left) + " left of it, bar " +
           std::to_string(bar) + ", chrome " + std::to_string(shot.pixel(20, height - 20));
    return inside > 20 && left == 1 && shot.pixel(20, height - 20) == kChrome && bar == kBar;
  })) << last_look;

  // Moved: the picture and the hole go together; the old place is chrome again.
  ASSERT_TRUE(call(harness, "mpv_set_geometry", {{"x", 10}, {"y", 50}, {"width", w}, {"height", h}}));
  // At 800 by 600 the new rectangle ends at x 400 and the old-place sample starts at x 420, so the
  // two never overlap.
  EXPECT_TRUE(shows("/tmp/zelmo-sidecar-moved.png", [&](const Shot& shot, std::string& look) {
    auto inside = shot.colours_in(20, 60, 10 + w - 10, 50 + h - 10);
    auto old_place = shot.colours_in(x + 20, y + 20, x + w - 10, y + h - 10);
    look = std::to_string(inside) + " colours inside, " + std::to_string(old_place) + " at the old place";
    return inside > 20 && old_place == 1 && shot.pixel(x + 20, y + 20) == kChrome;
  })) << last_look;

  // A fill gives the whole window to the picture.
  ASSERT_TRUE(call(harness, "mpv_set_geometry", {{"x", 0}, {"y", 0}, {"width", 0}, {"height", 0}}));
  // Zero width and height clear the stored rectangle; they do not describe an empty one.
  EXPECT_FALSE(sidecar->geometry());
  // Both samples start at y 10, inside the bar's height, and cover both halves of the window.
  EXPECT_TRUE(shows("/tmp/zelmo-sidecar-filled.png", [&](const Shot& shot, std::string& look) {
    auto right = shot.colours_in(width / 2 + 10, 10, width - 10, height - 10);
    auto left = shot.colours_in(10, 10, width / 2 - 10, height - 10);
    look = std::to_string(left) + " colours left, " + std::to_string(right) + " right";
    return left > 20 && right > 20;
  })) << last_look;

  // Stopped: the page is whole again.
  ASSERT_TRUE(call(harness, "mpv_kill", nlohmann::json::object()));
  EXPECT_TRUE(shows("/tmp/zelmo-sidecar-stopped.png", [&](const Shot& shot, std::string& look) {
    auto colours = shot.colours_in(10, 50, width - 10, height - 10);
    look = std::to_string(colours) + " colours below the bar";
    return colours == 1 && shot.pixel(width / 2, height / 2) == kChrome;
  })) << last_look;

  // The runtime stops first, then the test lets go of the surface. The condition is never true, so
  // the loop runs for the full 200 ms and can deliver what is still queued.
  harness.runtime.shutdown();
  surface.reset();
  pump_until([] { return false; }, 200ms);
}

}  // namespace
}  // namespace zelmo::webview
