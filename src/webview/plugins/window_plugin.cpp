// plugin:window: what the interface does with its own (frameless) window:
// the title bar's buttons and drag area, sizes and positions, and state.
// Every operation runs on the main thread, whichever thread delivered the call.

#include <gtk/gtk.h>

#include <cmath>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "commands/dispatcher.hpp"
#include "webview/main_thread.hpp"
#include "webview/plugins/plugins.hpp"
#include "webview/window_hints.hpp"
#include "webview/window_registry.hpp"

namespace zelmo::webview::plugins {

namespace {

using commands::Arg;
using Json = nlohmann::json;
using commands::Responder;
using commands::ResponderArg;
using commands::WindowArg;

using WindowOperation = std::function<commands::CommandResult(RegisteredWindow&)>;

// Finds the window (the caller's own when no label is given) on the main
// thread, runs `operation` there and answers. Without the shell's window
// registry (a run without windows) no window is found. A failure escaping
// the operation answers the call there rather than ending the main loop.
commands::Deferred on_window(commands::AppHandle& app, const commands::Invocation& call, std::optional<std::string> label,
                             commands::CallingWindow caller, Responder responder, WindowOperation operation) {
  std::string name = label.value_or(caller.label == "jellyfin-embed" ? "main" : caller.label);
  auto windows = app.states().try_get<WindowRegistry>();
  on_main_thread([windows, name, command = call.command, responder, operation = std::move(operation)] {
    commands::contain(command, responder, [&] {
      RegisteredWindow* window = windows ? windows->find(name) : nullptr;
      if (!window) {
        responder.reject("window not found: " + name);
        return;
      }
      responder.answer(operation(*window));
    });
  });
  return {};
}

void add(commands::CommandTable& table, const std::string& command, WindowOperation operation) {
  table.add(
      "plugin:window|" + command, commands::CommandKind::Sync,
      [operation](std::optional<std::string> label, commands::CallingWindow caller, Responder responder,
                  commands::AppHandle& app, const commands::Invocation& call) {
        return on_window(app, call, std::move(label), std::move(caller), std::move(responder), operation);
      },
      Arg<std::optional<std::string>>{"label"}, WindowArg{}, ResponderArg{}, commands::AppArg{},
      commands::InvocationArg{});
}

// Like `add`, with one more JSON argument under `key` handed to the operation.
template <class T>
void add_with(commands::CommandTable& table, const std::string& command, std::string_view key,
              std::function<commands::CommandResult(RegisteredWindow&, const T&)> operation) {
  table.add(
      "plugin:window|" + command, commands::CommandKind::Sync,
      [operation](std::optional<std::string> label, T value, commands::CallingWindow caller, Responder responder,
                  commands::AppHandle& app, const commands::Invocation& call) {
        return on_window(app, call, std::move(label), std::move(caller), std::move(responder),
                         [operation, value = std::move(value)](RegisteredWindow& w) { return operation(w, value); });
      },
      Arg<std::optional<std::string>>{"label"}, Arg<T>{key}, WindowArg{}, ResponderArg{}, commands::AppArg{},
      commands::InvocationArg{});
}

bool has_state(const RegisteredWindow& w, GdkWindowState flag) { return (w.state & flag) != 0; }

int scale_of(const RegisteredWindow& w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w.window)); }

// Sizes and positions are answered in physical pixels, as {width, height} / {x, y}.
Json physical_size(const RegisteredWindow& w, bool outer) {
  int width = 0, height = 0;
  if (outer) {
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window))) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk, &frame);
      width = frame.width;
      height = frame.height;
    }
  } else {
    gtk_window_get_size(w.window, &width, &height);
  }
  int scale = scale_of(w);
  return {{"width", width * scale}, {"height", height * scale}};
}

Json physical_position(const RegisteredWindow& w) {
  int x = 0, y = 0;
  gtk_window_get_position(w.window, &x, &y);
  int scale = scale_of(w);
  return {{"x", x * scale}, {"y", y * scale}};
}

// What a window's title bar offers, by GTK's own rule for its buttons: a
// dialog, a modal or a window kept over another has no minimise or maximise,
// and a window of fixed size no maximise.
bool sovereign(const RegisteredWindow& w) {
  return !gtk_window_get_modal(w.window) && gtk_window_get_transient_for(w.window) == nullptr &&
         gtk_window_get_type_hint(w.window) == GDK_WINDOW_TYPE_HINT_NORMAL;
}

// The widest coordinate an X window takes (a signed 16-bit number).
constexpr double kMaxCoordinate = 32767;

struct Bounds {
  double min;
  double max;
};

// {a, b} in logical pixels, or {type: "Physical"|"Logical", data: {a, b}},
// each a finite number within `bounds` once in logical pixels.
std::expected<std::pair<int, int>, std::string> logical_pair(const RegisteredWindow& w, const Json& value,
                                                             const std::string& command, const char* a, const char* b,
                                                             Bounds bounds) {
  std::string needs = command + " needs " + (std::string(a) == "x" ? "x and y" : "a width and a height");
  const Json* data = &value;
  bool physical = false;
  if (value.is_object() && value.contains("type")) {
    const Json& type = value["type"];
    if (type != "Physical" && type != "Logical")
      return std::unexpected(command + ": the type must be \"Physical\" or \"Logical\", not " + type.dump());
    physical = type == "Physical";
    if (!value.contains("data")) return std::unexpected(needs);
    data = &value["data"];
  }
  if (!data->is_object()) return std::unexpected(needs);
  auto a_value = data->find(a);
  auto b_value = data->find(b);
  if (a_value == data->end() || b_value == data->end() || !a_value->is_number() || !b_value->is_number())
    return std::unexpected(needs);
  double scale = physical ? scale_of(w) : 1.0;
  std::pair<int, int> out;
  for (auto [name, number, into] : {std::tuple{a, &*a_value, &out.first}, std::tuple{b, &*b_value, &out.second}}) {
    double logical = number->get<double>() / scale;
    if (!std::isfinite(logical) || logical < bounds.min || logical > bounds.max)
      return std::unexpected(command + ": " + name + " must be from " + std::to_string(static_cast<int>(bounds.min)) +
                             " to " + std::to_string(static_cast<int>(bounds.max)) + " logical pixels, not " +
                             number->dump());
    *into = static_cast<int>(logical);
  }
  return out;
}

// A monitor as the page reads it: size and position in physical pixels like the window's own (the logical
// geometry times the monitor's scale), and the work area (without panels and docks) in the same units.
Json describe_monitor(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return Json{{"name", model ? Json(model) : Json(nullptr)},
              {"size", {{"width", area.width * scale}, {"height", area.height * scale}}},
              {"position", {{"x", area.x * scale}, {"y", area.y * scale}}},
              {"workArea",
               {{"size", {{"width", work.width * scale}, {"height", work.height * scale}}},
                {"position", {{"x", work.x * scale}, {"y", work.y * scale}}}}},
              {"scaleFactor", scale}};
}

}  // namespace

void register_window_plugin(commands::CommandTable& table) {
  add(table, "minimize", [](RegisteredWindow& w) -> commands::CommandResult {
    gtk_window_iconify(w.window);
    return Json(nullptr);
  });
  add(table, "maximize", [](RegisteredWindow& w) -> commands::CommandResult {
    gtk_window_maximize(w.window);
    return Json(nullptr);
  });
  add(table, "unmaximize", [](RegisteredWindow& w) -> commands::CommandResult {
    gtk_window_unmaximize(w.window);
    return Json(nullptr);
  });
  add(table, "internal_toggle_maximize", [](RegisteredWindow& w) -> commands::CommandResult {
    if (gtk_window_is_maximized(w.window))
      gtk_window_unmaximize(w.window);
    else
      gtk_window_maximize(w.window);
    return Json(nullptr);
  });
  add(table, "close", [](RegisteredWindow& w) -> commands::CommandResult {
    gtk_window_close(w.window);
    return Json(nullptr);
  });
  add(table, "destroy", [](RegisteredWindow& w) -> commands::CommandResult {
    gtk_widget_destroy(GTK_WIDGET(w.window));
    return Json(nullptr);
  });
  add(table, "show", [](RegisteredWindow& w) -> commands::CommandResult {
    gtk_widget_show(GTK_WIDGET(w.window));
    return Json(nullptr);
  });
  add(table, "hide", [](RegisteredWindow& w) -> commands::CommandResult {
    gtk_widget_hide(GTK_WIDGET(w.window));
    return Json(nullptr);
  });
  add(table, "center", [](RegisteredWindow& w) -> commands::CommandResult {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
    if (!monitor) return Json(nullptr);
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    gtk_window_move(w.window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    return Json(nullptr);
  });
  add(table, "start_dragging", [](RegisteredWindow& w) -> commands::CommandResult {
    // The drag continues the press the page just received on its title bar.
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(w.window, 1, x, y, GDK_CURRENT_TIME);
    return Json(nullptr);
  });
  add(table, "is_maximized", [](RegisteredWindow& w) -> commands::CommandResult {
    return Json(static_cast<bool>(gtk_window_is_maximized(w.window)));
  });
  add(table, "is_fullscreen", [](RegisteredWindow& w) -> commands::CommandResult {
    return Json(has_state(w, GDK_WINDOW_STATE_FULLSCREEN));
  });
  add(table, "is_minimized", [](RegisteredWindow& w) -> commands::CommandResult {
    return Json(has_state(w, GDK_WINDOW_STATE_ICONIFIED));
  });
  add(table, "is_visible", [](RegisteredWindow& w) -> commands::CommandResult {
    return Json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w.window))));
  });
  add(table, "is_focused", [](RegisteredWindow& w) -> commands::CommandResult {
    return Json(static_cast<bool>(gtk_window_is_active(w.window)));
  });
  add(table, "is_always_on_top", [](RegisteredWindow& w) -> commands::CommandResult {
    return Json(has_state(w, GDK_WINDOW_STATE_ABOVE));
  });
  add(table, "is_decorated", [](RegisteredWindow& w) -> commands::CommandResult {
    return Json(static_cast<bool>(gtk_window_get_decorated(w.window)));
  });
  add(table, "is_resizable", [](RegisteredWindow& w) -> commands::CommandResult {
    return Json(static_cast<bool>(gtk_window_get_resizable(w.window)));
  });
  add(table, "is_closable", [](RegisteredWindow& w) -> commands::CommandResult {
    return Json(static_cast<bool>(gtk_window_get_deletable(w.window)));
  });
  add(table, "is_enabled", [](RegisteredWindow& w) -> commands::CommandResult {
    return Json(static_cast<bool>(gtk_widget_get_sensitive(GTK_WIDGET(w.window))));
  });
  add(table, "is_maximizable", [](RegisteredWindow& w) -> commands::CommandResult {
    return Json(sovereign(w) && gtk_window_get_resizable(w.window));
  });
  add(table, "is_minimizable", [](RegisteredWindow& w) -> commands::CommandResult { return Json(sovereign(w)); });
  add(table, "inner_size", [](RegisteredWindow& w) -> commands::CommandResult { return physical_size(w, false); });
  add(table, "outer_size", [](RegisteredWindow& w) -> commands::CommandResult { return physical_size(w, true); });
  add(table, "inner_position", [](RegisteredWindow& w) -> commands::CommandResult { return physical_position(w); });
  add(table, "outer_position", [](RegisteredWindow& w) -> commands::CommandResult { return physical_position(w); });
  add(table, "scale_factor", [](RegisteredWindow& w) -> commands::CommandResult { return Json(scale_of(w)); });
  // The monitor the window is on, as {name, size, position, scaleFactor, workArea}: null while the window is
  // not on a screen.
  add(table, "current_monitor", [](RegisteredWindow& w) -> commands::CommandResult {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk) : nullptr;
    if (!monitor) return Json(nullptr);
    return describe_monitor(monitor);
  });
  // Every monitor of the window's display, in the display's order: a place stored for a monitor that is gone
  // can be brought back onto one that is there.
  add(table, "available_monitors", [](RegisteredWindow& w) -> commands::CommandResult {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
    Json monitors = Json::array();
    for (int i = 0, count = gdk_display_get_n_monitors(display); i < count; ++i)
      if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) monitors.push_back(describe_monitor(monitor));
    return monitors;
  });
  add(table, "title", [](RegisteredWindow& w) -> commands::CommandResult {
    const char* title = gtk_window_get_title(w.window);
    return Json(title ? title : "");
  });
  add_with<Json>(table, "set_size", "value", [](RegisteredWindow& w, const Json& value) -> commands::CommandResult {
    auto size = logical_pair(w, value, "set_size", "width", "height", {1, kMaxCoordinate});
    if (!size) return std::unexpected(std::move(size.error()));
    gtk_window_resize(w.window, size->first, size->second);
    return Json(nullptr);
  });
  add_with<Json>(table, "set_position", "value", [](RegisteredWindow& w, const Json& value) -> commands::CommandResult {
    auto position = logical_pair(w, value, "set_position", "x", "y", {-kMaxCoordinate - 1, kMaxCoordinate});
    if (!position) return std::unexpected(std::move(position.error()));
    gtk_window_move(w.window, position->first, position->second);
    return Json(nullptr);
  });
  add_with<Json>(table, "set_min_size", "value", [](RegisteredWindow& w, const Json& value) -> commands::CommandResult {
    // No size (null) lifts the minimum.
    std::pair<int, int> minimum{0, 0};
    if (!value.is_null()) {
      auto size = logical_pair(w, value, "set_min_size", "width", "height", {0, kMaxCoordinate});
      if (!size) return std::unexpected(std::move(size.error()));
      minimum = *size;
    }
    set_window_minimum_size(w.window, minimum.first, minimum.second);
    return Json(nullptr);
  });
  add_with<bool>(table, "set_always_on_top", "value", [](RegisteredWindow& w, const bool& on) -> commands::CommandResult {
    gtk_window_set_keep_above(w.window, on);
    return Json(nullptr);
  });
}

}  // namespace zelmo::webview::plugins
