#pragma once
// Reading a playlist file from the user's disk for the M3U sync.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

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

// The same for the sync of a local M3U source, whose file the user chose in
// an earlier run: any path.
std::expected<std::string, std::string> read_local_playlist_file_body(std::string_view path);

}  // namespace zelmo::sync
