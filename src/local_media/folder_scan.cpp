/*
 * Lists the video files under a library path. `scan_library_path` opens the start through the file
 * scope, looks at what the descriptor holds and gives the walk either one file or a listing of the
 * folder. From there the walk reaches each entry relative to its parent's descriptor, while a path
 * string grows and shrinks alongside only to name the results. What it finds gathers in one
 * result, moved out at the end.
 */
#include "local_media/folder_scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "base/utf8.hpp"
#include "base/video_extension.hpp"

namespace zelmo::local_media {

namespace {

constexpr std::uint64_t kMebibyte = 1'048'576;

class Walk {
 public:
  Walk(std::uint64_t floor, std::string path) : floor_(floor), path_(std::move(path)) {}

  // The entries of the folder `fd` (opened for reading; the walk closes
  // it), which lie at `level` below the start.
  void folder(int fd, int level, bool path_valid) {
    // On success the stream owns `fd` and `closedir` closes it, so only the failure branch closes
    // it by hand. `dir` below is borrowed from the stream and must not be closed separately.
    DIR* stream = ::fdopendir(fd);
    if (!stream) {
      ::close(fd);
      return;
    }
    const int dir = ::dirfd(stream);
    while (const dirent* item = ::readdir(stream)) {
      const std::string_view name = item->d_name;
      if (name == "." || name == "..") continue;
      unsigned char type = item->d_type;
      struct stat info {};
      const bool have_info = type == DT_UNKNOWN;
      if (have_info) {
        // Some file systems do not tell the type in the listing.
        if (::fstatat(dir, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Links, devices and the like become DT_UNKNOWN, which neither branch below takes.
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (type == DT_REG) {
        consider(dir, item->d_name, have_info ? &info : nullptr, path_valid);
      } else if (type == DT_DIR && level < kMaxWalkDepth) {
        // O_NOFOLLOW still matters after the type check: if the name has become a link since it
        // was listed, the open fails. A folder at level 7 opens its children as level 8, and those
        // open none.
        int child = ::openat(dir, item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) continue;
        const std::size_t length = path_.size();
        path_ += '/';
        path_ += name;
        // One invalid folder name marks everything below it, since each path there contains it.
        // The resize then restores the path for the next sibling: "/v/a" goes back to "/v".
        folder(child, level + 1, path_valid && base::is_valid_utf8(name));
        path_.resize(length);
      }
    }
    ::closedir(stream);
  }

  // The start itself when it is a file: its name is the path's last part.
  void start_file(const struct stat& info) {
    const auto slash = path_.rfind('/');
    const std::string name = path_.substr(slash == std::string::npos ? 0 : slash + 1);
    if (!base::has_video_extension(name) || static_cast<std::uint64_t>(info.st_size) < floor_) return;
    if (!base::is_valid_utf8(path_)) {
      ++scan_.non_utf8_names;
      return;
    }
    scan_.files.push_back({path_, name, static_cast<std::uint64_t>(info.st_size)});
  }

  FolderScan take() { return std::move(scan_); }

 private:
  // The name is tested first, so that other files cost no metadata read. `known` carries the
  // metadata already read when the listing gave no type.
  void consider(int dir, const char* name, const struct stat* known, bool path_valid) {
    if (!base::has_video_extension(name)) return;
    struct stat info {};
    if (known) info = *known;
    else if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    // The type is checked again because the entry may have changed since it was listed. A file of
    // exactly the floor's size is kept.
    if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) < floor_) return;
    if (!path_valid || !base::is_valid_utf8(name)) {
      ++scan_.non_utf8_names;
      return;
    }
    scan_.files.push_back({path_ + '/' + name, name, static_cast<std::uint64_t>(info.st_size)});
  }

  std::uint64_t floor_;
  std::string path_;
  FolderScan scan_;
};

}  // namespace

nlohmann::ordered_json to_json(const LocalMediaFile& file) {
  return {{"path", file.path}, {"filename", file.filename}, {"size", file.size}};
}

std::uint64_t size_floor(std::optional<std::uint64_t> min_size_mb) {
  if (!min_size_mb) return kDefaultSizeFloor;
  // The largest count that fits is 17592186044415. One more would wrap to 0 when multiplied and
  // let files of every size through; the largest value shuts them out instead.
  if (*min_size_mb > std::numeric_limits<std::uint64_t>::max() / kMebibyte)
    return std::numeric_limits<std::uint64_t>::max();
  return *min_size_mb * kMebibyte;
}

std::expected<FolderScan, std::string> scan_library_path(const platform::FsScope& scope, std::string_view folder,
                                                         std::uint64_t floor) {
  // O_PATH is enough for `fstat` and as a base for `openat`, and does not open the file for
  // reading.
  auto start = scope.open_in_library(folder, O_PATH);
  if (!start) {
    if (start.error().forbidden) return std::unexpected(std::string(kOutsideLibrary));
    return std::unexpected(std::string(kFolderMissing) + std::string(folder));
  }
  struct stat info {};
  if (::fstat(start->get(), &info) != 0) return std::unexpected(std::string(kFolderMissing) + std::string(folder));
  // The names below are joined to the path as given, without its trailing
  // separators ("/" itself leaves nothing to join to).
  std::string path(folder);
  while (!path.empty() && path.back() == '/') path.pop_back();
  Walk walk(floor, path);
  if (S_ISREG(info.st_mode)) {
    walk.start_file(info);
  } else if (S_ISDIR(info.st_mode)) {
    // An O_PATH descriptor cannot be listed, so the folder is opened again as "." relative to
    // itself, which stays the same folder even if its path is renamed meanwhile. If this fails,
    // the result is an empty scan, not an error.
    int listed = ::openat(start->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed >= 0) walk.folder(listed, 1, base::is_valid_utf8(path));
  }
  return walk.take();
}

std::expected<bool, std::string> library_path_exists(const platform::FsScope& scope, std::string_view path) {
  auto opened = scope.open_in_library(path, O_PATH);
  if (!opened && opened.error().forbidden) return std::unexpected(std::string(kOutsideLibrary));
  return opened.has_value();
}

}  // namespace zelmo::local_media
