#pragma once
// The window of the player's window tests: 640 by 360, the video area with
// a web view laid over it showing a page of the test's own, and what a
// screenshot of it shows.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <set>

#include "support/main_loop.hpp"
#include "webview/video_area.hpp"

namespace zelmo::testing {

// A screenshot and its colours (0xRRGGBB).
struct Shot {
  GdkPixbuf* image = nullptr;
  int pixel(int x, int y) const {
    const guchar* p =
        gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) + x * gdk_pixbuf_get_n_channels(image);
    return (p[0] << 16) | (p[1] << 8) | p[2];
  }
  std::size_t colours_in(int x0, int y0, int x1, int y1) const {
    std::set<int> found;
    for (int y = y0; y < y1; y += 4)
      for (int x = x0; x < x1; x += 4) found.insert(pixel(x, y));
    return found.size();
  }
};

struct PageWindow {
  // Shows the window with `html` in its transparent web view; a translucent
  // window has the screen's alpha visual, as the application's main window.
  explicit PageWindow(const char* html, bool translucent = false) {
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 360);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)); translucent && visual) {
      gtk_widget_set_visual(window, visual);
      gtk_widget_set_app_paintable(window, TRUE);
    }
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer loaded) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(loaded) = true;
                     }),
                     &page_loaded);
    webkit_web_view_load_html(view, html, nullptr);
    area.add_layer(GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), area.widget());
    gtk_widget_show_all(window);
  }
  ~PageWindow() { gtk_widget_destroy(window); }
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  bool loaded() { return pump_until([&] { return page_loaded; }, std::chrono::seconds(30)); }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  webview::VideoArea area;
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  bool page_loaded = false;
};

}  // namespace zelmo::testing
