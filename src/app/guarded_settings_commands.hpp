#pragma once
// The controls of the settings only the desktop writes
// (store::kDesktopOnlySettings): the page asks for a change, the desktop asks
// the user in its own window and writes the answer to the settings file. Each
// command answers the setting as it stands afterwards; a "no" or a cancelled
// chooser changes nothing.
// set_allow_lan_sources {allow}: on asks kAllowLanQuestion first; off asks
//   nothing, as it only narrows what sources may reach.
// set_external_player_args {args}: shows the options and asks
//   kExternalPlayerArgsQuestion; a yes makes them `externalPlayerArgs`, the
//   only "-" arguments the player commands pass. Clearing them asks nothing.
// set_mpv_params {params}, set_popout_mpv_params {params}: the option lines
//   the player and the pop-out player start with (`mpvParams`,
//   `popoutMpvParams`). A line the page may not set
//   (base::refuse_page_player_entry) refuses the whole text and asks
//   nothing; otherwise the lines are shown with kMpvParamsQuestion or
//   kPopoutMpvParamsQuestion and kept after a yes. Clearing asks nothing.
//   The start still applies the same rule to what is stored.
// choose_external_player: the file chooser; the picked program becomes
//   `externalPlayerPath`, the one the opener may start with a file.
// choose_downloads_folder, choose_backup_folder: the folder chooser for
//   `downloadsPath` and `autoBackupDirectory`; the picked folder joins the
//   file-system scope, as a folder picked in the page's dialog does.
// use_default_backup_folder: clears `autoBackupDirectory` (back to the
//   default folder); it narrows, so it asks nothing.
// choose_recordings_folder: the folder chooser, opened at the recordings
//   folder in use; the picked folder becomes the library's `storage_path`
//   and the settings file's `recordingsFolder`, the record without which the
//   recorder does not follow `storage_path` (dvr::RecordingsFolderRecord).
//   Answers the folder recordings go to.
// pick_library_folder {title?}: the folder chooser (with the page's title,
//   else kLibraryFolderTitle); the picked folder joins the video library's
//   folders (local_media::LibraryFolders), which the file scope admits for
//   reading at every start. Answers the folder as listed, or null when the
//   user cancelled.
// set_remote_control_enabled {enabled}: on asks kRemoteOpenQuestion first
//   (unless `remoteControlEnabled` is on already); a yes turns the setting
//   on, which the phone remote's start (web_serve_start, the start at launch)
//   requires. Off asks nothing, turns it off and stops the server.
// install_remote_opening: the phone remote's RemoteOpening, the same
//   question asked when web_serve_start comes while the setting is off.
// admit_chosen_backup_folder: at start, the backup folder the user chose in
//   an earlier run joins the file-system scope again, so the page's backups
//   keep reaching it (only the desktop writes the setting, after the chooser).

#include <string_view>

#include "commands/command_table.hpp"
#include "store/settings_store.hpp"

namespace zelmo::app {

inline constexpr std::string_view kAllowLanQuestion =
    "Allow this program to open addresses on this computer and your home network?";

inline constexpr std::string_view kExternalPlayerArgsQuestion =
    "Start the external player with these options?";

inline constexpr std::string_view kMpvParamsQuestion = "Start the player with these options?";

inline constexpr std::string_view kPopoutMpvParamsQuestion = "Start the pop-out player with these options?";

inline constexpr std::string_view kRemoteOpenQuestion =
    "Open the phone remote on your network? Phones and other devices on your network that have its pairing "
    "address can then control this program.";

inline constexpr std::string_view kLibraryFolderTitle = "Choose a folder of videos";

void register_guarded_settings_commands(commands::CommandTable& table);

void admit_chosen_backup_folder(store::StoreRegistry& stores);

void install_remote_opening(commands::AppHandle& app);

}  // namespace zelmo::app
