#pragma once
// The desktop window: a GTK window holding an overlay with the video area
// below and the interface's web view (transparent) above. Pages come from the
// app scheme (zelmo://localhost/), calls go through the bridge to the router,
// and desktop events reach the page through the event hub.

#include <filesystem>
#include <memory>
#include <string>

#include "app/events.hpp"
#include "webview/invoke_router.hpp"
#include "webview/test_bridge.hpp"

namespace zelmo::webview {

struct WindowOptions {
  std::string title = "Vantrel";
  int width = 1920;
  int height = 1080;
  std::filesystem::path data_folder;   // persistent website data
  std::filesystem::path cache_folder;  // web view caches
  bool trace_bridge = false;           // one stderr line per bridge call
};

class WindowHost {
 public:
  WindowHost(WindowOptions options, InvokeRouter& router, app::EventHub& events, PageSource pages);
  ~WindowHost();

  // Creates and shows the main window and loads the entry page. Needs GTK
  // initialised on this (the main) thread.
  void open();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelmo::webview
