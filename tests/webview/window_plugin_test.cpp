// The window plugin on a real GTK window (the test suite runs under Xvfb).

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <optional>

#include "webview/gtk_window_fixture.hpp"
#include "webview/plugins/plugins.hpp"

namespace zelmo::webview {
namespace {

// Sends the window plugin's commands through the command table and compares the answers with what
// GTK and GDK say about the same window. State is often changed through GTK directly, so a right
// answer has to come from the window and not from something the plugin remembered. Refusals are
// compared word for word, and after them the window is measured to show that it did not change.
// Each test gets its own window from SetUp, so no size or flag carries over to the next.
class WindowPluginTest : public GtkWindowFixture {
 protected:
  void SetUp() override {
    if (!open_window()) GTEST_SKIP() << "no display";
    plugins::register_window_plugin(table_);
    settle();
  }

  // A window command of the plugin, from the calling web view `label`.
  commands::CommandResult call(const char* command, nlohmann::json args = nlohmann::json::object(), const char* label = "main") {
    return dispatch(std::string("plugin:window|") + command, std::move(args), label);
  }
};

TEST_F(WindowPluginTest, SizesTitleAndVisibility) {
  gtk_window_set_title(window_, "Vantrel");
  EXPECT_EQ(call("title").value(), "Vantrel");
  ASSERT_TRUE(call("set_size", {{"value", {{"width", 500}, {"height", 400}}}}).has_value());
  // No settle() stands between the two calls here, so the new size has to be readable as soon as
  // set_size has answered.
  auto size = call("inner_size").value();
  EXPECT_EQ(size["width"], 500);
  EXPECT_EQ(size["height"], 400);
  EXPECT_EQ(call("is_visible").value(), true);
  ASSERT_TRUE(call("hide").has_value());
  EXPECT_EQ(call("is_visible").value(), false);
}

TEST_F(WindowPluginTest, AnswersTheMonitorTheWindowIsOn) {
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_display_get_default(),
                                                          gtk_widget_get_window(GTK_WIDGET(window_)));
  ASSERT_NE(monitor, nullptr);
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  // GDK gives monitor geometry in logical pixels and the plugin answers in physical ones, hence
  // the factor: a monitor 1280 wide at scale 2 must be answered as 2560.
  const int scale = gdk_monitor_get_scale_factor(monitor);
  auto answer = call("current_monitor").value();
  EXPECT_EQ(answer["size"]["width"], area.width * scale);
  EXPECT_EQ(answer["size"]["height"], area.height * scale);
  EXPECT_EQ(answer["position"]["x"], area.x * scale);
  EXPECT_EQ(answer["scaleFactor"], scale);
  // Without this, a geometry of zero on both sides would pass the comparisons above.
  EXPECT_GT(answer["size"]["width"].get<int>(), 0);
  // The work area lies inside the monitor.
  const auto& work = answer["workArea"];
  EXPECT_GE(work["position"]["x"].get<int>(), answer["position"]["x"].get<int>());
  EXPECT_GT(work["size"]["width"].get<int>(), 0);
  EXPECT_LE(work["position"]["x"].get<int>() + work["size"]["width"].get<int>(),
            answer["position"]["x"].get<int>() + answer["size"]["width"].get<int>());
  EXPECT_LE(work["position"]["y"].get<int>() + work["size"]["height"].get<int>(),
            answer["position"]["y"].get<int>() + answer["size"]["height"].get<int>());
  // Every monitor of the display is listed, the window's among them.
  auto all = call("available_monitors").value();
  ASSERT_EQ(all.size(), static_cast<std::size_t>(gdk_display_get_n_monitors(gdk_display_get_default())));
  // Compares whole JSON objects, so the listed monitor must agree with current_monitor in every
  // field, not just in size.
  EXPECT_NE(std::find(all.begin(), all.end(), answer), all.end());
}

TEST_F(WindowPluginTest, AnswersForTheCallersWindowOrRefuses) {
  // The calling web view has a label other than main and the arguments name no window, yet the
  // command finds the visible one. A label given in the arguments is taken strictly: the next call
  // is refused, with no fallback to the caller's window.
  EXPECT_EQ(call("is_visible", nlohmann::json::object(), "jellyfin-embed").value(), true);
  auto missing = call("is_visible", {{"label", "popout"}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "window not found: popout");
  auto bad = call("set_size", {{"value", "big"}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "set_size needs a width and a height");
}

TEST_F(WindowPluginTest, RefusesSizesAndPositionsItCannotApply) {
  using nlohmann::json;
  // Far beyond any integer type, so the range has to be checked on the floating-point value;
  // converting it to int first would be undefined behaviour.
  const json huge = 1e300;
  struct Case {
    const char* command;
    json value;
    const char* error;
  };
  // A value comes either bare or wrapped as type and data, and both forms are covered. The cases
  // go from a wrong shape through a wrong type to a number out of range. Sizes start at 1, minimum
  // sizes at 0, and positions may be negative. The messages repeat the number as JSON prints it,
  // so the integer -5 stays -5 while the double 4e9 becomes 4000000000.0.
  const Case cases[] = {
      {"set_size", json::object(), "set_size needs a width and a height"},
      {"set_size", {{"width", 500}}, "set_size needs a width and a height"},
      {"set_size", {{"width", "500"}, {"height", 400}}, "set_size needs a width and a height"},
      {"set_size", {{"type", "Logical"}}, "set_size needs a width and a height"},
      {"set_size", {{"type", "Logical"}, {"data", nullptr}}, "set_size needs a width and a height"},
      {"set_size", {{"type", 3}, {"data", {{"width", 1}, {"height", 1}}}},
       "set_size: the type must be \"Physical\" or \"Logical\", not 3"},
      {"set_size", {{"width", -5}, {"height", 400}}, "set_size: width must be from 1 to 32767 logical pixels, not -5"},
      {"set_size", {{"width", 0}, {"height", 400}}, "set_size: width must be from 1 to 32767 logical pixels, not 0"},
      {"set_size", {{"width", 500}, {"height", huge}},
       "set_size: height must be from 1 to 32767 logical pixels, not 1e+300"},
      {"set_size", {{"type", "Physical"}, {"data", {{"width", 500}, {"height", 4e9}}}},
       "set_size: height must be from 1 to 32767 logical pixels, not 4000000000.0"},
      {"set_position", {{"x", 10}}, "set_position needs x and y"},
      {"set_position", {{"x", 10}, {"y", -1e12}},
       "set_position: y must be from -32768 to 32767 logical pixels, not -1000000000000.0"},
      {"set_min_size", {{"width", 10}}, "set_min_size needs a width and a height"},
      {"set_min_size", {{"width", -1}, {"height", 10}},
       "set_min_size: width must be from 0 to 32767 logical pixels, not -1"},
  };
  for (const Case& c : cases) {
    // All cases share the same assertions, so the trace is what tells which command and value
    // failed.
    SCOPED_TRACE(std::string(c.command) + " " + c.value.dump());
    auto answer = call(c.command, {{"value", c.value}});
    // Must stop the test here, since an accepted value has no error to read in the next line.
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), c.error);
  }
  // Nothing of the refused values reached the window.
  auto size = call("inner_size").value();
  // Still the size the window opened with. Several cases pair a good width of 500 with a bad or
  // absent height, so applying one half before checking the other would show up here.
  EXPECT_EQ(size["width"], 640);
  EXPECT_EQ(size["height"], 480);

  // A negative x within the range is accepted, which lets a window lie partly off the screen's
  // left edge.
  EXPECT_TRUE(call("set_position", {{"value", {{"type", "Logical"}, {"data", {{"x", -20}, {"y", 30}}}}}}).has_value());
  EXPECT_TRUE(call("set_min_size", {{"value", {{"width", 200}, {"height", 100}}}}).has_value());
  // An explicit null is a valid minimum size, unlike an object that lacks one of its halves.
  EXPECT_TRUE(call("set_min_size", {{"value", nullptr}}).has_value());
}

TEST_F(WindowPluginTest, AnswersTheWindowsOwnStateForItsButtons) {
  for (const char* command : {"is_closable", "is_enabled", "is_maximizable", "is_minimizable"})
    EXPECT_EQ(call(command).value(), true) << command;

  // Each of these three GTK properties should turn exactly one answer: deletable for closable,
  // sensitive for enabled, resizable for maximizable. Minimizable must stay true through all of
  // them.
  gtk_window_set_deletable(window_, FALSE);
  gtk_widget_set_sensitive(GTK_WIDGET(window_), FALSE);
  gtk_window_set_resizable(window_, FALSE);
  EXPECT_EQ(call("is_closable").value(), false);
  EXPECT_EQ(call("is_enabled").value(), false);
  EXPECT_EQ(call("is_maximizable").value(), false);
  EXPECT_EQ(call("is_minimizable").value(), true);

  // Being modal is what takes minimizing away, checked on its own after the other flags have been
  // shown not to matter.
  gtk_window_set_modal(window_, TRUE);
  EXPECT_EQ(call("is_minimizable").value(), false);
}

}  // namespace
}  // namespace zelmo::webview
