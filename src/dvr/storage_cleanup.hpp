#pragma once
// The hourly storage cleanup of the recordings folder: the age rule, the
// quota rule, the emergency rule and the size refresh, over finished
// ("completed" or "partial") recordings only. It removes and measures only
// files of the recordings folders (see RecordingsFolders): a row naming any
// other file loses its row alone. It speaks only through log events; a pass
// keeps nothing for the next one.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "store/dvr_database.hpp"

namespace zelmo::dvr {

// A volume as `df` shows it. The blocks a file system keeps back for root
// are neither used nor available: on a volume that keeps back much, counting
// them as used made a mostly empty disk look full and the quota rule delete
// recordings it did not need to.
struct DiskInfo {
  std::uint64_t total_bytes = 0;      // the volume's size
  std::uint64_t available_bytes = 0;  // what the user may still write
  std::uint64_t used_bytes = 0;       // size minus free (reserved blocks are free)
  double usage_percent = 0.0;         // used / usable * 100, `df`'s "Use%" before it rounds up

  // The share of the volume the user can fill: used plus available.
  std::uint64_t usable_bytes() const { return used_bytes + available_bytes; }
};

// A volume's counts in statvfs's terms: `blocks` (f_blocks), `free` (f_bfree,
// reserved blocks included), `available` (f_bavail), each of `fragment_size`
// (f_frsize) bytes.
struct VolumeBlocks {
  std::uint64_t fragment_size = 0;
  std::uint64_t blocks = 0;
  std::uint64_t free = 0;
  std::uint64_t available = 0;
};

// The DiskInfo of those counts; an empty volume is 0% used.
DiskInfo disk_info_of(const VolumeBlocks& volume);

// The volume that holds `folder`, by statvfs on it or, while it does not
// exist yet, on its nearest existing ancestor (the cleanup never creates the
// folder). Fails with "Could not determine disk info for path".
std::expected<DiskInfo, std::string> disk_space_of(const std::filesystem::path& folder);

// "IPTV-Recordings" inside the user's Videos folder.
std::expected<std::filesystem::path, std::string> default_recordings_folder();

class RecordingsFolderRecord;

using DiskReader = std::function<std::expected<DiskInfo, std::string>(const std::filesystem::path&)>;
using Clock = std::function<std::int64_t()>;

class CleanupManager {
 public:
  // `record`: the folder the desktop set (none: the settings' folder is not
  // used). `disk` and `now` are there for tests, which cannot fill a disk or
  // wait for days.
  explicit CleanupManager(store::DvrDatabase database, std::shared_ptr<const RecordingsFolderRecord> record,
                          DiskReader disk = disk_space_of, Clock now = {});

  // One pass; a failure text ends it, leaving what it already deleted deleted.
  std::expected<void, std::string> run_storage_cleanup() const;

 private:
  store::DvrDatabase database_;
  std::shared_ptr<const RecordingsFolderRecord> record_;
  DiskReader disk_;
  Clock now_;
};

}  // namespace zelmo::dvr
