#pragma once
// Finding the outside programs the desktop runs, the way starting them by a
// bare name finds them, without a shell or a `which` child: PATH's folders
// in order, the first executable regular file.

#include <filesystem>
#include <optional>
#include <string_view>

namespace zelmo::platform {

// The file that a bare `name` would start through PATH (`search_path`, or
// "/bin:/usr/bin" when PATH is unset, as posix_spawnp does); an empty entry
// is the current folder. Links are not resolved.
std::optional<std::filesystem::path> find_in_search_path(std::string_view name);
std::optional<std::filesystem::path> find_in_search_path(std::string_view name, std::string_view search_path);

// The folder of the running executable, when /proc tells it.
std::optional<std::filesystem::path> executable_folder();

// The video downloader handed to the players (and to downloads): one lying
// beside the executable ("yt-dlp-x86_64-unknown-linux-gnu", then "yt-dlp")
// wins over the system's; else "yt-dlp", then "youtube-dl", in PATH.
// Nothing means that no downloader is available.
std::optional<std::filesystem::path> find_ytdlp_binary();
std::optional<std::filesystem::path> find_ytdlp_binary(const std::optional<std::filesystem::path>& beside,
                                                       std::string_view search_path);

}  // namespace zelmo::platform
