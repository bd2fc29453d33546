#pragma once
// The application's per-user folders, after the XDG base-directory rules.
//   data     $XDG_DATA_HOME/com.vantrel.player  (~/.local/share/...)
//   cache    $XDG_CACHE_HOME/com.vantrel.player (~/.cache/...)
//   runtime  $XDG_RUNTIME_DIR/com.vantrel.player, else /tmp/com.vantrel.player-<uid>
//   logs     <data>/logs
//   config   $XDG_CONFIG_HOME/com.vantrel.player (~/.config/...)

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelmo::platform {

// Answers "unknown path" when neither the XDG variable nor HOME is usable.
std::expected<std::filesystem::path, std::string> app_data_folder();

// Files of the data folder that only the desktop itself touches: the key that
// protects the settings' secrets, and the lock that keeps one program per
// data folder.
inline constexpr std::string_view kSettingsKeyFileName = ".settings.key";
// The settings file: the page reaches it only through the store plugin, which
// keeps the settings only the desktop changes.
inline constexpr std::string_view kSettingsFileName = ".settings.dat";
inline constexpr std::string_view kDataFolderLockFileName = ".instance.lock";
// Entries other parts of the desktop make in the data folder for themselves;
// their owners take the names from here, so that the file scope's list of
// what the page may not reach (app_fs_scope) names the same entries.
inline constexpr std::string_view kProgramsFolderName = "bin";            // programs the desktop installed
inline constexpr std::string_view kLogoCacheFolderName = "logo_cache";    // logo files and logo_cache.db
inline constexpr std::string_view kWebStorageFolderName = "webview";      // the web views' storage (also in cache)
inline constexpr std::string_view kPairingTokenFileName = "remote_pairing_token.txt";
inline constexpr std::string_view kCurrentIconFileName = "current_icon.png";
inline constexpr std::string_view kEpgTimingsFileName = "epg_timings.jsonl";
inline constexpr std::string_view kLibraryFoldersFileName = "library_folders.list";  // the video library's folders
inline constexpr std::string_view kPickedPlaylistsFileName = "picked_playlists.list";  // playlist files the user picked
inline constexpr std::string_view kDownloadedFilesFileName = "downloaded_files.list";  // the files downloads placed
std::expected<std::filesystem::path, std::string> app_cache_folder();
std::filesystem::path app_runtime_folder();
std::expected<std::filesystem::path, std::string> app_log_folder();
std::expected<std::filesystem::path, std::string> app_config_folder();
// $XDG_CONFIG_HOME (~/.config): the user's own, not the application's.
std::expected<std::filesystem::path, std::string> user_config_folder();

// $HOME when it is absolute.
std::expected<std::filesystem::path, std::string> home_folder();
// $TMPDIR when it is absolute, else /tmp.
std::filesystem::path temp_folder();

// One of the user's own folders named in $XDG_CONFIG_HOME/user-dirs.dirs by
// `key` ("DOWNLOAD", "DOCUMENTS", "VIDEOS"); $HOME/<fallback> when the file
// does not name it.
std::expected<std::filesystem::path, std::string> user_folder(std::string_view key, std::string_view fallback);
// The XDG_<key>_DIR entry of a user-dirs.dirs text: "$HOME/..." or an
// absolute path, in double quotes.
std::optional<std::filesystem::path> user_dirs_entry(std::string_view text, std::string_view key,
                                                     const std::filesystem::path& home);

// Creates `folder` and its parents with mode 0700 for the new ones.
std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder);

// Writes `file` whole with mode 0600 (its folder made private when missing):
// a temporary file beside it, synced, then renamed over it, so a crash
// leaves the old file or the new one. Fails with "cannot write the <what>: ".
std::expected<void, std::string> write_private_file(const std::filesystem::path& file, const void* bytes,
                                                   std::size_t size, std::string_view what);

// The whole of the desktop's own `file` (a link there is not followed), read
// up to a little past `max_bytes`; nothing when there is no such file, else
// the reason it cannot be read.
std::expected<std::optional<std::string>, std::string> read_private_file(const std::filesystem::path& file,
                                                                         std::size_t max_bytes);

}  // namespace zelmo::platform
