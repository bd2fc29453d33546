// The window plugin on a real GTK window (the test suite runs under Xvfb).

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>

#include "commands/dispatcher.hpp"
#include "webview/plugins/plugins.hpp"
#include "webview/window_registry.hpp"

namespace zelmo::webview {
namespace {

class WindowPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window_, 640, 480);
    gtk_widget_show(GTK_WIDGET(window_));
    states_.manage(windows_);
    windows_->add("main", window_);
    plugins::register_window_plugin(table_);
    settle();
  }
  void TearDown() override {
    if (!window_) return;
    windows_->remove("main");
    gtk_widget_destroy(GTK_WIDGET(window_));
  }

  static void settle() {
    for (int i = 0; i < 50; ++i) {
      while (gtk_events_pending()) gtk_main_iteration();
      g_usleep(2000);
    }
  }

  // Calls a window command from the calling web view `label` and runs the
  // main loop until it answers.
  commands::CommandResult call(const char* command, nlohmann::json args = nlohmann::json::object(), const char* label = "main") {
    std::optional<commands::CommandResult> answer;
    commands::Invocation invocation;
    invocation.command = std::string("plugin:window|") + command;
    invocation.args = std::move(args);
    invocation.webview_label = label;
    invocation.responder = commands::Responder([&](commands::CommandResult r) { answer = std::move(r); });
    EXPECT_TRUE(dispatcher_.dispatch(invocation));
    for (int i = 0; i < 1000 && !answer; ++i) gtk_main_iteration_do(FALSE);
    settle();
    return answer.value_or(std::unexpected(std::string("no answer")));
  }

  GtkWindow* window_ = nullptr;
  std::shared_ptr<WindowRegistry> windows_ = std::make_shared<WindowRegistry>();
  commands::Runtime runtime_{1, 1};
  commands::StateRegistry states_;
  commands::EventHub events_;
  commands::AppHandle handle_{states_, events_, runtime_};
  commands::CommandTable table_;
  commands::Dispatcher dispatcher_{table_, handle_};
};

TEST_F(WindowPluginTest, SizesTitleAndVisibility) {
  gtk_window_set_title(window_, "Vantrel");
  EXPECT_EQ(call("title").value(), "Vantrel");
  ASSERT_TRUE(call("set_size", {{"value", {{"width", 500}, {"height", 400}}}}).has_value());
  auto size = call("inner_size").value();
  EXPECT_EQ(size["width"], 500);
  EXPECT_EQ(size["height"], 400);
  EXPECT_EQ(call("is_visible").value(), true);
  ASSERT_TRUE(call("hide").has_value());
  EXPECT_EQ(call("is_visible").value(), false);
}

TEST_F(WindowPluginTest, AnswersForTheCallersWindowOrRefuses) {
  EXPECT_EQ(call("is_visible", nlohmann::json::object(), "jellyfin-embed").value(), true);
  auto missing = call("is_visible", {{"label", "popout"}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "window not found: popout");
  auto bad = call("set_size", {{"value", "big"}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "set_size needs a width and a height");
}

}  // namespace
}  // namespace zelmo::webview
