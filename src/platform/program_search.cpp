/*
 * Locates program files by testing candidate paths on disk, in a fixed order of places where the
 * first match wins. The overloads with fewer arguments fill in this process's PATH, executable
 * folder or data folder and forward to the full versions. File system errors go into an
 * error_code, so a missing or unreadable entry counts as not found instead of throwing. Results
 * are not cached; only the lines already printed are remembered between calls.
 */
#include "platform/program_search.hpp"

#include "platform/folders.hpp"
#include "platform/installed_program.hpp"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <set>

namespace zelmo::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultSearchPath = "/bin:/usr/bin";

// Folders often carry the execute bit too, so the file type is tested as well. Both tests follow
// links, so a link to a program passes.
bool is_executable_file(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
}

// The view points into the environment itself and is good only while PATH is left unchanged. A
// PATH that is set but empty stays empty; the default is for an unset one.
std::string_view current_search_path() {
  const char* search = std::getenv("PATH");
  return search ? std::string_view(search) : kDefaultSearchPath;
}

}  // namespace

std::optional<fs::path> find_in_search_path(std::string_view name, std::string_view search_path) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  while (true) {
    // "/a::/b" gives "/a", then an empty entry that is skipped, then "/b". Without a further
    // colon, substr takes all that remains.
    auto colon = search_path.find(':');
    std::string_view folder = search_path.substr(0, colon);
    if (!folder.empty()) {
      fs::path candidate = fs::path(folder) / name;
      if (is_executable_file(candidate)) return candidate;
    }
    // Tested after the candidate, so that the last folder, which has no colon behind it, is
    // searched too.
    if (colon == std::string_view::npos) return std::nullopt;
    search_path.remove_prefix(colon + 1);
  }
}

std::optional<fs::path> find_in_search_path(std::string_view name) {
  return find_in_search_path(name, current_search_path());
}

std::optional<fs::path> program_file(std::string_view program, std::string_view search_path) {
  if (program.empty()) return std::nullopt;
  std::optional<fs::path> file;
  if (program.front() == '/')
    file = fs::path(program);
  else if (program.find('/') == std::string_view::npos)
    file = find_in_search_path(program, search_path);
  if (!file) return std::nullopt;
  std::error_code ec;
  // canonical fails on a path that does not exist, so a missing absolute path ends as nothing. An
  // absolute path is not tested for being executable.
  fs::path resolved = fs::canonical(*file, ec);
  if (ec) return std::nullopt;
  return resolved;
}

std::optional<fs::path> program_file(std::string_view program) { return program_file(program, current_search_path()); }

std::optional<fs::path> executable_folder() {
  std::error_code ec;
  // When the running file has been unlinked, Linux adds " (deleted)" to the link's text. That
  // touches only the last component, so the parent folder still comes out right.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return std::nullopt;
  return self.parent_path();
}

namespace {

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Each place once per run: the search runs for every recording, thumbnail
// and probe, and the place seldom changes.
void console_once(const std::string& line) {
  static std::mutex mutex;
  static std::set<std::string> printed;
  std::lock_guard lock(mutex);
  // Remembered by the whole line, so a program found later at another place is printed again. The
  // lock covers the output too, which keeps lines of several threads apart.
  if (printed.insert(line).second) std::cout << line << std::endl;
}

}  // namespace

std::expected<fs::path, std::string> find_ffmpeg(const std::optional<fs::path>& executable_folder,
                                                 const std::optional<fs::path>& resource_folder,
                                                 std::string_view path) {
  if (executable_folder) {
    auto beside = *executable_folder / "ffmpeg";
    if (entry_exists(beside)) {
      console_once("[FFmpeg] Found sidecar at: " + beside.string());
      return beside;
    }
  }
  if (resource_folder) {
    auto bundled = *resource_folder / "bin" / "ffmpeg";
    if (entry_exists(bundled)) {
      console_once("[FFmpeg] Found in resources: " + bundled.string());
      return bundled;
    }
  }
  if (auto found = find_in_search_path("ffmpeg", path)) {
    console_once("[FFmpeg] Found in PATH: " + found->string());
    return *found;
  }
  return std::unexpected(std::string(kFfmpegNotFound));
}

FfmpegPlaces FfmpegPlaces::current() {
  // An unset PATH becomes an empty string here, not the default folders, so find_ffmpeg then looks
  // only beside the executable.
  const char* path = std::getenv("PATH");
  return {.executable_folder = platform::executable_folder(), .resource_folder = std::nullopt, .path = path ? path : ""};
}

std::expected<fs::path, std::string> find_ffmpeg(const FfmpegPlaces& places) {
  return find_ffmpeg(places.executable_folder, places.resource_folder, places.path);
}

std::expected<fs::path, std::string> find_ffmpeg_here() { return find_ffmpeg(FfmpegPlaces::current()); }

std::optional<fs::path> find_ytdlp_binary(const std::optional<fs::path>& data_folder,
                                          const std::optional<fs::path>& beside, std::string_view search_path) {
  // The copy the update installed runs only while it is the one installed.
  if (data_folder)
    if (fs::path file = *data_folder / kUserYtdlpPath; is_executable_file(file)) {
      // A copy that does not pass is no error for the caller: the search goes on beside the
      // executable and in PATH.
      if (installed_copy_intact(file)) return file;
      std::cerr << "[yt-dlp] " << file.string() << " is not the copy the update installed; it is not run\n";
    }
  if (beside)
    for (const char* name : {"yt-dlp-x86_64-unknown-linux-gnu", "yt-dlp"})
      if (fs::path file = *beside / name; is_executable_file(file)) return file;
  // All of PATH is searched for the first name before the second is tried: a yt-dlp in the last
  // folder wins over a youtube-dl in the first.
  for (const char* name : {"yt-dlp", "youtube-dl"})
    if (auto found = find_in_search_path(name, search_path)) return found;
  return std::nullopt;
}

std::optional<fs::path> find_ytdlp_binary(const std::optional<fs::path>& beside, std::string_view search_path) {
  return find_ytdlp_binary(std::nullopt, beside, search_path);
}

std::optional<fs::path> find_ytdlp_binary() {
  // Without a data folder the user copy is passed over and the other places keep their order.
  auto data = app_data_folder();
  return find_ytdlp_binary(data ? std::optional<fs::path>(*data) : std::nullopt, executable_folder(),
                           current_search_path());
}

}  // namespace zelmo::platform
