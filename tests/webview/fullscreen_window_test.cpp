// The player's full-screen toggle on a real window under a real window
// manager (Xvfb with openbox, a display of the test's own): entering and
// leaving puts the window back where it was, at the size it had, and a
// maximised window comes back maximised.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <future>

#include "app/fullscreen_memory.hpp"
#include "player/player_commands.hpp"
#include "support/command_harness.hpp"
#include "support/main_loop.hpp"
#include "support/private_display.hpp"
#include "webview/main_player_window.hpp"
#include "webview/window_registry.hpp"

namespace zelmo::webview {
namespace {

using namespace std::chrono_literals;

using zelmo::testing::call;
using zelmo::testing::pump_until;

// The whole screen as a person would see it.
void screenshot(GdkScreen* screen, const char* file) {
  GdkWindow* root = gdk_screen_get_root_window(screen);
  if (GdkPixbuf* shot =
          gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root))) {
    gdk_pixbuf_save(shot, file, "png", nullptr, nullptr);
    g_object_unref(shot);
  }
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Geometry&) const = default;
};

Geometry geometry_of(GtkWindow* window) {
  Geometry g;
  gtk_window_get_position(window, &g.x, &g.y);
  gtk_window_get_size(window, &g.width, &g.height);
  return g;
}

std::string describe(const Geometry& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + " at " + std::to_string(g.x) + "," +
         std::to_string(g.y);
}

TEST(FullscreenWindow, TheRoundTripRestoresSizeAndPosition) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  zelmo::testing::PrivateDisplay display(1280, 800);
  if (!display.ready()) GTEST_SKIP() << display.missing();

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_screen(window, display.screen());
  gtk_window_set_title(window, "main");
  gtk_window_set_default_size(window, 800, 500);
  GtkWidget* canvas = gtk_drawing_area_new();
  g_signal_connect(canvas, "draw", G_CALLBACK(+[](GtkWidget* area, cairo_t* cr, gpointer) -> gboolean {
                     int w = gtk_widget_get_allocated_width(area);
                     int h = gtk_widget_get_allocated_height(area);
                     cairo_set_source_rgb(cr, 0.9, 0.5, 0.1);
                     cairo_paint(cr);
                     cairo_set_source_rgb(cr, 1, 1, 1);
                     cairo_set_line_width(cr, 8);
                     cairo_rectangle(cr, 4, 4, w - 8, h - 8);
                     cairo_stroke(cr);
                     return TRUE;
                   }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(window), canvas);
  auto windows = std::make_shared<WindowRegistry>();
  windows->add("main", window);
  // As the window host does: the registry holds what the manager last reported.
  g_signal_connect(widget, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                     static_cast<WindowRegistry*>(data)->find("main")->state = event->new_window_state;
                     return FALSE;
                   }),
                   windows.get());
  gtk_widget_show_all(widget);
  gtk_window_move(window, 150, 90);
  // A busy window manager may place the window by its own rule after taking it in, over the move asked for before
  // the map: ask again until the window stands there.
  int looks = 0;
  ASSERT_TRUE(pump_until(
      [&] {
        if (!gtk_widget_get_mapped(widget)) return false;
        if (geometry_of(window).x == 150) return true;
        if (++looks % 40 == 0) gtk_window_move(window, 150, 90);  // about every 200 ms
        return false;
      },
      10s))
      << describe(geometry_of(window));
  pump_until([] { return false; }, 300ms);
  const Geometry before = geometry_of(window);

  zelmo::testing::CommandHarness harness;
  player::register_player_commands(harness.table);
  auto tracker = std::make_shared<app::WindowStateTracker>();
  harness.states.manage<player::PlayerWindow>(std::make_shared<MainPlayerWindow>(windows));
  harness.states.manage<player::WindowMemory>(std::make_shared<app::TrackerWindowMemory>(tracker, std::nullopt));
  auto state = [&] { return windows->find("main")->state; };
  auto toggle = [&](bool restore) {
    return call(harness, "mpv_toggle_fullscreen", {{"restoreToMaximized", restore}});
  };

  auto entered = toggle(false);
  ASSERT_TRUE(entered) << entered.error();
  EXPECT_TRUE(pump_until([&] { return (state() & GDK_WINDOW_STATE_FULLSCREEN) && geometry_of(window).width == 1280; },
                         5s))
      << describe(geometry_of(window));
  EXPECT_EQ(geometry_of(window), (Geometry{0, 0, 1280, 800}));
  screenshot(display.screen(), "/tmp/zelmo-fullscreen-on.png");
  {
    std::lock_guard lock(tracker->normal_mutex);
    ASSERT_TRUE(tracker->last_normal);
    EXPECT_EQ(static_cast<int>(tracker->last_normal->width), before.width);
    EXPECT_EQ(static_cast<int>(tracker->last_normal->height), before.height);
  }
  {
    std::lock_guard lock(tracker->maximized_mutex);
    EXPECT_FALSE(tracker->was_maximized);
  }

  auto left = toggle(false);
  ASSERT_TRUE(left) << left.error();
  EXPECT_TRUE(pump_until([&] { return !(state() & GDK_WINDOW_STATE_FULLSCREEN) && geometry_of(window) == before; }, 5s))
      << describe(geometry_of(window)) << " instead of " << describe(before);
  screenshot(display.screen(), "/tmp/zelmo-fullscreen-off.png");

  // Maximised before: unmaximised on the way in, maximised on the way out.
  gtk_window_maximize(window);
  ASSERT_TRUE(pump_until([&] { return (state() & GDK_WINDOW_STATE_MAXIMIZED) != 0; }, 5s));
  ASSERT_TRUE(toggle(false));
  EXPECT_TRUE(pump_until([&] { return (state() & GDK_WINDOW_STATE_FULLSCREEN) != 0; }, 5s));
  {
    std::lock_guard lock(tracker->maximized_mutex);
    EXPECT_TRUE(tracker->was_maximized);
  }
  ASSERT_TRUE(toggle(true));
  EXPECT_TRUE(pump_until([&] {
    return !(state() & GDK_WINDOW_STATE_FULLSCREEN) && (state() & GDK_WINDOW_STATE_MAXIMIZED) && gtk_widget_get_visible(widget);
  }, 5s)) << describe(geometry_of(window));
  screenshot(display.screen(), "/tmp/zelmo-fullscreen-maximised.png");

  harness.runtime.shutdown();
  windows->remove("main");
  gtk_widget_destroy(widget);
  pump_until([] { return false; }, 200ms);
}

}  // namespace
}  // namespace zelmo::webview
