#include "sync/local_playlist.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_limits.hpp"
#include "base/log.hpp"
#include "base/try.hpp"
#include "platform/folders.hpp"
#include "sync/m3u_parser.hpp"

namespace zelmo::sync {
namespace {

// Unicode white space in UTF-8: the ASCII blanks, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
std::size_t space_at_front(std::string_view t) {
  if (t.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(t[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (t.size() >= 2 && c == 0xC2 && (static_cast<unsigned char>(t[1]) == 0x85 || static_cast<unsigned char>(t[1]) == 0xA0))
    return 2;
  if (t.size() >= 3) {
    unsigned char b = static_cast<unsigned char>(t[1]), d = static_cast<unsigned char>(t[2]);
    if (c == 0xE1 && b == 0x9A && d == 0x80) return 3;
    if (c == 0xE2 && b == 0x80 && ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF)) return 3;
    if (c == 0xE2 && b == 0x81 && d == 0x9F) return 3;
    if (c == 0xE3 && b == 0x80 && d == 0x80) return 3;
  }
  return 0;
}

std::size_t space_at_back(std::string_view t) {
  for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    if (t.size() < n) break;
    if (space_at_front(t.substr(t.size() - n)) == n) return n;
  }
  return 0;
}

std::string_view trim_unicode(std::string_view text) {
  while (std::size_t n = space_at_front(text)) text.remove_prefix(n);
  while (std::size_t n = space_at_back(text)) text.remove_suffix(n);
  return text;
}

std::string too_large() {
  return "The playlist file is larger than " + std::to_string(kMaxLocalPlaylistBytes / (1024 * 1024)) + " MB";
}

std::string os_error(int error) {
  std::string text = std::strerror(error);
  return text + " (os error " + std::to_string(error) + ")";
}

}  // namespace

namespace {

// Reads the open file `fd`, which must be a regular file within the limit.
std::expected<std::string, std::string> read_playlist(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected("Cannot open the playlist file: " + os_error(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("The playlist path is not a file"));
  if (static_cast<std::uint64_t>(info.st_size) > kMaxLocalPlaylistBytes) return std::unexpected(too_large());

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected("Cannot read the playlist file: " + os_error(errno));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // The file may have grown since it was measured.
    if (bytes.size() > kMaxLocalPlaylistBytes) return std::unexpected(too_large());
  }

  std::string text = decode_playlist_text(bytes);
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

}  // namespace

namespace {

std::mutex& record_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Far above any record a user makes: a larger file is not this program's.
constexpr std::size_t kMaxRecordBytes = 1 << 20;

// Keeps the file open as `fd` on the record, by the path it was opened at.
// A failed save is logged and costs only a later run's read: the sync then
// asks for the file again.
void record_pick(int fd, const std::filesystem::path& record) {
  if (record.empty()) return;
  const std::string path = platform::descriptor_path(fd).string();
  if (path.empty()) return;
  std::lock_guard lock(record_mutex());
  auto paths = recorded_playlists(record);
  if (std::ranges::find(paths, path) != paths.end()) return;
  paths.push_back(path);
  if (paths.size() > kMaxPickedPlaylists)
    paths.erase(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(paths.size() - kMaxPickedPlaylists));
  const std::string text = nlohmann::json(paths).dump(2) + "\n";
  if (auto saved = platform::write_private_file(record, text.data(), text.size(), "record of picked playlists");
      !saved)
    base::log_warn("[Sync] " + saved.error());
}

bool is_recorded(const std::filesystem::path& record, const std::string& path) {
  if (record.empty()) return false;
  std::lock_guard lock(record_mutex());
  const auto paths = recorded_playlists(record);
  return std::ranges::find(paths, path) != paths.end();
}

// A file picked in this run, read and then recorded.
std::expected<std::string, std::string> read_picked(int fd, const std::filesystem::path& record) {
  auto text = ZELMO_TRY(read_playlist(fd));
  record_pick(fd, record);
  return text;
}

std::string open_error(int error) { return "Cannot open the playlist file: " + os_error(error); }

}  // namespace

std::expected<std::string, std::string> read_local_playlist_file_body(std::string_view raw_path,
                                                                      const platform::FsScope& scope,
                                                                      const std::filesystem::path& record) {
  std::string path(trim_unicode(raw_path));
  if (path.empty()) return std::unexpected(std::string("No playlist file path given"));
  // Non-blocking, so that a named pipe cannot hold the open; it is then
  // refused as not a file.
  auto picked = scope.open_picked(path, O_RDONLY | O_NONBLOCK);
  if (picked) return read_picked(picked->get(), record);
  auto file = scope.open(path, O_RDONLY | O_NONBLOCK);
  if (!file && file.error().forbidden) return std::unexpected("forbidden path: " + path);
  if (!file) return std::unexpected(open_error(file.error().error));
  return read_playlist(file->get());
}

std::expected<std::string, std::string> read_local_playlist_file_body(std::string_view raw_path,
                                                                      const platform::FsScope& scope) {
  return read_local_playlist_file_body(raw_path, scope, std::filesystem::path());
}

std::expected<std::string, std::string> read_picked_playlist_file(std::string_view raw_path,
                                                                  const platform::FsScope& scope,
                                                                  const std::filesystem::path& record) {
  std::string path(trim_unicode(raw_path));
  if (path.empty()) return std::unexpected(std::string("No playlist file path given"));
  auto picked = scope.open_picked(path, O_RDONLY | O_NONBLOCK);
  if (picked) return read_picked(picked->get(), record);
  if (!picked.error().forbidden) return std::unexpected(open_error(picked.error().error));
  // A pick of an earlier run: the path must lead where the desktop opened
  // the file then, and the file is opened there without following a link
  // swapped in at its name since.
  const std::filesystem::path given(path);
  if (given.is_absolute() && std::ranges::find(given, "..") == given.end()) {
    const std::string resolved = platform::resolve_links(given.lexically_normal()).string();
    if (is_recorded(record, resolved)) {
      int fd = ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return std::unexpected(open_error(errno));
      platform::UniqueFd file(fd);
      return read_playlist(file.get());
    }
  }
  return std::unexpected(std::string(kPickPlaylistAgain) + ": only a file chosen in the file dialog is read (" + path +
                         ")");
}

std::filesystem::path picked_playlists_record() {
  auto folder = platform::app_data_folder();
  if (!folder) return {};
  return *folder / platform::kPickedPlaylistsFileName;
}

std::vector<std::string> recorded_playlists(const std::filesystem::path& record) {
  std::vector<std::string> paths;
  int fd = ::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return paths;
  platform::UniqueFd file(fd);
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxRecordBytes) return paths;
  }
  auto parsed = base::parse_json(text, {.max_bytes = kMaxRecordBytes});
  if (!parsed || !parsed->is_array()) return paths;
  for (const auto& path : *parsed)
    if (path.is_string()) paths.push_back(path.get<std::string>());
  return paths;
}

}  // namespace zelmo::sync
