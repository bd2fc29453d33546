#pragma once
// Finding the outside programs the desktop runs, the way starting them by a
// bare name finds them, without a shell or a `which` child: PATH's folders
// in order, the first executable regular file.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelmo::platform {

// The file that a bare `name` would start through PATH (`search_path`, or
// "/bin:/usr/bin" when PATH is unset, as posix_spawnp does). Empty entries
// are skipped, not read as the working folder, so a program planted there is
// never started. Links are not resolved.
std::optional<std::filesystem::path> find_in_search_path(std::string_view name);
std::optional<std::filesystem::path> find_in_search_path(std::string_view name, std::string_view search_path);

// The file that starting `program` runs, links resolved: an absolute path as
// it is, a bare name looked up in `search_path` as posix_spawnp looks it up;
// nothing for a relative path with a folder, or a program not found. Two
// names of one program answer the same file.
std::optional<std::filesystem::path> program_file(std::string_view program, std::string_view search_path);
std::optional<std::filesystem::path> program_file(std::string_view program);

// The folder of the running executable, when /proc tells it.
std::optional<std::filesystem::path> executable_folder();

inline constexpr std::string_view kFfmpegNotFound =
    "FFmpeg not found. Please install FFmpeg or ensure it's bundled with the app.";

// The one ffmpeg locator (recorder, thumbnails, downloads, stream probe). In
// order: "ffmpeg" beside the executable, "bin/ffmpeg" in the resource folder,
// then "ffmpeg" in the folders of `path` (as in $PATH); never the working
// folder. Each may be missing. The first two only need to exist; the PATH
// entry must be an executable file. Where it was found is printed once per
// run of the program (every recording, thumbnail and probe looks it up).
std::expected<std::filesystem::path, std::string> find_ffmpeg(
    const std::optional<std::filesystem::path>& executable_folder,
    const std::optional<std::filesystem::path>& resource_folder, std::string_view path);
// Where find_ffmpeg looks.
struct FfmpegPlaces {
  std::optional<std::filesystem::path> executable_folder;
  std::optional<std::filesystem::path> resource_folder;  // none on this platform's builds
  std::string path;                                      // as in $PATH
  // This program's: beside its executable, then $PATH.
  static FfmpegPlaces current();
};
std::expected<std::filesystem::path, std::string> find_ffmpeg(const FfmpegPlaces& places);
// find_ffmpeg(FfmpegPlaces::current()).
std::expected<std::filesystem::path, std::string> find_ffmpeg_here();

// The one video downloader locator (the players, the information commands
// and downloads). In order: the user copy "bin/yt-dlp" in the application's
// data folder (where the downloader's update installs it), only while its
// bytes match the digest the update recorded (installed_program.hpp), one lying beside
// the executable ("yt-dlp-x86_64-unknown-linux-gnu", then "yt-dlp"), then
// "yt-dlp" and "youtube-dl" in PATH. Each must be an executable file.
// Nothing means that no downloader is available.
inline constexpr std::string_view kUserYtdlpPath = "bin/yt-dlp";
std::optional<std::filesystem::path> find_ytdlp_binary();
std::optional<std::filesystem::path> find_ytdlp_binary(const std::optional<std::filesystem::path>& beside,
                                                       std::string_view search_path);
std::optional<std::filesystem::path> find_ytdlp_binary(const std::optional<std::filesystem::path>& data_folder,
                                                       const std::optional<std::filesystem::path>& beside,
                                                       std::string_view search_path);

}  // namespace zelmo::platform
