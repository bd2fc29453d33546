#pragma once
// The shell's windows by label, for the window plugin: managed state, filled
// by the window host as its windows open and close. Main thread only.

#include <gtk/gtk.h>

#include <map>
#include <string>

namespace zelmo::webview {

struct RegisteredWindow {
  GtkWindow* window = nullptr;
  GdkWindowState state = GdkWindowState(0);  // last reported by the window manager
};

class WindowRegistry {
 public:
  void add(const std::string& label, GtkWindow* window);
  void remove(const std::string& label);
  RegisteredWindow* find(const std::string& label);

 private:
  std::map<std::string, RegisteredWindow> windows_;
};

}  // namespace zelmo::webview
