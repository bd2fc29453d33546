/*
 * Lets the player read and change the main window from other threads. Every method goes through
 * with_window, which hops to the main thread, finds the window by label and runs the method's
 * small function on it while the caller waits. A missing window comes back as an error, not as a
 * default value. Sizes and positions leave in physical pixels, computed from GTK's logical ones.
 */
#include "webview/main_player_window.hpp"

#include <gtk/gtk.h>

#include <algorithm>

#include "webview/main_thread.hpp"
#include "webview/window_registry.hpp"

namespace zelmo::webview {

namespace {

// At least 1, because set_physical_position divides by it.
int scale_of(GtkWindow* window) { return std::max(gtk_widget_get_scale_factor(GTK_WIDGET(window)), 1); }

// The widest coordinate an X window takes (a signed 16-bit number).
constexpr std::uint32_t kMaxExtent = 32767;

}  // namespace

MainPlayerWindow::MainPlayerWindow(std::shared_ptr<WindowRegistry> windows, std::string label)
    : windows_(std::move(windows)), label_(std::move(label)) {}

// The shared path of all operations. Lookup and use happen in one main-thread step, so the entry
// cannot change in between through other main-thread work; fn must not keep the reference beyond
// its call. A null registry counts as a missing window.
template <class T, class Fn>
player::PlayerWindow::Result<T> MainPlayerWindow::with_window(Fn fn) {
  return on_main_thread_and_wait([&]() -> Result<T> {
    RegisteredWindow* window = windows_ ? windows_->find(label_) : nullptr;
    if (!window) return std::unexpected(std::string("Main window not found"));
    return fn(*window);
  });
}

bool MainPlayerWindow::exists() {
  // The empty function always succeeds, so an error can only mean that the lookup failed.
  return with_window<void>([](RegisteredWindow&) -> Result<void> { return {}; }).has_value();
}

// As the window manager last reported it: GTK keeps no full-screen flag of its own.
player::PlayerWindow::Result<bool> MainPlayerWindow::is_fullscreen() {
  return with_window<bool>([](RegisteredWindow& w) -> Result<bool> { return (w.state & GDK_WINDOW_STATE_FULLSCREEN) != 0; });
}

player::PlayerWindow::Result<bool> MainPlayerWindow::is_maximized() {
  return with_window<bool>([](RegisteredWindow& w) -> Result<bool> { return gtk_window_is_maximized(w.window) != 0; });
}

player::PlayerWindow::Result<player::WindowSize> MainPlayerWindow::inner_size() {
  return with_window<player::WindowSize>([](RegisteredWindow& w) -> Result<player::WindowSize> {
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    int scale = scale_of(w.window);
    // 800x450 logical at scale 2 gives 1600x900.
    return player::WindowSize{width * scale, height * scale};
  });
}

player::PlayerWindow::Result<player::WindowSize> MainPlayerWindow::outer_size() {
  return with_window<player::WindowSize>([](RegisteredWindow& w) -> Result<player::WindowSize> {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    // The frame is read from the GdkWindow, which a window has only once it is realized; until
    // then this is an error while inner_size still answers.
    if (!gdk) return std::unexpected(std::string("the main window is not realized"));
    GdkRectangle frame{};
    // The extents include the window manager's title bar and borders, so the result can be larger
    // than inner_size.
    gdk_window_get_frame_extents(gdk, &frame);
    int scale = scale_of(w.window);
    return player::WindowSize{frame.width * scale, frame.height * scale};
  });
}

player::PlayerWindow::Result<player::WindowPoint> MainPlayerWindow::outer_position() {
  return with_window<player::WindowPoint>([](RegisteredWindow& w) -> Result<player::WindowPoint> {
    int x = 0, y = 0;
    gtk_window_get_position(w.window, &x, &y);
    int scale = scale_of(w.window);
    return player::WindowPoint{x * scale, y * scale};
  });
}

player::PlayerWindow::Result<double> MainPlayerWindow::scale_factor() {
  // The factor is a whole number widened to double, such as 1.0 or 2.0.
  return with_window<double>([](RegisteredWindow& w) -> Result<double> { return scale_of(w.window); });
}

// Success means that the request was made. The window manager carries it out later, so
// is_fullscreen may still give the old answer right afterwards.
player::PlayerWindow::Result<void> MainPlayerWindow::set_fullscreen(bool on) {
  return with_window<void>([on](RegisteredWindow& w) -> Result<void> {
    if (on)
      gtk_window_fullscreen(w.window);
    else
      gtk_window_unfullscreen(w.window);
    return {};
  });
}

player::PlayerWindow::Result<void> MainPlayerWindow::maximize() {
  return with_window<void>([](RegisteredWindow& w) -> Result<void> {
    gtk_window_maximize(w.window);
    return {};
  });
}

player::PlayerWindow::Result<void> MainPlayerWindow::unmaximize() {
  return with_window<void>([](RegisteredWindow& w) -> Result<void> {
    gtk_window_unmaximize(w.window);
    return {};
  });
}

player::PlayerWindow::Result<void> MainPlayerWindow::show() {
  return with_window<void>([](RegisteredWindow& w) -> Result<void> {
    gtk_widget_show(GTK_WIDGET(w.window));
    return {};
  });
}

player::PlayerWindow::Result<void> MainPlayerWindow::hide() {
  return with_window<void>([](RegisteredWindow& w) -> Result<void> {
    gtk_widget_hide(GTK_WIDGET(w.window));
    return {};
  });
}

player::PlayerWindow::Result<void> MainPlayerWindow::set_logical_size(std::uint32_t width, std::uint32_t height) {
  return with_window<void>([=](RegisteredWindow& w) -> Result<void> {
    // The size is logical and needs no scale. A 0 becomes 1, since GTK takes only positive sizes,
    // and 40000 becomes 32767; clamping before the cast keeps the int positive.
    gtk_window_resize(w.window, static_cast<int>(std::clamp<std::uint32_t>(width, 1, kMaxExtent)),
                      static_cast<int>(std::clamp<std::uint32_t>(height, 1, kMaxExtent)));
    return {};
  });
}

player::PlayerWindow::Result<void> MainPlayerWindow::set_physical_position(int x, int y) {
  return with_window<void>([=](RegisteredWindow& w) -> Result<void> {
    int scale = scale_of(w.window);
    // Whole-number division cuts toward zero: at scale 2 the point 301, -5 moves the window to
    // 150, -2.
    gtk_window_move(w.window, x / scale, y / scale);
    return {};
  });
}

}  // namespace zelmo::webview
