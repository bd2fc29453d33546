/*
 * Puts an application indicator with a two-item menu on the desktop and turns menu activations
 * into calls to the callbacks handed in. `setup_tray` gives up without a known session bus, then
 * creates an `IndicatorTray` and lets `build` make the menu and attach it to the indicator. The
 * menu items keep raw pointers to the callbacks stored in the tray object, so that object must
 * neither move nor die while an item can still be activated. `tray_host_available` is a separate
 * question that `setup_tray` does not ask.
 */
#include "webview/tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "platform/secret_protection.hpp"

namespace zelmo::webview {

namespace {

class IndicatorTray final : public Tray {
 public:
  explicit IndicatorTray(TrayActions actions) : actions_(std::move(actions)) {}
  ~IndicatorTray() override {
    if (indicator_) g_object_unref(indicator_);
  }

  std::expected<void, std::string> build(const std::filesystem::path& icon_file) {
    GtkWidget* menu = gtk_menu_new();
    add_item(menu, "Show Zelmo", &actions_.show);
    add_item(menu, "Quit", &actions_.quit);
    gtk_widget_show_all(menu);
    std::string icon = icon_file.string();
    indicator_ = app_indicator_new("zelmo-main", icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator_) return std::unexpected(std::string("the indicator could not be created"));
    app_indicator_set_title(indicator_, "Zelmo");
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    // The indicator has no left click of its own; hosts that report a
    // secondary activation (a middle click) show the window with it.
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    // The first child is "Show Zelmo" because `build` adds it first; putting another item ahead of
    // it would change what a middle click does.
    if (children) app_indicator_set_secondary_activate_target(indicator_, GTK_WIDGET(children->data));
    g_list_free(children);
    return {};
  }

 private:
  static void add_item(GtkWidget* menu, const char* label, std::function<void()>* action) {
    GtkWidget* item = gtk_menu_item_new_with_label(label);
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                       auto* action = static_cast<std::function<void()>*>(data);
                       // An empty `std::function` would throw when called, so an action left unset
                       // makes its item do nothing.
                       if (*action) (*action)();
                     }),
                     action);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }

  TrayActions actions_;
  AppIndicator* indicator_ = nullptr;
};

}  // namespace

bool tray_host_available() {
  if (!platform::session_bus_known()) return false;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  // Blocks for at most 1000 ms. An error or a timeout gives a null reply, which counts as no host.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000,
      nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

std::expected<std::unique_ptr<Tray>, std::string> setup_tray(TrayActions actions,
                                                             const std::filesystem::path& icon_file) {
  // The indicator talks to its host over the session bus; without one GLib
  // would start a bus of its own.
  if (!platform::session_bus_known()) return std::unexpected(std::string("no session bus"));
  auto tray = std::make_unique<IndicatorTray>(std::move(actions));
  // On failure the half-built tray is destroyed here, which is why the destructor accepts a null
  // `indicator_`.
  if (auto built = tray->build(icon_file); !built) return std::unexpected(built.error());
  return tray;
}

}  // namespace zelmo::webview
