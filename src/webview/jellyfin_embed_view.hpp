#pragma once
// The embedded Jellyfin client in the main window: a second WebKit web view
// on a layer of its own above the interface (a pass-through GtkFixed, so
// that only the embed itself takes the pointer), placed in logical pixels.
//
// It is an outside server's page, so it gets none of the interface's
// bridge: its own content manager with the embed's start script (top frame,
// document start) and one script-message handler, "zelmoJellyfin", whose
// calls reach the router as the web view "jellyfin-embed" (which admits
// three commands) and only while the view shows a page of the server it was
// opened on. It stays on that origin: any other navigation, of the top frame
// or of a sub-frame, is refused, and a link the user followed goes to the
// session's browser instead; new windows and downloads are refused. Its
// website data (the server login) is kept in folders of its own.
//
// The hook calls the desktop with
//   window.webkit.messageHandlers.zelmoJellyfin.postMessage({cmd, args})
// (or the same object as JSON text): the promise resolves with the
// command's answer or rejects with its error text.
//
// Built and destroyed on the main thread; the EmbedHost operations may be
// called from any thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>

#include "jellyfin/embed_host.hpp"
#include "webview/invoke_router.hpp"

namespace zelmo::webview {

struct JellyfinEmbedSetup {
  GtkOverlay* overlay = nullptr;   // the window's layers; the embed's goes on top
  GtkWidget* main_view = nullptr;  // the interface's view, given the keyboard back
  InvokeRouter* router = nullptr;
  std::filesystem::path data_folder;  // the embed's website data go below these
  std::filesystem::path cache_folder;
  bool software_rendering = false;
};

// Above this a message of the embed is refused: a batch of the hook's log
// lines is at most 500 lines of 8 KiB.
inline constexpr std::size_t kMaxEmbedMessageBytes = 8 * 1024 * 1024;

class JellyfinEmbedView : public jellyfin::EmbedHost {
 public:
  explicit JellyfinEmbedView(JellyfinEmbedSetup setup);
  ~JellyfinEmbedView() override;
  JellyfinEmbedView(const JellyfinEmbedView&) = delete;
  JellyfinEmbedView& operator=(const JellyfinEmbedView&) = delete;

  bool has_main_window() override;
  Result<void> open(const jellyfin::EmbedPage& page, const jellyfin::EmbedRect& rect) override;
  void close() override;
  bool is_open() override;
  Result<bool> place(const jellyfin::EmbedRect& rect) override;
  Result<bool> set_visible(bool visible) override;
  bool evaluate(const std::string& script) override;
  bool open_devtools() override;
  Result<void> open_link(const std::string& url) override;
  bool focus_main_window() override;

  // The embed's web view while it is open (main thread; for tests).
  WebKitWebView* web_view() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelmo::webview
