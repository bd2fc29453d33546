#pragma once
// Reading a playlist file from the user's disk for the M3U sync.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zelmo::sync {

// 64 MiB; a file of exactly this size is accepted.
inline constexpr std::uint64_t kMaxLocalPlaylistBytes = 64ull * 1024 * 1024;

// The file's text (UTF-8, invalid sequences as U+FFFD, a leading byte-order
// mark removed), or one of the fixed error texts.
std::expected<std::string, std::string> read_local_playlist_file_body(std::string_view path);

}  // namespace zelmo::sync
