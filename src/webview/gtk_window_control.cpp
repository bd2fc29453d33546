/*
 * Looks one GTK window up by its label and reads it, changes it or passes its signals on to a
 * handler. Each operation asks the registry again, so a label without an entry gives an empty
 * optional or does nothing. GTK counts in logical pixels: sizes and positions are multiplied by
 * the scale factor on the way out, and a physical position is divided by it on the way in. Events
 * reach the handler only after route_events, through the Routing object whose address the signal
 * callbacks hold.
 */
#include "webview/gtk_window_control.hpp"

#include <gtk/gtk.h>

#include "webview/window_registry.hpp"

namespace zelmo::webview {

// The data pointer of every signal callback below. It sits behind a unique_ptr so that its address
// stays the same, and its two pointers are null until route_events fills them. settle_source is
// the id of the pending settle timer, 0 when none is waiting.
struct GtkWindowControl::Routing {
  GtkWindowControl* control = nullptr;
  WindowEventHandler* handler = nullptr;
  guint settle_source = 0;

  ~Routing() {
    // A timer still waiting would fire with the address of this destroyed object.
    if (settle_source) g_source_remove(settle_source);
  }
};

namespace {

// X11 reports a maximise as a resize first and as a state change a moment
// later; a resize is handed on once the window has settled, so that the
// maximised size is never taken for the normal one.
constexpr guint kSettleMilliseconds = 250;

}  // namespace

namespace {

// Null when the label has no entry; the callers take that as "no window".
GtkWindow* find(WindowRegistry& windows, const std::string& label) {
  RegisteredWindow* entry = windows.find(label);
  return entry ? entry->window : nullptr;
}

int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

}  // namespace

GtkWindowControl::GtkWindowControl(std::shared_ptr<WindowRegistry> windows, std::string label)
    : windows_(std::move(windows)), label_(std::move(label)), routing_(std::make_unique<Routing>()) {}

GtkWindowControl::~GtkWindowControl() = default;

// Call this once, after the window is in the registry: without an entry nothing gets connected,
// and each further call would connect a second set of callbacks and report every event twice.
void GtkWindowControl::route_events(WindowEventHandler& handler) {
  GtkWindow* window = find(*windows_, label_);
  if (!window) return;
  routing_->control = this;
  routing_->handler = &handler;
  g_signal_connect(window, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* routing = static_cast<Routing*>(data);
                     // Each event restarts the wait, so a drag ends in one call: events at 0, 100
                     // and 200 ms give a single geometry_changed at about 450 ms.
                     if (routing->settle_source) g_source_remove(routing->settle_source);
                     routing->settle_source = g_timeout_add(kSettleMilliseconds, +[](gpointer data) -> gboolean {
                       auto* routing = static_cast<Routing*>(data);
                       // The source ends with this run, so its id is forgotten first; otherwise
                       // the next resize or the destructor would remove a source that no longer
                       // exists.
                       routing->settle_source = 0;
                       routing->handler->geometry_changed(*routing->control);
                       return G_SOURCE_REMOVE;
                     }, data);
                     // FALSE lets GTK's own handling of the event go on.
                     return FALSE;
                   }),
                   routing_.get());
  // After the default handler, so that the window's own record of its state
  // (in the registry) is current when the handler asks.
  g_signal_connect_after(window, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                           auto* routing = static_cast<Routing*>(data);
                           // A state change is reported at once, without the settle wait. A resize
                           // timer already running is left alone and reports again when it fires.
                           routing->handler->geometry_changed(*routing->control);
                           return FALSE;
                         }),
                         routing_.get());
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* routing = static_cast<Routing*>(data);
                     routing->handler->close_requested(*routing->control);
                     // TRUE ends the emission here, before GTK's default handling would destroy
                     // the window.
                     return TRUE;
                   }),
                   routing_.get());
  g_signal_connect(window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* routing = static_cast<Routing*>(data);
                     routing->handler->focus_changed(*routing->control, true);
                     return FALSE;
                   }),
                   routing_.get());
  g_signal_connect(window, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* routing = static_cast<Routing*>(data);
                     routing->handler->focus_changed(*routing->control, false);
                     return FALSE;
                   }),
                   routing_.get());
}

std::optional<bool> GtkWindowControl::is_fullscreen() {
  RegisteredWindow* entry = windows_->find(label_);
  if (!entry) return std::nullopt;
  // Taken from the state bits kept in the registry entry, which is why the state signal is
  // connected to run after the default handler.
  return (entry->state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

std::optional<bool> GtkWindowControl::is_maximized() {
  GtkWindow* window = find(*windows_, label_);
  if (!window) return std::nullopt;
  return gtk_window_is_maximized(window) != FALSE;
}

std::optional<PhysicalSize> GtkWindowControl::inner_size() {
  GtkWindow* window = find(*windows_, label_);
  if (!window) return std::nullopt;
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  int scale = scale_of(window);
  // A window of 1280x720 at scale 2 is reported as 2560x1440. The lower bound of 0 keeps a
  // negative value from wrapping to a huge unsigned one.
  return PhysicalSize{static_cast<std::uint32_t>(std::max(0, width * scale)),
                      static_cast<std::uint32_t>(std::max(0, height * scale))};
}

std::optional<PhysicalPosition> GtkWindowControl::outer_position() {
  GtkWindow* window = find(*windows_, label_);
  if (!window) return std::nullopt;
  int x = 0, y = 0;
  gtk_window_get_position(window, &x, &y);
  int scale = scale_of(window);
  return PhysicalPosition{x * scale, y * scale};
}

std::optional<double> GtkWindowControl::scale_factor() {
  GtkWindow* window = find(*windows_, label_);
  if (!window) return std::nullopt;
  return static_cast<double>(scale_of(window));
}

std::optional<PhysicalSize> GtkWindowControl::monitor_size() {
  GtkWindow* window = find(*windows_, label_);
  // The GdkWindow exists only once the widget is realized, so a window that was never realized has
  // no monitor size yet.
  GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  if (!gdk) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  // The monitor's own factor is used, not the window's: 1920x1080 at scale 2 gives 3840x2160.
  int scale = gdk_monitor_get_scale_factor(monitor);
  return PhysicalSize{static_cast<std::uint32_t>(area.width * scale), static_cast<std::uint32_t>(area.height * scale)};
}

void GtkWindowControl::set_position(PhysicalPosition position) {
  if (GtkWindow* window = find(*windows_, label_)) {
    int scale = scale_of(window);
    // The division drops the remainder, so at scale 2 an x of 101 moves the window to 50, which
    // outer_position reads back as 100.
    gtk_window_move(window, position.x / scale, position.y / scale);
  }
}

// The size is already logical, so no scale is applied. The cap is taken while the value is still
// unsigned, since a number above the int range could turn negative in the cast.
void GtkWindowControl::set_logical_size(std::uint32_t width, std::uint32_t height) {
  if (GtkWindow* window = find(*windows_, label_))
    gtk_window_resize(window, static_cast<int>(std::min<std::uint32_t>(width, 32767)),
                      static_cast<int>(std::min<std::uint32_t>(height, 32767)));
}

void GtkWindowControl::maximize() {
  if (GtkWindow* window = find(*windows_, label_)) gtk_window_maximize(window);
}

void GtkWindowControl::set_fullscreen(bool on) {
  if (GtkWindow* window = find(*windows_, label_)) {
    if (on)
      gtk_window_fullscreen(window);
    else
      gtk_window_unfullscreen(window);
  }
}

void GtkWindowControl::unminimize() {
  if (GtkWindow* window = find(*windows_, label_)) gtk_window_deiconify(window);
}

void GtkWindowControl::show() {
  if (GtkWindow* window = find(*windows_, label_)) gtk_widget_show(GTK_WIDGET(window));
}

void GtkWindowControl::hide() {
  if (GtkWindow* window = find(*windows_, label_)) gtk_widget_hide(GTK_WIDGET(window));
}

void GtkWindowControl::focus() {
  // Presenting does more than give focus: it also shows a hidden window and may raise or restore
  // it.
  if (GtkWindow* window = find(*windows_, label_)) gtk_window_present(window);
}

}  // namespace zelmo::webview
