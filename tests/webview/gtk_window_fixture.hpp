#pragma once
// A real GTK window registered as "main" for commands that work on windows
// (the test suite runs under Xvfb), and a way to call such a command and run
// the main loop until it answers.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "commands/dispatcher.hpp"
#include "webview/window_registry.hpp"

namespace zelmo::webview {

class GtkWindowFixture : public ::testing::Test {
 protected:
  // Skips the test without a display.
  bool open_window() {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window_, 640, 480);
    gtk_widget_show(GTK_WIDGET(window_));
    states_.manage(windows_);
    windows_->add("main", window_);
    return true;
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

  // Calls `command` from the calling web view `label` and runs the main loop
  // until it answers.
  commands::CommandResult dispatch(std::string command, nlohmann::json args, const char* label) {
    std::optional<commands::CommandResult> answer;
    commands::Invocation invocation;
    invocation.command = std::move(command);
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

}  // namespace zelmo::webview
