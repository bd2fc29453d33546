// set_app_icon {iconId}: null, or "Unknown icon_id: ..." / "Failed to parse
//   icon image: ...". Every window takes the icon; the icon is kept as
//   current_icon.png in the data folder, and the application's desktop
//   entries that exist (menu, autostart, desktop folder) point their Icon= at
//   it, so launchers show the choice too.
// set_pip_aspect_lock {ratio?}: a finite ratio > 0 locks the calling window's
//   width-to-height ratio (the window manager keeps it while the user
//   resizes); none, 0, negative or not finite unlocks. Null, or the failure.

#include "webview/window_commands.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <fstream>
#include <utility>

#include "base/log.hpp"
#include "commands/dispatcher.hpp"
#include "platform/autostart.hpp"
#include "platform/folders.hpp"
#include "webview/main_thread.hpp"
#include "webview/window_hints.hpp"
#include "webview/window_registry.hpp"

namespace zelmo::webview {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Searched from the top by `app_icon_asset`. The count is written out, so a new row needs it
// raised; a count above the number of rows would leave blank entries that an empty id matches.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kIcons{{
    {"neon-robot", "/app-icons/neon-robot.png"},
    {"minimal-play", "/app-icons/minimal-play.png"},
    {"classic-original", "/app-icons/classic-original.png"},
    {"original-tv", "/app-icons/neon-robot.png"},
    {"medium-bright", "/app-icons/medium-bright.png"},
    {"dark-screen", "/app-icons/dark-screen.png"},
    {"vibrant-cyber", "/app-icons/vibrant-cyber.png"},
    {"midnight-4a", "/app-icons/midnight-4a.png"},
    {"midnight-4b", "/app-icons/midnight-4b.png"},
}};

constexpr std::string_view kCurrentIconName = platform::kCurrentIconFileName;

// Runs `body` on the main thread and answers the call with what it returns.
commands::Deferred on_main(const commands::Invocation& call, commands::Responder responder,
                           std::function<commands::CommandResult()> body) {
  // The task owns copies of the command name, the responder and the body, so it does not depend on
  // `call` after this function has returned. The answer travels through the responder, not through
  // the empty return value.
  on_main_thread([command = call.command, responder, body = std::move(body)] {
    commands::contain(command, responder, [&] { responder.answer(body()); });
  });
  return {};
}

// On success the caller owns one reference to the pixbuf and must release it.
std::expected<GdkPixbuf*, std::string> decode_png(const std::vector<std::uint8_t>& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GError* error = nullptr;
  // The close belongs to the decoding: it is what reports data that ends too early, so an image
  // counts as read only when both the write and the close succeed.
  bool fed = loader && gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) &&
             gdk_pixbuf_loader_close(loader, &error);
  GdkPixbuf* pixbuf = fed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the pixbuf it hands out; without this extra reference the image would go away
  // with the loader below.
  if (pixbuf) g_object_ref(pixbuf);
  // Copied before `g_clear_error` frees the message. The fallback text covers failures that set no
  // error, such as a loader that could not be created.
  std::string reason = error ? error->message : "not a PNG image";
  g_clear_error(&error);
  if (loader) {
    // A failed write skips the close in the chain above, and GdkPixbufLoader expects to be closed
    // before its last reference goes.
    if (!fed) gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
  }
  if (!pixbuf) return std::unexpected("Failed to parse icon image: " + reason);
  return pixbuf;
}

// The application's desktop entries: the menu's, the autostart one, and a
// launcher on the desktop, where they exist.
std::vector<fs::path> desktop_entries() {
  std::vector<fs::path> out;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  auto home = platform::home_folder();
  // Only an absolute XDG_DATA_HOME counts; unset, empty or relative values fall back to the home
  // folder. With /data the menu entry is looked for in /data/applications. Whether a listed path
  // exists is left to `update_files`.
  if (data_home && data_home[0] == '/')
    out.push_back(fs::path(data_home) / "applications" / platform::kAutostartEntryName);
  else if (home)
    out.push_back(*home / ".local/share/applications" / platform::kAutostartEntryName);
  if (auto config = platform::user_config_folder()) out.push_back(*config / "autostart" / platform::kAutostartEntryName);
  if (auto desktop = platform::user_folder("DESKTOP", "Desktop"))
    out.push_back(*desktop / platform::kAutostartEntryName);
  return out;
}

// Rewrites the Icon key in the Desktop Entry group and saves the file in place, keeping its
// comments. A failed load skips the save, so an entry that cannot be parsed is left as it was.
std::expected<void, std::string> point_entry_at(const fs::path& entry, const fs::path& icon) {
  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  bool done = g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error);
  if (done) {
    g_key_file_set_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_ICON, icon.c_str());
    done = g_key_file_save_to_file(file, entry.c_str(), &error);
  }
  std::string reason = error ? error->message : "";
  g_clear_error(&error);
  g_key_file_free(file);
  if (!done) return std::unexpected("Failed to update shortcut " + entry.string() + ": " + reason);
  return {};
}

// Works as far as it can: failures are logged and not returned, so they do not change the
// command's answer. If the image cannot be written, no entry is touched, since they would point at
// a bad file.
void update_files(const fs::path& data_folder, const std::vector<std::uint8_t>& png) {
  fs::path icon = data_folder / kCurrentIconName;
  {
    // The inner block closes the stream, and so flushes the image, before any desktop entry is
    // pointed at it.
    std::ofstream out(icon, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) {
      base::log_warn("[icon_switcher] Could not update shortcuts: Failed to write " + std::string(kCurrentIconName) +
                     " to " + icon.string() + ": " + std::strerror(errno));
      return;
    }
  }
  for (const fs::path& entry : desktop_entries()) {
    std::error_code error;
    // The `error_code` overload keeps an unreadable folder from throwing; such an entry is passed
    // over like a missing one, and the loop goes on to the next.
    if (!fs::exists(entry, error)) continue;
    if (auto updated = point_entry_at(entry, icon); !updated)
      base::log_warn("[icon_switcher] " + updated.error());
    else
      base::log_info("[icon_switcher] Updated shortcut icon for " + entry.string());
  }
}

// Everything that can fail the command, namely the id, the asset and the decoding, comes before
// the first change, so an error answer means that windows and files are untouched. Runs on the
// main thread because it calls GTK.
commands::CommandResult apply_app_icon(const WindowCommandSetup& setup, const std::string& icon_id) {
  auto key = app_icon_asset(icon_id);
  if (!key) return std::unexpected("Unknown icon_id: " + icon_id);
  auto png = setup.assets ? setup.assets->get(*key) : std::nullopt;
  if (!png) return std::unexpected("Failed to parse icon image: the icon " + icon_id + " is not built in");
  auto pixbuf = decode_png(*png);
  if (!pixbuf) return std::unexpected(pixbuf.error());
  // GTK hands over the list but not the windows in it, so only the list is freed. Popup windows
  // such as menus are also in it and are filtered out by type.
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next)
    if (gtk_window_get_window_type(GTK_WINDOW(item->data)) == GTK_WINDOW_TOPLEVEL)
      gtk_window_set_icon(GTK_WINDOW(item->data), *pixbuf);
  g_list_free(windows);
  // New windows (dialogs, the pop-out player) take it too.
  gtk_window_set_default_icon(*pixbuf);
  // GTK holds its own references by now; this drops the one `decode_png` gave.
  g_object_unref(*pixbuf);
  update_files(setup.data_folder, *png);
  return Json(nullptr);
}

commands::CommandResult apply_pip_aspect_lock(const WindowCommandSetup& setup, RegisteredWindow* window,
                                              const std::string& label, std::optional<double> ratio) {
  // Null when there is no registry or when it has no window under this label; the caller gets an
  // error instead of a silent success.
  if (!window) return std::unexpected("the window " + label + " has no native window");
  // The minimum the page set for the tile stays; the lock alone changes.
  set_window_aspect_lock(window->window, ratio, {setup.min_width, setup.min_height});
  return Json(nullptr);
}

}  // namespace

// The returned view points into the constant table, so it stays valid for the life of the program.
std::optional<std::string_view> app_icon_asset(std::string_view icon_id) {
  for (const auto& [id, key] : kIcons)
    if (id == icon_id) return key;
  return std::nullopt;
}

void register_window_commands(commands::CommandTable& table, WindowCommandSetup setup) {
  // Both handlers and the tasks they queue share this one copy of the setup, so it lives as long
  // as any of them. `assets` inside it is a plain pointer, and what it points to has to outlive
  // them too.
  auto shared = std::make_shared<WindowCommandSetup>(std::move(setup));
  table.add(
      "set_app_icon", commands::CommandKind::Sync,
      [shared](std::string icon_id, commands::Responder responder, const commands::Invocation& call) {
        return on_main(call, std::move(responder), [shared, icon_id] { return apply_app_icon(*shared, icon_id); });
      },
      commands::Arg<std::string>{"iconId"}, commands::ResponderArg{}, commands::InvocationArg{});

  table.add(
      "set_pip_aspect_lock", commands::CommandKind::Sync,
      [shared](std::optional<double> ratio, commands::CallingWindow caller, commands::Responder responder,
               commands::AppHandle& app, const commands::Invocation& call) {
        // The registry is fetched here, but the label is looked up inside the queued task, so the
        // lookup reflects the windows registered when the task runs rather than when the call
        // arrived.
        auto windows = app.states().try_get<WindowRegistry>();
        return on_main(call, std::move(responder), [shared, windows, label = caller.label, ratio] {
          return apply_pip_aspect_lock(*shared, windows ? windows->find(label) : nullptr, label, ratio);
        });
      },
      commands::Arg<std::optional<double>>{"ratio"}, commands::WindowArg{}, commands::ResponderArg{},
      commands::AppArg{}, commands::InvocationArg{});
}

}  // namespace zelmo::webview
