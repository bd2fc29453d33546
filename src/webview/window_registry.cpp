/*
 * Maps each label to its window and last state; adding a known label overwrites it and resets the
 * state, and unknown labels yield null.
 */
#include "webview/window_registry.hpp"

namespace zelmo::webview {

void WindowRegistry::add(const std::string& label, GtkWindow* window) {
  windows_[label] = RegisteredWindow{window, GdkWindowState(0)};
}

void WindowRegistry::remove(const std::string& label) { windows_.erase(label); }

RegisteredWindow* WindowRegistry::find(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

}  // namespace zelmo::webview
