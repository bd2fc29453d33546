#pragma once
// The walk behind `scan_local_folder`: the video files of a folder of the
// user's library, by extension (base/video_extension.hpp) and size, with
// their sizes. Only directory listings and one metadata read per candidate
// file; nothing is opened for reading.
//
// The walk goes depth first, each folder's entries in the order the file
// system lists them, down to 8 levels below the folder (its own entries are
// level 1). It never follows a link (so no loop can hold it); only the path
// it starts from may be one. Folders it cannot open and files that vanish
// drop out silently. A path that is not valid UTF-8 would reach the page
// with U+FFFD in it, naming no file: such files are left out and counted.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/fs_scope.hpp"

namespace zelmo::local_media {

inline constexpr std::uint64_t kDefaultSizeFloor = 52'428'800;  // 50 MiB
inline constexpr int kMaxWalkDepth = 8;
inline constexpr std::string_view kOutsideLibrary = "path outside the library folders";
inline constexpr std::string_view kFolderMissing = "folder does not exist: ";

struct LocalMediaFile {
  std::string path;      // the folder as given, then the names below it
  std::string filename;  // the last of them
  std::uint64_t size = 0;
};

// {path, filename, size}, in that order.
nlohmann::ordered_json to_json(const LocalMediaFile& file);

struct FolderScan {
  std::vector<LocalMediaFile> files;  // in walk order
  std::size_t non_utf8_names = 0;     // video files left out for their path
};

// `min_size_mb` MiB (the largest 64-bit value when that does not fit), or
// 50 MiB without one.
std::uint64_t size_floor(std::optional<std::uint64_t> min_size_mb);

// Walks what `folder` names (a folder, or a single file) when the scope puts
// it in a library folder; the path is opened through the library folder's
// descriptor, so a link swapped in cannot lead the walk out of it. Fails
// with kOutsideLibrary for any other path, whether it exists or not, and
// with kFolderMissing + `folder` (as given) when nothing is there.
std::expected<FolderScan, std::string> scan_library_path(const platform::FsScope& scope, std::string_view folder,
                                                         std::uint64_t floor);

// Whether `path` exists (links followed, as far as they stay in the
// library); an unreadable path is false. Fails with kOutsideLibrary for a
// path outside the library folders.
std::expected<bool, std::string> library_path_exists(const platform::FsScope& scope, std::string_view path);

}  // namespace zelmo::local_media
