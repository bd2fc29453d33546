#include "app/guarded_settings_commands.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/player_option_rule.hpp"
#include "base/try.hpp"
#include "config/app_config.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_files.hpp"
#include "dvr/storage_cleanup.hpp"
#include "local_media/library_folders.hpp"
#include "popout/popout_args.hpp"
#include "platform/fs_scope.hpp"
#include "remote/remote_commands.hpp"
#include "remote/remote_server.hpp"
#include "store/library_database.hpp"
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
  ZELMO_TRY(store::write_setting(stores, key, value));
  return value;
}

// The desktop's own Yes/No question; true when the user said yes.
std::expected<bool, std::string> ask_yes_no(AppHandle& app, std::string question) {
  auto dialogs = ZELMO_TRY(managed<DialogBackend>(app, "no dialog to ask with"));
  using webview::plugins::ButtonRole;
  webview::plugins::MessageDialog dialog{std::move(question), std::string(config::kProductName),
                                         webview::plugins::MessageKind::Warning,
                                         {{{ButtonRole::Primary, "Yes"}, {ButtonRole::No, "No"}}}};
  return dialogs->confirm(dialog);
}

std::expected<Json, std::string> set_allow_lan_sources(bool allow, AppHandle& app) {
  auto stores = ZELMO_TRY(managed<store::StoreRegistry>(app, "the settings are not available"));
  if (allow && !ZELMO_TRY(ask_yes_no(app, std::string(kAllowLanQuestion))))
    return setting_now(*stores, "allowLanSources", false);
  return write(*stores, "allowLanSources", allow);
}

// Opening the phone remote puts a listener on the network: the user's own
// yes, kept as the desktop-written `remoteControlEnabled` (which the start at
// launch follows), and asked again only after the user turned it off.
std::expected<bool, std::string> allow_remote_opening(AppHandle& app) {
  auto stores = ZELMO_TRY(managed<store::StoreRegistry>(app, "the settings are not available"));
  if (setting_now(*stores, "remoteControlEnabled", false).get<bool>()) return true;
  if (!ZELMO_TRY(ask_yes_no(app, std::string(kRemoteOpenQuestion)))) return false;
  ZELMO_TRY(write(*stores, "remoteControlEnabled", true));
  return true;
}

std::expected<Json, std::string> set_remote_control_enabled(bool enabled, AppHandle& app) {
  if (enabled) return ZELMO_TRY(allow_remote_opening(app));
  auto stores = ZELMO_TRY(managed<store::StoreRegistry>(app, "the settings are not available"));
  ZELMO_TRY(write(*stores, "remoteControlEnabled", false));
  if (auto server = app.states().try_get<remote::RemoteServer>()) server->stop();
  return false;
}

// A text setting of options a program is started with: the page proposes the
// text, the user confirms it as shown, and only then is it kept. Clearing it
// narrows what the program gets and asks nothing.
std::expected<Json, std::string> set_confirmed_options(AppHandle& app, std::string_view key, std::string_view question,
                                                       std::string text) {
  auto stores = ZELMO_TRY(managed<store::StoreRegistry>(app, "the settings are not available"));
  Json now = setting_now(*stores, key, "");
  if (text == now.get<std::string>()) return now;
  if (!text.empty() && !ZELMO_TRY(ask_yes_no(app, std::string(question) + "\n\n" + text))) return now;
  return write(*stores, key, std::move(text));
}

// The external player's options: the player commands take a page argument
// starting with "-" only when it is one of them.
std::expected<Json, std::string> set_external_player_args(std::string args, AppHandle& app) {
  return set_confirmed_options(app, "externalPlayerArgs", kExternalPlayerArgsQuestion, std::move(args));
}

// The player's option lines: a line the page may not set is refused before
// anything is asked (the start would drop it anyway), so the user is only
// ever asked about options that take effect.
std::expected<Json, std::string> set_player_options(AppHandle& app, std::string_view key, std::string_view question,
                                                    std::string params) {
  if (auto refused = base::refuse_page_player_entries(popout::split_mpv_param_lines(params)))
    return std::unexpected(*refused);
  return set_confirmed_options(app, key, question, std::move(params));
}

// The chooser opened at `now` (when there is one); none when the user
// cancelled.
std::expected<std::optional<std::string>, std::string> ask_for_path(AppHandle& app, std::string title,
                                                                    bool directory, const std::string& now) {
  auto dialogs = ZELMO_TRY(managed<DialogBackend>(app, "no dialog to ask with"));
  webview::plugins::FileDialogOptions options;
  options.title = std::move(title);
  options.directory = directory;
  if (!now.empty()) options.default_path = now;
  Json picked = ZELMO_TRY(dialogs->pick_file(options, false));
  if (picked.is_null()) return std::nullopt;
  if (!picked.is_string() || picked.get_ref<const std::string&>().empty())
    return std::unexpected("not a dialog answer: " + picked.dump());
  return picked.get<std::string>();
}

// The chooser of a path setting, opened at the path it holds now.
std::expected<Json, std::string> choose_path(AppHandle& app, std::string_view key, std::string title,
                                             bool directory) {
  auto stores = ZELMO_TRY(managed<store::StoreRegistry>(app, "the settings are not available"));
  Json now = setting_now(*stores, key, "");
  auto picked = ZELMO_TRY(ask_for_path(app, std::move(title), directory, now.get<std::string>()));
  if (!picked) return now;
  if (directory) platform::add_picked_path(std::filesystem::path(*picked));
  return write(*stores, key, std::move(*picked));
}

// The recordings folder lives in the library (`storage_path`), which the page
// can write too; the recorder follows it only while the settings file's
// record names the same folder, so both are written here, the record last.
// Answers the folder recordings now go to.
std::expected<Json, std::string> choose_recordings_folder(AppHandle& app) {
  auto stores = ZELMO_TRY(managed<store::StoreRegistry>(app, "the settings are not available"));
  auto library = ZELMO_TRY(managed<store::LibraryDatabase>(app, "the library is not available"));
  auto settings = ZELMO_TRY(dvr::recorder_settings(library->database, dvr::RecordingsFolderRecord::in(stores).get()));
  std::string now = settings.storage_path;
  if (now.empty())
    if (auto fallback = dvr::default_recordings_folder()) now = fallback->string();
  auto picked = ZELMO_TRY(ask_for_path(app, "Select DVR Storage Directory", true, now));
  if (!picked) return now;
  ZELMO_TRY(dvr::set_storage_path(library->database, *picked));
  ZELMO_TRY(dvr::record_recordings_folder(*stores, *picked));
  return *picked;
}

// A folder of the video library is the user's answer in the desktop's own
// chooser, never a path the page names: the list keeps it, and the file
// scope admits it for reading, from now on and at every start. The title is
// the page's (it says which kind of folder it asks for).
std::expected<Json, std::string> pick_library_folder(std::optional<std::string> title, AppHandle& app) {
  auto folders = ZELMO_TRY(managed<local_media::LibraryFolders>(app, "the library folders are not available"));
  auto picked = ZELMO_TRY(ask_for_path(app, title.value_or(std::string(kLibraryFolderTitle)), true, ""));
  if (!picked) return nullptr;
  return ZELMO_TRY(folders->add(*picked));
}

}  // namespace

void admit_chosen_backup_folder(store::StoreRegistry& stores) {
  Json folder = setting_now(stores, "autoBackupDirectory", "");
  const auto& path = folder.get_ref<const std::string&>();
  std::error_code ec;
  if (!path.empty() && std::filesystem::is_directory(path, ec)) platform::add_picked_path(std::filesystem::path(path));
}

void install_remote_opening(AppHandle& app) {
  app.states().manage(std::make_shared<remote::RemoteOpening>(
      remote::RemoteOpening{[&app] { return allow_remote_opening(app); }}));
}

void register_guarded_settings_commands(commands::CommandTable& table) {
  using commands::Arg;
  using commands::CommandKind;

  // Every one waits for the user's answer: never on the thread that delivers the call.
  table.add("set_allow_lan_sources", CommandKind::Async, set_allow_lan_sources, Arg<bool>{"allow"},
            commands::AppArg{});
  table.add("set_remote_control_enabled", CommandKind::Async, set_remote_control_enabled, Arg<bool>{"enabled"},
            commands::AppArg{});
  table.add("set_external_player_args", CommandKind::Async, set_external_player_args, Arg<std::string>{"args"},
            commands::AppArg{});
  table.add(
      "set_mpv_params", CommandKind::Async,
      [](std::string params, AppHandle& app) {
        return set_player_options(app, "mpvParams", kMpvParamsQuestion, std::move(params));
      },
      Arg<std::string>{"params"}, commands::AppArg{});
  table.add(
      "set_popout_mpv_params", CommandKind::Async,
      [](std::string params, AppHandle& app) {
        return set_player_options(app, "popoutMpvParams", kPopoutMpvParamsQuestion, std::move(params));
      },
      Arg<std::string>{"params"}, commands::AppArg{});
  table.add(
      "choose_external_player", CommandKind::Async,
      [](AppHandle& app) { return choose_path(app, "externalPlayerPath", "Choose the external player", false); },
      commands::AppArg{});
  table.add(
      "choose_downloads_folder", CommandKind::Async,
      [](AppHandle& app) { return choose_path(app, "downloadsPath", "Select Media Downloads Directory", true); },
      commands::AppArg{});
  table.add(
      "choose_backup_folder", CommandKind::Async,
      [](AppHandle& app) { return choose_path(app, "autoBackupDirectory", "Choose the backup folder", true); },
      commands::AppArg{});
  // Back to the default folder: narrows what the backups reach, so nothing is asked.
  table.add(
      "use_default_backup_folder", CommandKind::Async,
      [](AppHandle& app) -> std::expected<Json, std::string> {
        auto stores = ZELMO_TRY(managed<store::StoreRegistry>(app, "the settings are not available"));
        return write(*stores, "autoBackupDirectory", std::string());
      },
      commands::AppArg{});
  table.add("choose_recordings_folder", CommandKind::Async, choose_recordings_folder, commands::AppArg{});
  table.add("pick_library_folder", CommandKind::Async, pick_library_folder, Arg<std::optional<std::string>>{"title"},
            commands::AppArg{});
}

}  // namespace zelmo::app
