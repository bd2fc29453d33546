#pragma once
// Reading a playlist file from the user's disk for the M3U sync.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs_scope.hpp"

namespace zelmo::sync {

// 64 MiB; a file of exactly this size is accepted.
inline constexpr std::uint64_t kMaxLocalPlaylistBytes = 64ull * 1024 * 1024;

// The file's text as UTF-8 (decoded by the playlist rule of
// `decode_playlist_text`: UTF-8, or windows-1252 for a file that is not
// UTF-8; a leading byte-order mark removed), or one of the fixed error texts. For the page: the file must
// be one `scope` holds (a file the user picked in this run, or one in a
// picked folder or the application's folders), and is opened through it in
// one step; else "forbidden path: <path>".
std::expected<std::string, std::string> read_local_playlist_file_body(std::string_view path,
                                                                      const platform::FsScope& scope);

// The record of the playlist files the user picked in the desktop's dialog,
// as the desktop opened them (links resolved), so that a local source's file
// is read again in later runs while a path the page names is not: the
// desktop's file platform::kPickedPlaylistsFileName in the data folder (a
// JSON list, mode 0600, replaced whole through a temporary file), a name the
// store plugin does not take and the file scope keeps from the page. Not a
// setting: the page writes its settings whole (and restores them from
// backups of other machines), and a record there would refuse those writes.
// The newest last, at most kMaxPickedPlaylists of them.
inline constexpr std::size_t kMaxPickedPlaylists = 256;

// The record in the application's data folder; empty when there is none.
std::filesystem::path picked_playlists_record();

// The start of the sync's refusal of a file the user never picked.
inline constexpr std::string_view kPickPlaylistAgain = "Pick the playlist file again";

// The same for the page, and a file it reads that the user picked in this run
// is recorded in `record` (when given) for the later syncs of its source.
std::expected<std::string, std::string> read_local_playlist_file_body(std::string_view path,
                                                                      const platform::FsScope& scope,
                                                                      const std::filesystem::path& record);

// For the sync of a local M3U source: the text of a file the user picked in
// the desktop's dialog, in this run (one `scope` admits as picked, which is
// then recorded in `record`) or in an earlier one (recorded in `record`).
// Any other path, whether there is a file or not, is refused with
// kPickPlaylistAgain + ": only a file chosen in the file dialog is read (<path>)".
std::expected<std::string, std::string> read_picked_playlist_file(std::string_view path,
                                                                  const platform::FsScope& scope,
                                                                  const std::filesystem::path& record);

// The files on the record, newest last; none for a missing or unreadable one.
std::vector<std::string> recorded_playlists(const std::filesystem::path& record);

}  // namespace zelmo::sync
