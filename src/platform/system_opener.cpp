#include "platform/system_opener.hpp"

#include <gio/gio.h>

namespace zelmo::platform {

namespace {

std::string take_error(GError*& error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  g_clear_error(&error);
  return text;
}

// A file manager that is slow to start still gets its window up later; the
// call is not held for that long.
constexpr int kShowItemsTimeoutMs = 5000;

}  // namespace

std::expected<void, std::string> launch_default_for_uri(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
    return std::unexpected(take_error(error, "no handler for the address"));
  return {};
}

std::expected<void, std::string> show_items_in_file_manager(const std::vector<std::string>& uris) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return std::unexpected(take_error(error, "no session bus"));
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const auto& uri : uris) g_variant_builder_add(&items, "s", uri.c_str());
  // The bus may start an activatable file manager; with none the call fails
  // and the caller opens the folder instead.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr,
      &error);
  g_object_unref(bus);
  if (!reply) return std::unexpected(take_error(error, "no file manager answered"));
  g_variant_unref(reply);
  return {};
}

std::expected<std::string, std::string> file_uri(const std::string& path) {
  GError* error = nullptr;
  char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) return std::unexpected(take_error(error, "invalid path"));
  std::string out = uri;
  g_free(uri);
  return out;
}

}  // namespace zelmo::platform
