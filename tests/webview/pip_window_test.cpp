// Picture-in-picture as the page walks it, on a real window under a real
// window manager (Xvfb with openbox, a display of the test's own): the
// window becomes a 480x270 tile kept above and locked to the video's aspect,
// and leaving gives back the geometry it had.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "config/asset_table.hpp"
#include "support/private_display.hpp"
#include "support/temp_folder.hpp"
#include "webview/gtk_window_fixture.hpp"
#include "webview/plugins/plugins.hpp"
#include "webview/window_commands.hpp"

namespace zelmo::webview {
namespace pip_walk {

using Json = nlohmann::json;

// Window commands go through the fixture's dispatcher to a live GtkWindow, and the outcome is read
// back from GDK state and X window properties rather than from the commands' own answers. SetUp
// has to put the window on the private display, name it "main" and register the commands before a
// test can call one. Requests built here then pass through call(), and since the window manager
// answers in its own time, most results are polled with settles(). Both tests enter the tile,
// check it, then undo it step by step.
Json logical(int a, int b, bool size) {
  return {{"value", {{"type", "Logical"}, {"data", size ? Json{{"width", a}, {"height", b}} : Json{{"x", a}, {"y", b}}}}}};
}

class PipWindowWalk : public GtkWindowFixture {
 protected:
  void SetUp() override {
    // A machine without a display skips the test here; a skip in SetUp also keeps the test body
    // from running.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    display_ = std::make_unique<zelmo::testing::PrivateDisplay>(1280, 800);
    if (!display_->ready()) GTEST_SKIP() << display_->missing();
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // The screen is chosen before the window is shown, so that its X window is created on the
    // private display and not on the default one.
    gtk_window_set_screen(window_, display_->screen());
    gtk_window_set_title(window_, "main");
    gtk_window_set_default_size(window_, 900, 600);
    gtk_widget_show(GTK_WIDGET(window_));
    states_.manage(windows_);
    // The label must match the one call() dispatches from.
    windows_->add("main", window_);
    plugins::register_window_plugin(table_);
    register_window_commands(table_, {&assets_, temp_.path(), 400, 300});
    settle();
  }

  Json call(const std::string& command, Json args = Json::object()) {
    // A refused command is recorded as a failure and answers null, so the test carries on to its
    // later checks.
    auto answer = dispatch(command, std::move(args), "main");
    EXPECT_TRUE(answer) << command << ": " << (answer ? "" : answer.error());
    return answer ? Json(*answer) : Json();
  }
  Json window(const std::string& command, Json args = Json::object()) { return call("plugin:window|" + command, std::move(args)); }

  template <class Done>
  bool settles(Done done) {
    // The condition is tested before each round, so one that already holds costs no waiting. It
    // runs again for the return value and must therefore bear repeating.
    for (int i = 0; i < 100 && !done(); ++i) settle();
    return done();
  }
  // The atoms of _NET_WM_STATE, as the window manager keeps them.
  std::string wm_state() const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkAtom type = nullptr;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    std::string names;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (gdk_property_get(gdk, gdk_atom_intern_static_string("_NET_WM_STATE"), GDK_NONE, 0, 64, FALSE, &type, &format,
                         &length, &data) && data) {
      const auto* atoms = reinterpret_cast<const GdkAtom*>(data);
      // GDK gives the length in bytes and hands atoms over as GdkAtom values, so the count is the
      // length divided by that size.
      for (std::size_t i = 0; i < length / sizeof(GdkAtom); ++i) {
        gchar* name = gdk_atom_name(atoms[i]);
        names += std::string(name) + " ";
        g_free(name);
      }
      g_free(data);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return names;
  }
  bool kept_above() const { return wm_state().find("_NET_WM_STATE_ABOVE") != std::string::npos; }
  bool state(GdkWindowState bit) const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    // A widget not yet realized has no GdkWindow, which counts as the state not being set.
    return gdk && (gdk_window_get_state(gdk) & bit);
  }
  std::pair<int, int> size() const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    // GDK reports the size from the last configure event it processed, so a resize shows here only
    // after events have run.
    return {gdk_window_get_width(gdk), gdk_window_get_height(gdk)};
  }
  // The min and max aspect of WM_NORMAL_HINTS (longs 11-14, flag PAspect = 1 << 7), if any.
  std::optional<double> aspect() const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkAtom type = nullptr;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    bool read = gdk_property_get(gdk, gdk_atom_intern_static_string("WM_NORMAL_HINTS"), GDK_NONE, 0, 18 * 4, FALSE,
                                 &type, &format, &length, &data);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!read || !data) return std::nullopt;
    // Format 32 properties arrive as C longs, whatever their width. The 72 bytes asked for are 18
    // fields, which take 144 bytes in memory where a long has 8.
    const auto* longs = reinterpret_cast<const long*>(data);
    std::optional<double> out;
    // Fields up to index 14 need 15 longs. Without the flag the aspect fields mean nothing, so the
    // result stays empty; with it, the minimum aspect alone is returned.
    if (format == 32 && length >= static_cast<gint>(15 * sizeof(long)) && (longs[0] & (1 << 7)))
      out = static_cast<double>(longs[11]) / longs[12];
    g_free(data);
    return out;
  }

  // The page's way in: unmaximize when maximized, then the tile's hints, size and place, then the lock.
  void enter(bool maximized) {
    if (maximized) {
      window("unmaximize");
      // The window manager is another process; the pause gives it time to act on the request
      // before the tile's size is asked for.
      g_usleep(50000);
    }
    // The minimum comes down first: under the 400x300 that the tests set on leaving, a height of
    // 270 would be too small.
    window("set_min_size", logical(360, 203, true));
    window("set_always_on_top", {{"value", true}});
    window("set_size", logical(480, 270, true));
    // On the 1280x800 display this is 776, 474: the bottom right corner with margins of 24 and 56.
    window("set_position", logical(1280 - 480 - 24, 800 - 270 - 56, false));
    call("set_pip_aspect_lock", {{"ratio", 16.0 / 9.0}});
  }
  void expect_tile() {
    EXPECT_TRUE(settles([&] { return size() == std::pair{480, 270}; }))
        << "the tile is " << size().first << "x" << size().second;
    // An empty optional must not be dereferenced below. The assertion leaves this helper only, not
    // the test that called it.
    ASSERT_TRUE(aspect());
    // The hint stores the ratio as two integers, hence the tolerance.
    EXPECT_NEAR(*aspect(), 16.0 / 9.0, 0.001);
    EXPECT_TRUE(settles([&] { return kept_above(); })) << "the tile is not kept above: " << wm_state();
  }

  std::unique_ptr<zelmo::testing::PrivateDisplay> display_;
  zelmo::testing::TempFolder temp_;
  config::AssetProvider assets_{config::embedded_asset_table()};
};

TEST_F(PipWindowWalk, AMaximizedWindowBecomesTheTileAndComesBackMaximized) {
  window("maximize");
  ASSERT_TRUE(settles([&] { return state(GDK_WINDOW_STATE_MAXIMIZED); })) << "openbox did not maximize the window";
  enter(true);
  EXPECT_FALSE(state(GDK_WINDOW_STATE_MAXIMIZED));
  expect_tile();

  // A null ratio takes the lock off. It goes before maximizing because a 1280x800 screen is 16:10,
  // which a 16:9 lock does not fit.
  call("set_pip_aspect_lock", {{"ratio", nullptr}});
  window("set_min_size", logical(400, 300, true));
  window("set_always_on_top", {{"value", false}});
  window("maximize");
  EXPECT_TRUE(settles([&] { return state(GDK_WINDOW_STATE_MAXIMIZED); }));
  EXPECT_FALSE(aspect());
  EXPECT_TRUE(settles([&] { return !kept_above(); })) << wm_state();
}

TEST_F(PipWindowWalk, ANormalWindowGetsItsSizeAndPlaceBack) {
  window("set_size", logical(900, 600, true));
  window("set_position", logical(100, 80, false));
  ASSERT_TRUE(settles([&] { return size() == std::pair{900, 600}; }));
  // Read back once the size has settled, so the later comparison is with what the window manager
  // really gave, not with the 100, 80 asked for.
  auto before = window("outer_position");
  enter(false);
  expect_tile();

  call("set_pip_aspect_lock", {{"ratio", nullptr}});
  window("set_min_size", logical(400, 300, true));
  window("set_always_on_top", {{"value", false}});
  // The size follows the unlock, as 900x600 is 3:2 and would break a 16:9 lock.
  window("set_size", logical(900, 600, true));
  window("set_position", logical(100, 80, false));
  EXPECT_TRUE(settles([&] { return size() == std::pair{900, 600}; })) << size().first << "x" << size().second;
  // Each round sends the command again, so the position is always a fresh one.
  EXPECT_TRUE(settles([&] { return window("outer_position") == before; })) << window("outer_position").dump();
  EXPECT_FALSE(aspect());
}

}  // namespace pip_walk
}  // namespace zelmo::webview
