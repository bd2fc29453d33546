#include "dvr/recording_storage.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <initializer_list>

namespace zelmo::dvr {

std::string_view storage_fault_text(StorageFault fault) {
  switch (fault) {
    case StorageFault::disk_full:
      return kDiskFull;
    case StorageFault::folder_gone:
      return kFolderGone;
    case StorageFault::not_writable:
      return kFolderNotWritable;
  }
  return kFolderNotWritable;
}

std::optional<StorageFault> storage_fault(const std::filesystem::path& folder, std::string_view errors) {
  auto names = [errors](std::initializer_list<std::string_view> words) {
    for (auto word : words)
      if (errors.find(word) != std::string_view::npos) return true;
    return false;
  };
  // The folder first: a folder that is gone makes every write fail, whatever
  // ffmpeg said about it.
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return StorageFault::folder_gone;
  // ffmpeg's own words are the system's (strerror) texts of ENOSPC, EDQUOT,
  // EROFS and EACCES; network inputs fail with words of their own ("Server
  // returned 403 Forbidden"), so these only come from the output.
  if (names({"No space left on device", "Disk quota exceeded"})) return StorageFault::disk_full;
  if (names({"Read-only file system", "Permission denied"})) return StorageFault::not_writable;
  struct statvfs space {};
  if (::statvfs(folder.c_str(), &space) == 0) {
    if ((space.f_flag & ST_RDONLY) != 0) return StorageFault::not_writable;
    if (space.f_bavail == 0) return StorageFault::disk_full;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return StorageFault::not_writable;
  return std::nullopt;
}

}  // namespace zelmo::dvr
