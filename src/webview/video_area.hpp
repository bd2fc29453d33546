#pragma once
// The window's stack of layers: the video area at the bottom, a GL surface
// that the embedded player engine draws into through libmpv's render API
// (black until it does), and above it the layers the shell lays over the
// video (the transparent web view, the resize edges).

#include <gtk/gtk.h>

#include <memory>

#include "player/video_output.hpp"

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
  // The player engine's way into the surface; outlives the widgets.
  std::shared_ptr<player::VideoOutput> output() const { return output_; }

  // Lays `layer` over the video and the layers added before it.
  void add_layer(GtkWidget* layer);

  // On the main thread, before its loop ends: the player's frames no longer
  // ask for redraws, neither those to come nor those already queued.
  void stop_frame_updates();

 private:
  GtkOverlay* overlay_ = nullptr;
  GtkWidget* surface_ = nullptr;
  std::shared_ptr<player::VideoOutput> output_;
};

}  // namespace zelmo::webview
