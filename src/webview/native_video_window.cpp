/*
 * Keeps a native child window and a matching hole in the page's shape in step with one stored
 * rectangle. place() only stores the rectangle until open() has run; after that open(), place()
 * and a resize of a filling page all end in apply(), which derives both the child's position and
 * the hole from the same numbers. close() hides the child but keeps it and the rectangle, so the
 * next open() reuses both. The public calls go through on_main_thread_and_wait and the resize
 * signal arrives on GTK's thread, which is why the fields carry no lock.
 */
#include "webview/native_video_window.hpp"

#include <gdk/gdkx.h>

#include <algorithm>

#include "webview/main_thread.hpp"

namespace zelmo::webview {

namespace {

// Larger than any window: the page's shape outside the hole.
constexpr int kWholeExtent = 32767;

}  // namespace

NativeVideoWindow::NativeVideoWindow(GtkWindow* window, GtkWidget* page) : window_(window), page_(page) {
  // GObject writes null into these fields when the widgets go away, and the null checks below rely
  // on that. It keeps the fields' addresses, so this object must stay where it was built.
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  g_object_add_weak_pointer(G_OBJECT(page_), reinterpret_cast<gpointer*>(&page_));
  // A filling picture follows the page's size.
  resize_handler_ = g_signal_connect(page_, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer self) {
                                       auto* surface = static_cast<NativeVideoWindow*>(self);
                                       if (surface->open_ && !surface->rect_) surface->apply();
                                     }),
                                     this);
}

NativeVideoWindow::~NativeVideoWindow() {
  // The job uses `this`, so the destructor has to wait for it before the fields disappear.
  on_main_thread_and_wait([this] {
    if (page_ && resize_handler_) g_signal_handler_disconnect(page_, resize_handler_);
    if (video_) gdk_window_destroy(video_);
    forget_widgets();
    return 0;
  });
}

void NativeVideoWindow::forget_widgets() {
  // Removed while the widgets still live; otherwise GObject would later write null into the memory
  // of a destroyed object.
  if (window_) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  if (page_) g_object_remove_weak_pointer(G_OBJECT(page_), reinterpret_cast<gpointer*>(&page_));
  window_ = nullptr;
  page_ = nullptr;
  video_ = nullptr;
}

std::expected<std::uint64_t, std::string> NativeVideoWindow::open() {
  return on_main_thread_and_wait([this]() -> std::expected<std::uint64_t, std::string> {
    if (!window_ || !page_) return std::unexpected(std::string("Main window not found"));
    GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkWindow* page = gtk_widget_get_window(page_);
    // A widget has no GdkWindow until it is realized, so opening too early ends here.
    if (!top || !page) return std::unexpected(std::string("the main window is not realized"));
    if (!GDK_IS_X11_WINDOW(top))
      return std::unexpected(std::string("the external player needs an X11 display (set playerEngine to libmpv)"));
    if (!video_) {
      GdkWindowAttr attributes{};
      attributes.window_type = GDK_WINDOW_CHILD;
      attributes.wclass = GDK_INPUT_OUTPUT;
      // A placeholder size; apply() sets the real one before open() returns.
      attributes.width = 1;
      attributes.height = 1;
      // The screen's own visual: mpv picks the visual of its window itself,
      // and its parent need not be the main window's translucent one.
      attributes.visual = gdk_screen_get_system_visual(gdk_window_get_screen(top));
      video_ = gdk_window_new(top, &attributes, GDK_WA_VISUAL);
      // GDK may keep a child window purely on its own side; mpv needs a real X window, whose id is
      // returned below.
      gdk_window_ensure_native(video_);
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      GdkRGBA black{0, 0, 0, 1};
      gdk_window_set_background_rgba(video_, &black);
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
    // Raised over the page: GDK clips a native child to what the windows
    // above it leave uncovered.
    gdk_window_show(video_);
    open_ = true;
    apply();
    return static_cast<std::uint64_t>(gdk_x11_window_get_xid(video_));
  });
}

std::expected<void, std::string> NativeVideoWindow::place(int x, int y, int width, int height) {
  return on_main_thread_and_wait([&]() -> std::expected<void, std::string> {
    // Only 0 by 0 means fill. With a single zero, as in 800 by 0, the rectangle is kept and
    // apply() raises the empty side to 1.
    rect_ = width == 0 && height == 0 ? std::nullopt : std::optional<std::array<int, 4>>({x, y, width, height});
    if (open_) apply();
    return {};
  });
}

void NativeVideoWindow::apply() {
  if (!window_ || !page_ || !video_) return;
  GdkWindow* page = gtk_widget_get_window(page_);
  if (!page) return;
  // The rectangle is measured in the page, in physical pixels; GDK places
  // in logical ones.
  int scale = std::max(gtk_widget_get_scale_factor(page_), 1);
  GdkRectangle hole{0, 0, gtk_widget_get_allocated_width(page_), gtk_widget_get_allocated_height(page_)};
  if (rect_) {
    const auto& [x, y, width, height] = *rect_;
    // At scale 2, {101, 50, 1281, 720} becomes {50, 25, 640, 360}: the division drops the
    // fraction. The minimum of 1 is there because X11 has no empty windows.
    hole = {x / scale, y / scale, std::max(width / scale, 1), std::max(height / scale, 1)};
  }
  int x = 0, y = 0;
  // The child is positioned in the main window's coordinates, while the hole stays in the page's
  // own, since it is cut from the page's GdkWindow.
  gtk_widget_translate_coordinates(page_, GTK_WIDGET(window_), hole.x, hole.y, &x, &y);
  gdk_window_move_resize(video_, x, y, hole.width, hole.height);
  // A shape lists what remains visible, so the hole is subtracted from a rectangle reaching far
  // past the page on each side.
  cairo_rectangle_int_t whole{-kWholeExtent, -kWholeExtent, 2 * kWholeExtent, 2 * kWholeExtent};
  cairo_region_t* shape = cairo_region_create_rectangle(&whole);
  cairo_region_subtract_rectangle(shape, &hole);
  gdk_window_shape_combine_region(page, shape, 0, 0);
  cairo_region_destroy(shape);
}

void NativeVideoWindow::close() {
  on_main_thread_and_wait([this] {
    if (!open_) return 0;
    open_ = false;
    if (video_) gdk_window_hide(video_);
    // A null region removes the shape, so the page draws and takes the pointer everywhere again.
    if (GdkWindow* page = page_ ? gtk_widget_get_window(page_) : nullptr)
      gdk_window_shape_combine_region(page, nullptr, 0, 0);
    return 0;
  });
}

}  // namespace zelmo::webview
