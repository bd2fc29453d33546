#pragma once
// The external player's picture in the main window: a native X11 child
// window of the window's client area that mpv embeds into (--wid), placed
// over the video rectangle, and a hole cut in the page's shape over the
// same rectangle, so the page's chrome shows around the picture and the page
// neither draws nor takes the pointer under it. (The page cannot be seen
// over a native window: the video gets the rectangle to itself.) X11 only:
// on other displays `open` fails.

#include <gtk/gtk.h>

#include <array>
#include <optional>

#include "player/video_output.hpp"

namespace zelmo::webview {

class NativeVideoWindow : public player::ExternalVideoWindow {
 public:
  // `window` is the main window, `page` the web view laid over its video
  // area; both outlive nothing here: their destruction is followed.
  NativeVideoWindow(GtkWindow* window, GtkWidget* page);
  ~NativeVideoWindow() override;

  std::expected<std::uint64_t, std::string> open() override;
  std::expected<void, std::string> place(int x, int y, int width, int height) override;
  void close() override;

 private:
  // On the main thread, while open: the window and the hole at `rect_`.
  void apply();
  void forget_widgets();

  GtkWindow* window_;
  GtkWidget* page_;
  GdkWindow* video_ = nullptr;
  bool open_ = false;
  std::optional<std::array<int, 4>> rect_;  // physical pixels; none fills
  gulong resize_handler_ = 0;
};

}  // namespace zelmo::webview
