/*
 * Frees space on the volume that holds the recordings by deleting finished ones, media file first
 * and database row second, then brings the stored file sizes up to date. One pass resolves the
 * folder, reads the disk and runs the age, quota and emergency rules in that order, each under its
 * own condition, before the size refresh. Each step loads the finished recordings anew, so rows
 * deleted by an earlier step do not come up again. A failed disk reading or listing ends the pass
 * with a text, while trouble with a single recording only skips it.
 */
#include "dvr/storage_cleanup.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>
#include <vector>

#include "base/log.hpp"
#include "base/try.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_files.hpp"
#include "platform/folders.hpp"

namespace zelmo::dvr {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoDiskInfo = "Could not determine disk info for path";
constexpr std::int64_t kDay = 86'400;
// Independent of the user's quota: a pass enters the emergency rule above this value, and the rule
// stops once a fresh reading is at or below it.
constexpr double kEmergencyPercent = 90.0;
constexpr std::string_view kNever = "never";

// The moment used for age, order and log text. A row without an actual end falls back to its
// creation time, so it can still grow old and be deleted.
std::int64_t end_time(const DvrRecording& recording) { return recording.actual_end.value_or(recording.created_at); }

// Oldest first; equal end times keep the order read.
std::vector<DvrRecording> oldest_first(std::vector<DvrRecording> recordings) {
  std::ranges::stable_sort(recordings, {}, end_time);
  return recordings;
}

// Whole days since 1970 of the first and last dates `std::chrono` can name.
constexpr std::int64_t kFirstDay = std::chrono::sys_days{std::chrono::year::min() / 1 / 1}.time_since_epoch().count();
constexpr std::int64_t kLastDay = std::chrono::sys_days{std::chrono::year::max() / 12 / 31}.time_since_epoch().count();

// Rounds down instead of toward zero, so times before 1970 land on the right day: -1 gives 0 - 1 =
// -1, the last day of 1969, and -86400 gives -1 with no remainder to correct.
std::int64_t day_of(std::int64_t seconds) { return seconds / kDay - (seconds % kDay < 0 ? 1 : 0); }
// Must hold before a time becomes a `year_month_day`, whose year can only name -32767 to 32767.
bool is_writable_date(std::int64_t seconds) {
  const auto day = day_of(seconds);
  return day >= kFirstDay && day <= kLastDay;
}

// "%Y-%m-%d" in UTC; empty when the time lies outside the calendar.
std::string utc_date(std::int64_t seconds) {
  if (!is_writable_date(seconds)) return {};
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day_of(seconds)}}};
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return text;
}

std::string one_decimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Removes the recording's media file when it is a regular file with a video
// container's extension in a recordings folder. A link is never followed,
// and any other path a row may name keeps its file: the row alone goes.
FileRemoval remove_media_file(const RecordingsFolders& folders, const DvrRecording& recording,
                              std::string_view failure_text) {
  std::string error;
  const auto removal = folders.remove_media_file(recording.file_path, &error);
  if (removal == FileRemoval::failed)
    base::event_warn(std::string(failure_text) + " " + recording.file_path + ": " + error);
  else if (removal == FileRemoval::kept)
    base::event_warn("Kept file " + recording.file_path + " of recording " + std::to_string(recording.id) +
                     ": not a video file of its own");
  // Callers keep the row on `failed`, so a later pass can try again, and go on to delete it on
  // `removed` and `kept` alike.
  return removal;
}

// Answers false after logging, so a database error on one row leaves it out of the caller's count
// without ending the pass.
bool remove_row(const store::DvrDatabase& database, const DvrRecording& recording) {
  auto removed = remove_recording(database, recording.id);
  if (!removed) {
    base::event_warn("Failed to delete recording " + std::to_string(recording.id) +
                     " from DB: " + removed.error().message);
    return false;
  }
  return true;
}

std::expected<std::vector<DvrRecording>, std::string> finished_recordings(const store::DvrDatabase& database) {
  return ZELMO_TRY(get_completed_recordings(database));
}

// `percent` of `total`, cut toward zero and held within the unsigned range.
std::uint64_t share_of(double percent, std::uint64_t total) {
  const double bytes = percent * static_cast<double>(total) / 100.0;
  // Written as a negated comparison so that NaN, which compares false with everything, also gives
  // 0.
  if (!(bytes > 0.0)) return 0;
  // The literal is 2^64. Converting a double of that size or more to `uint64_t` is undefined, so
  // it is clamped before the cast.
  if (bytes >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes);
}

// Works in the order read, since each recording is judged by its own end. With 7 days and `now` at
// 1,700,000,000 the cutoff is 1,700,000,000 - 604,800 = 1,699,395,200, and a recording that ended
// exactly then is already deleted.
std::expected<void, std::string> age_rule(const store::DvrDatabase& database, const RecordingsFolders& folders,
                                          std::int32_t days, std::int64_t now) {
  const std::int64_t cutoff = now - std::int64_t{days} * kDay;  // |days| < 2^31: no overflow
  // Ends this rule with success, so the other steps of the pass still run.
  if (!is_writable_date(cutoff)) {
    base::event_warn("Retention of " + std::to_string(days) +
                     " days reaches outside the calendar; no recording deleted by age");
    return {};
  }
  auto recordings = finished_recordings(database);
  if (!recordings) return std::unexpected(recordings.error());
  std::size_t count = 0;
  for (const auto& recording : *recordings) {
    if (end_time(recording) > cutoff || recording.auto_delete_policy == kNever) continue;
    if (remove_media_file(folders, recording, "Failed to delete old recording file") == FileRemoval::failed) continue;
    if (!remove_row(database, recording)) continue;
    ++count;
    base::event_debug("Deleted old recording: " + recording.program_title + " (ended " + utc_date(end_time(recording)) +
                      ")");
  }
  if (count > 0)
    base::event_info("Deleted " + std::to_string(count) + " old recordings (" + std::to_string(days) + " days policy)");
  return {};
}

// Deletes oldest first until the stored sizes of the removed files cover the excess. With 1,000 GB
// usable, a limit of 80 and 850 GB used, 800 GB are allowed and 50 must go: two recordings of 30
// GB are deleted, and the third turn of the loop stops at 60.
std::expected<void, std::string> quota_rule(const store::DvrDatabase& database, const RecordingsFolders& folders,
                                            const DiskReader& disk, const fs::path& folder, const DiskInfo& first,
                                            std::uint8_t limit, std::int64_t now) {
  auto second = disk(folder);
  if (!second) return std::unexpected(second.error());
  const std::uint64_t allowed = share_of(limit, second->usable_bytes());
  // Past this check `used_bytes` is the larger one, so the unsigned subtraction below cannot wrap.
  if (first.used_bytes <= allowed) return {};
  const std::uint64_t to_free = first.used_bytes - allowed;
  std::uint64_t freed = 0;

  auto recordings = finished_recordings(database);
  if (!recordings) return std::unexpected(recordings.error());
  std::size_t count = 0;
  for (const auto& recording : oldest_first(std::move(*recordings))) {
    if (freed >= to_free) break;
    // Whatever ended within the last 24 hours is spared, even if the quota is then not reached.
    if (recording.auto_delete_policy == kNever || end_time(recording) > now - kDay) continue;
    const auto file = remove_media_file(folders, recording, "Failed to delete recording file");
    if (file == FileRemoval::failed) continue;
    // A missing or negative stored size counts as 0; cast directly, a negative one would become a
    // huge number and end the loop early.
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(recording.size_bytes.value_or(0), 0));
    // A kept file still occupies the disk, so its size does not bring the goal nearer although its
    // row goes.
    if (file == FileRemoval::removed) freed += size;
    // The bytes are counted before this step because the file has left the disk whether or not its
    // row can be deleted.
    if (!remove_row(database, recording)) continue;
    ++count;
    base::event_debug("Deleted recording for quota: " + recording.program_title + " (freed " +
                      std::to_string(file == FileRemoval::removed ? size / 1'000'000 : 0) + " MB)");
  }
  if (count > 0)
    base::event_info("Deleted " + std::to_string(count) + " recordings to enforce " + std::to_string(limit) +
                     "% quota");
  return {};
}

// Runs only with automatic cleanup on and spares "never". It deletes the
// oldest recordings one at a time, reading the disk before each, and stops
// as soon as the disk is back at 90% or below: the disk may be full of other
// files, and recordings deleted then free nothing the user asked for. At most
// the older half goes in one pass.
std::expected<void, std::string> emergency_rule(const store::DvrDatabase& database, const RecordingsFolders& folders,
                                                const DiskReader& disk, const fs::path& folder) {
  auto recordings = finished_recordings(database);
  if (!recordings) return std::unexpected(recordings.error());
  // Taken before the list is moved from below. It counts "never" rows too and rounds down: 5
  // recordings allow 2 deletions, a single one allows none.
  const std::size_t most = recordings->size() / 2;
  std::size_t count = 0;
  for (const auto& recording : oldest_first(std::move(*recordings))) {
    if (count >= most) break;
    // Unlike the quota rule there is no one-day grace here: a recording that has just ended can go
    // when its turn comes.
    if (recording.auto_delete_policy == kNever) continue;
    auto reading = disk(folder);
    // Without a reading the loop could not tell when to stop, so the failure ends the pass.
    if (!reading) return std::unexpected(reading.error());
    if (reading->usage_percent <= kEmergencyPercent) break;
    if (remove_media_file(folders, recording, "Emergency delete failed for") == FileRemoval::failed) continue;
    if (!remove_row(database, recording)) continue;
    ++count;
  }
  if (count > 0) base::event_warn("Emergency cleanup deleted " + std::to_string(count) + " recordings");
  return {};
}

// Only files of the recordings folders are measured: a size stored in a row
// the page can read would tell it about any other file.
std::expected<void, std::string> refresh_sizes(const store::DvrDatabase& database, const RecordingsFolders& folders) {
  auto recordings = finished_recordings(database);
  if (!recordings) return std::unexpected(recordings.error());
  for (const auto& recording : *recordings) {
    auto file = folders.open_file(recording.file_path);
    // A file that cannot be opened leaves the stored size as it is. The upper bound keeps the
    // signed cast below exact.
    if (!file || file->size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) continue;
    const auto size = static_cast<std::int64_t>(file->size);
    // An empty `size_bytes` equals no number, so a recording not measured before gets its size
    // here, while an unchanged size costs no write.
    if (recording.size_bytes == size) continue;
    auto stored = update_recording_size(database, recording.id, size);
    if (!stored)
      base::event_warn("Failed to update size for recording " + std::to_string(recording.id) + ": " +
                       stored.error().message);
  }
  return {};
}

}  // namespace

std::expected<DiskInfo, std::string> disk_space_of(const fs::path& folder) {
  if (folder.empty()) return std::unexpected(std::string(kNoDiskInfo));
  std::error_code error;
  // The walk below climbs by `parent_path` and needs the root as its end, which a relative path
  // does not have.
  fs::path probe = folder.is_absolute() ? folder : fs::absolute(folder, error);
  if (error) return std::unexpected(std::string(kNoDiskInfo));
  struct statvfs stats {};
  // The folder may not exist yet: its nearest existing ancestor lies on the
  // volume it will be made on.
  while (::statvfs(probe.c_str(), &stats) != 0) {
    // Only a missing path or a non-folder within it leads upwards. Other errors, such as denied
    // access, fail at once, because an ancestor could lie on a different volume.
    if (errno != ENOENT && errno != ENOTDIR) return std::unexpected(std::string(kNoDiskInfo));
    // The root's parent is the root itself, so climbing on from there would never end.
    if (probe == probe.root_path() || !probe.has_relative_path()) return std::unexpected(std::string(kNoDiskInfo));
    probe = probe.parent_path();
  }
  return disk_info_of(
      {.fragment_size = stats.f_frsize, .blocks = stats.f_blocks, .free = stats.f_bfree, .available = stats.f_bavail});
}

// With 100 blocks, 40 free and 35 available, used is 60 and usable 60 + 35 = 95, which gives
// 63.2%; the 5 reserved blocks count on neither side.
DiskInfo disk_info_of(const VolumeBlocks& volume) {
  // A file system that answers more free or available blocks than it has
  // is held to its size.
  const std::uint64_t used = volume.blocks - std::min(volume.free, volume.blocks);
  const std::uint64_t available = std::min(volume.available, volume.blocks - used);
  DiskInfo info;
  info.total_bytes = volume.blocks * volume.fragment_size;
  info.available_bytes = available * volume.fragment_size;
  info.used_bytes = used * volume.fragment_size;
  const std::uint64_t usable = used + available;
  info.usage_percent = usable == 0 ? 0.0 : static_cast<double>(used) / static_cast<double>(usable) * 100.0;
  return info;
}

std::expected<fs::path, std::string> default_recordings_folder() {
  auto videos = platform::user_folder("VIDEOS", "Videos");
  if (!videos) return std::unexpected(std::string("Failed to get home directory"));
  return *videos / "IPTV-Recordings";
}

// An empty `now`, the default, is replaced by `unix_now`, so `now_` can be called without a check.
CleanupManager::CleanupManager(store::DvrDatabase database, std::shared_ptr<const RecordingsFolderRecord> record,
                               DiskReader disk, Clock now)
    : database_(std::move(database)),
      record_(std::move(record)),
      disk_(std::move(disk)),
      now_(now ? std::move(now) : Clock(unix_now)) {}

std::expected<void, std::string> CleanupManager::run_storage_cleanup() const {
  base::event_info("Running storage cleanup...");
  const auto settings = ZELMO_TRY(recorder_settings(database_, record_.get()));

  fs::path folder = settings.storage_path;
  if (folder.empty()) {
    auto fallback = default_recordings_folder();
    if (!fallback) return std::unexpected(fallback.error());
    folder = std::move(*fallback);
  }

  // This reading decides below whether the quota and emergency rules are entered.
  auto first = disk_(folder);
  if (!first) return std::unexpected(first.error());
  base::event_info("Disk usage: " + one_decimal(first->usage_percent) + "% (" +
                   std::to_string(first->available_bytes / 1'000'000'000) + " GB free of " +
                   std::to_string(first->total_bytes / 1'000'000'000) + " GB)");

  // Read once, so the age cutoff and the quota's one-day grace are measured from the same moment.
  const std::int64_t now = now_();
  const RecordingsFolders folders = RecordingsFolders::of(database_, record_.get());
  // Does not depend on `auto_cleanup_enabled`: a number of days is enough for this rule to delete,
  // and no number turns it off.
  if (settings.keep_recordings_days) {
    auto aged = age_rule(database_, folders, *settings.keep_recordings_days, now);
    if (!aged) return aged;
  }
  if (settings.auto_cleanup_enabled && first->usage_percent > settings.max_disk_usage_percent) {
    auto quota = quota_rule(database_, folders, disk_, folder, *first, settings.max_disk_usage_percent, now);
    if (!quota) return quota;
  }
  if (first->usage_percent > kEmergencyPercent) {
    // The warning is logged even with automatic cleanup off; only the deleting depends on the
    // setting.
    base::event_warn("CRITICAL: Low disk space (" + one_decimal(100.0 - first->usage_percent) + "% free)!");
    if (settings.auto_cleanup_enabled) {
      auto emergency = emergency_rule(database_, folders, disk_, folder);
      if (!emergency) return emergency;
    }
  }
  // Comes last so that recordings deleted above are not measured. The sizes stored here are what
  // the quota rule adds up in a later pass.
  auto refreshed = refresh_sizes(database_, folders);
  if (!refreshed) return refreshed;
  base::event_info("Storage cleanup completed");
  return {};
}

}  // namespace zelmo::dvr
