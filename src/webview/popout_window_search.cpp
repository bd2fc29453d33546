/*
 * Finds another process's window and asks for it to be kept above others. find() and set_above()
 * each run their body on the main thread while the caller waits, return early on a display that is
 * not X11, and make their Xlib calls inside a GDK error trap, since an untrapped X error ends the
 * process. The id that find() returns, 0 for no match, is what set_above() takes.
 */
#include "webview/popout_window_search.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <cstdio>
#include <vector>

#include "base/log.hpp"
#include "webview/main_thread.hpp"

namespace zelmo::webview {

namespace {

// The 32-bit items of a window's property (longs in Xlib's hands), or none.
std::vector<unsigned long> cardinals(Display* x, ::Window window, Atom property, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, rest = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  // The length counts 32-bit units, so at most 65536 items are read. A missing property still
  // returns Success, with type None and format 0, hence the checks on type and format.
  if (XGetWindowProperty(x, window, property, 0, 1 << 16, False, type, &actual, &format, &count, &rest, &data) ==
          Success &&
      data && actual == type && format == 32) {
    // Xlib hands format 32 data over as C longs, 8 bytes each on 64-bit Linux, so a cast to a
    // 32-bit type would misread it.
    auto* longs = reinterpret_cast<unsigned long*>(data);
    items.assign(longs, longs + count);
  }
  // Xlib may allocate even when the type did not match, so this stays outside the check above.
  if (data) XFree(data);
  return items;
}

std::string error_text(Display* x, int code) {
  char text[256] = {};
  XGetErrorText(x, code, text, sizeof text);
  return text;
}

}  // namespace

X11PopoutWindows::X11PopoutWindows(GdkDisplay* display) : display_(display) { g_object_ref(display_); }

X11PopoutWindows::~X11PopoutWindows() { g_object_unref(display_); }

std::optional<std::string> X11PopoutWindows::display_name() const {
  if (!GDK_IS_X11_DISPLAY(display_)) return std::nullopt;
  return std::string(gdk_display_get_name(display_));
}

std::uint64_t X11PopoutWindows::find(pid_t pid) {
  return on_main_thread_and_wait([this, pid]() -> std::uint64_t {
    if (!GDK_IS_X11_DISPLAY(display_)) return 0;
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    Atom client_list = XInternAtom(x, "_NET_CLIENT_LIST", False);
    Atom wm_pid = XInternAtom(x, "_NET_WM_PID", False);
    // A window may be gone between the list and the look at it.
    gdk_x11_display_error_trap_push(display_);
    std::uint64_t found = 0;
    for (unsigned long window : cardinals(x, DefaultRootWindow(x), client_list, XA_WINDOW)) {
      auto owner = cardinals(x, window, wm_pid, XA_CARDINAL);
      // A window without the property gives an empty list, which must be ruled out before front().
      if (owner.empty() || owner.front() != static_cast<unsigned long>(pid)) continue;
      XClassHint hint{};
      std::string klass;
      // Both strings belong to the caller and are freed after the copy. If the call fails, klass
      // stays empty and cannot match below.
      if (XGetClassHint(x, window, &hint)) {
        if (hint.res_class) klass = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
      }
      XWindowAttributes attributes{};
      // Visibility is only logged: an unmapped window can still be the match.
      bool visible = XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable;
      char id[24];
      std::snprintf(id, sizeof id, "0x%lx", window);
      base::log_info("[MPV-POPOUT-ENUM] Found window owned by PID " + std::to_string(pid) + ": window=" + id +
                     ", class=" + klass + ", visible=" + (visible ? "true" : "false"));
      if (klass == "mpv") {
        found = window;
        break;
      }
    }
    gdk_x11_display_error_trap_pop_ignored(display_);
    return found;
  });
}

std::expected<void, std::string> X11PopoutWindows::set_above(std::uint64_t window, bool on_top) {
  return on_main_thread_and_wait([&]() -> std::expected<void, std::string> {
    if (!GDK_IS_X11_DISPLAY(display_)) return std::unexpected(std::string("SetWindowPos failed: not an X11 display"));
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    gdk_x11_display_error_trap_push(display_);
    // The EWMH request to the window manager: _NET_WM_STATE with add (1) or
    // remove (0) of _NET_WM_STATE_ABOVE, from a normal application (1).
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<::Window>(window);
    event.xclient.message_type = XInternAtom(x, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = on_top ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(x, "_NET_WM_STATE_ABOVE", False));
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1;
    // The window must exist: a request about a gone one is refused here
    // rather than dropped by the window manager without a word.
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, static_cast<::Window>(window), &attributes);
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // XSendEvent only queues the request; the round trip brings any error back before the trap is
    // popped.
    XSync(x, False);
    int code = gdk_x11_display_error_trap_pop(display_);
    // Code 0 means the X server took the request, not that the window manager acted on it.
    if (code != 0) return std::unexpected("SetWindowPos failed: " + error_text(x, code));
    return {};
  });
}

}  // namespace zelmo::webview
