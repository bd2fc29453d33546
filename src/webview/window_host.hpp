#pragma once
// The desktop window: a GTK window holding the video area below and the
// interface's web view (transparent) above. Pages come from the
// app scheme (zelmo://localhost/), calls go through the bridge to the router,
// and desktop events reach the page through the event hub.

#include <boost/asio/thread_pool.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include "commands/events.hpp"
#include "commands/page_channels.hpp"
#include "webview/main_window.hpp"
#include "config/app_config.hpp"
#include "config/app_context.hpp"
#include "webview/invoke_router.hpp"
#include "webview/test_bridge.hpp"
#include "jellyfin/embed_host.hpp"
#include "player/video_output.hpp"

namespace zelmo::webview {

class WindowRegistry;

struct WindowOptions {
  config::WindowConfig window;
  std::optional<config::IconImage> icon;
  std::string content_security_policy;  // sent with the application's pages
  bool software_rendering = false;      // no GPU compositing in the web view
  std::filesystem::path data_folder;    // persistent website data
  std::filesystem::path cache_folder;  // web view caches
  bool trace_bridge = false;           // one stderr line per bridge call
  // The page channels the app scheme serves at /__channel/<id>/next.
  std::shared_ptr<commands::PageChannels> channels;
};

class WindowHost : public webview::MainWindow {
 public:
  // The window joins `windows` (the window plugin's registry) when it opens.
  // The page's frames are read and dispatched on `frame_pool`, never on GTK's thread.
  WindowHost(WindowOptions options, InvokeRouter& router, commands::EventHub& events, PageSource pages,
             boost::asio::thread_pool& frame_pool, std::shared_ptr<WindowRegistry> windows);
  ~WindowHost() override;

  // Creates the main window (not shown yet) and loads the entry page. Needs
  // GTK initialised on this (the main) thread.
  void open();

  void show() override;
  void hide() override;
  void unminimize() override;
  void focus() override;

  // The video area's way in for the embedded player; set once `open` ran.
  std::shared_ptr<player::VideoOutput> video_output() const;
  // Before the main loop ends (on its thread): the embedded player asks for
  // no more redraws.
  void stop_video_updates();
  // The external player's window in the video area; set once `open` ran.
  std::shared_ptr<player::ExternalVideoWindow> external_video_window() const;
  // The embedded Jellyfin client's place in the window; set once `open` ran.
  std::shared_ptr<jellyfin::EmbedHost> jellyfin_embed() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelmo::webview
