#pragma once
// The embedded Jellyfin client as the Jellyfin commands drive it: a second
// web view inside the main window, laid over the rectangle the interface
// keeps for it. The window host provides it (src/webview/jellyfin_embed_view.*);
// without a window (the test bridge) none is managed. Every operation may be
// called from any thread; the host carries it out on the main thread.

#include <expected>
#include <functional>
#include <string>

namespace zelmo::jellyfin {

// In logical pixels, from the top-left corner of the main window's client area.
struct EmbedRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct EmbedPage {
  std::string url;     // the server address in normal form, loaded first
  std::string origin;  // the server's origin: the embed stays on it
  // Runs at the start of every top-level document, before its own scripts.
  std::string init_script;
  // Told every new document title of the embed's pages on the server, on
  // the main thread (the page's channel to the desktop, title_signal.hpp).
  std::function<void(const std::string& title)> on_title;
};

class EmbedHost {
 public:
  template <class T>
  using Result = std::expected<T, std::string>;

  virtual ~EmbedHost() = default;

  virtual bool has_main_window() = 0;
  // Creates the embed, shown at `rect`; an embed still open is replaced.
  virtual Result<void> open(const EmbedPage& page, const EmbedRect& rect) = 0;
  // Closes the embed if there is one; its label is free again at once.
  virtual void close() = 0;
  virtual bool is_open() = 0;
  // False when there is no embed.
  virtual Result<bool> place(const EmbedRect& rect) = 0;
  virtual Result<bool> set_visible(bool visible) = 0;
  // Hands `script` to the embed without waiting for its result; false when
  // there is no embed.
  virtual bool evaluate(const std::string& script) = 0;
  virtual bool open_devtools() = 0;
  // Hands an outside link to the user's browser; the opener's refusal.
  virtual Result<void> open_link(const std::string& url) = 0;
  // Gives the interface's view the keyboard; false without a main window.
  virtual bool focus_main_window() = 0;
};

}  // namespace zelmo::jellyfin
