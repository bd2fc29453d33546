#include "app/guarded_settings_commands.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "base/try.hpp"
#include "config/app_config.hpp"
#include "platform/fs_scope.hpp"
#include "store/settings_store.hpp"
#include "webview/plugins/dialog_backend.hpp"

namespace zelmo::app {

namespace {

using commands::AppHandle;
using Json = nlohmann::json;
using webview::plugins::DialogBackend;

template <class T>
std::expected<std::shared_ptr<T>, std::string> managed(AppHandle& app, const char* missing) {
  if (auto state = app.states().try_get<T>()) return state;
  return std::unexpected(std::string(missing));
}

// The setting as the desktop reads it now; `fallback` when it is unset or of
// another type.
Json setting_now(store::StoreRegistry& stores, std::string_view key, const Json& fallback) {
  auto value = store::read_setting(stores, key);
  return value && value->type() == fallback.type() ? *value : fallback;
}

// Writes the setting inside `settings`, saves the file and answers the value.
std::expected<Json, std::string> write(store::StoreRegistry& stores, std::string_view key, Json value) {
  auto loaded = ZELMO_TRY(stores.load(store::kSettingsStoreName));
  loaded.second->set_setting(key, value);
  ZELMO_TRY(loaded.second->save());
  return value;
}

std::expected<Json, std::string> set_allow_lan_sources(bool allow, AppHandle& app) {
  auto stores = ZELMO_TRY(managed<store::StoreRegistry>(app, "the settings are not available"));
  if (allow) {
    auto dialogs = ZELMO_TRY(managed<DialogBackend>(app, "no dialog to ask with"));
    using webview::plugins::ButtonRole;
    webview::plugins::MessageDialog question{std::string(kAllowLanQuestion), std::string(config::kProductName),
                                             webview::plugins::MessageKind::Warning,
                                             {{{ButtonRole::Primary, "Yes"}, {ButtonRole::No, "No"}}}};
    if (!ZELMO_TRY(dialogs->confirm(question))) return setting_now(*stores, "allowLanSources", false);
  }
  return write(*stores, "allowLanSources", allow);
}

// The chooser of a path setting, opened at the path it holds now.
std::expected<Json, std::string> choose_path(AppHandle& app, std::string_view key, std::string title,
                                             bool directory) {
  auto stores = ZELMO_TRY(managed<store::StoreRegistry>(app, "the settings are not available"));
  auto dialogs = ZELMO_TRY(managed<DialogBackend>(app, "no dialog to ask with"));
  Json now = setting_now(*stores, key, "");
  webview::plugins::FileDialogOptions options;
  options.title = std::move(title);
  options.directory = directory;
  if (!now.get_ref<const std::string&>().empty()) options.default_path = now.get<std::string>();
  Json picked = ZELMO_TRY(dialogs->pick_file(options, false));
  if (picked.is_null()) return now;
  if (!picked.is_string() || picked.get_ref<const std::string&>().empty())
    return std::unexpected("not a dialog answer: " + picked.dump());
  if (directory) platform::add_picked_path(std::filesystem::path(picked.get<std::string>()));
  return write(*stores, key, std::move(picked));
}

}  // namespace

void register_guarded_settings_commands(commands::CommandTable& table) {
  using commands::Arg;
  using commands::CommandKind;

  // Every one waits for the user's answer: never on the thread that delivers the call.
  table.add("set_allow_lan_sources", CommandKind::Async, set_allow_lan_sources, Arg<bool>{"allow"},
            commands::AppArg{});
  table.add(
      "choose_external_player", CommandKind::Async,
      [](AppHandle& app) { return choose_path(app, "externalPlayerPath", "Choose the external player", false); },
      commands::AppArg{});
  table.add(
      "choose_downloads_folder", CommandKind::Async,
      [](AppHandle& app) { return choose_path(app, "downloadsPath", "Choose the downloads folder", true); },
      commands::AppArg{});
  table.add(
      "choose_backup_folder", CommandKind::Async,
      [](AppHandle& app) { return choose_path(app, "autoBackupDirectory", "Choose the backup folder", true); },
      commands::AppArg{});
}

}  // namespace zelmo::app
