#include "webview/video_area.hpp"

namespace zelmo::webview {

VideoArea::VideoArea() {
  surface_ = gtk_drawing_area_new();
  gtk_widget_set_name(surface_, "video-area");
  g_signal_connect(surface_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                     cairo_set_source_rgb(cr, 0, 0, 0);
                     cairo_paint(cr);
                     return FALSE;
                   }),
                   nullptr);
  overlay_ = GTK_OVERLAY(gtk_overlay_new());
  gtk_container_add(GTK_CONTAINER(overlay_), surface_);
}

void VideoArea::add_layer(GtkWidget* layer) { gtk_overlay_add_overlay(overlay_, layer); }

}  // namespace zelmo::webview
