#pragma once
// The window's stack of layers: the video area at the bottom, which the
// player engine draws into (black until it does), and above it the layers
// the shell lays over the video (the transparent web view, the resize edges).

#include <gtk/gtk.h>

namespace zelmo::webview {

class VideoArea {
 public:
  // Creates the widgets; the window that adds `widget()` owns them.
  VideoArea();

  // The whole stack, to put into the window.
  GtkWidget* widget() const { return GTK_WIDGET(overlay_); }
  GtkOverlay* overlay() const { return overlay_; }
  // The surface under everything, for the player engine.
  GtkWidget* surface() const { return surface_; }

  // Lays `layer` over the video and the layers added before it.
  void add_layer(GtkWidget* layer);

 private:
  GtkOverlay* overlay_ = nullptr;
  GtkWidget* surface_ = nullptr;
};

}  // namespace zelmo::webview
