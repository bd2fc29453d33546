#pragma once
// The file name of a new recording: "<start>_<name>_<title>.ts" in the
// recordings folder, made unique against the recordings table and the disk;
// and the recordings folders, the only place whose files a recording's row
// may lead the recorder's commands to.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dvr/dvr_records.hpp"
#include "platform/fs_scope.hpp"
#include "store/dvr_database.hpp"

namespace zelmo::store {
class StoreRegistry;
}

namespace zelmo::dvr {

// The start as "%Y-%m-%dT%H-%M-%S" in UTC, or "unknown" beyond the calendar.
std::string recording_time_stamp(std::int64_t unix_seconds);

// The first `max_chars` characters of `text` with the characters a file
// name cannot hold (`"*/:<>?\|`) and control characters as "_". A byte that
// is not well-formed UTF-8 counts as one character and becomes "_" too.
std::string recording_name_part(std::string_view text, std::size_t max_chars);

struct RecordingFileName {
  std::string file_name;
  std::filesystem::path full_path;
};

// The first free of "<stem>.ts", "<stem>_1.ts", ...: free when the table
// does not list the path (a failing query counts as free) and nothing is on
// disk there. The stem is cut on a character boundary so that any name stays
// within 200 bytes (file systems allow 255); ASCII names never reach it.
RecordingFileName recording_file_name(const store::DvrDatabase& database, const std::filesystem::path& folder,
                                      const DvrSchedule& schedule, std::string_view display_name);

// ".thumbnails/<id>.jpg": where a recording's thumbnail lies in its folder.
std::filesystem::path thumbnail_name(std::int64_t recording_id);

// A regular file of a recordings folder, open for reading.
struct RecordingFile {
  platform::UniqueFd fd;
  std::filesystem::path path;  // as checked: the path to hand a program
  std::uint64_t size = 0;
};

enum class FileRemoval {
  removed,
  absent,  // nothing there
  kept,    // not the recording's own file: outside the folders, a link, not a regular file
  failed,  // the system refused; `error` says why
};

// The settings-file key where the desktop records the recordings folder it
// set (a desktop-only setting, see store::kDesktopOnlySettings).
inline constexpr std::string_view kRecordingsFolderSetting = "recordingsFolder";

// The recordings folder as the desktop set it. The library's `storage_path`
// row can be written by the page, so the recorder follows it only when it
// equals this record (written by the desktop's folder chooser, or adopted
// once from the library, see adopt_recordings_folder); any other value means
// the default folder.
class RecordingsFolderRecord {
 public:
  // Answers the record; none while the desktop has set none.
  using Read = std::function<std::optional<std::string>()>;
  explicit RecordingsFolderRecord(Read read = {});
  // The record in the settings file of `stores` (none without stores).
  static std::shared_ptr<const RecordingsFolderRecord> in(std::shared_ptr<store::StoreRegistry> stores);

  // `storage_path` when it is the folder the desktop set, else "" (the
  // default folder). A refused path is logged, once while it stays the same.
  std::string honoured(const std::string& storage_path) const;

 private:
  Read read_;
  mutable std::mutex mutex_;
  mutable std::string last_refused_;
};

// The DVR settings as the recorder uses them: `storage_path` as `record`
// honours it (never, without a record).
store::DbResult<DvrSettings> recorder_settings(const store::DvrDatabase& database, const RecordingsFolderRecord* record);

// At start: when the settings file holds no record yet, records the
// library's `storage_path` as it stands (empty for the default folder), so a
// folder set before the record existed stays in use. Once there is a record,
// nothing the library says changes it.
void adopt_recordings_folder(const store::DvrDatabase& database, store::StoreRegistry& stores);

// Keeps `folder` as the record, at the top level of the settings file: the
// page's own `settings` stay as the page wrote them (a fresh install keeps
// none until the page writes its first), and no page write may change it.
std::expected<void, std::string> record_recordings_folder(store::StoreRegistry& stores, const std::string& folder);

// The folders whose files the recorder's commands touch for a row: the one
// the DVR settings name (`storage_path`, when the desktop set it) and the
// default one, where recordings went while no folder was set. The library's rows can be
// written by the page, so a path a row names is only followed when it lies
// in one of them, and then with no link followed below the folder (see
// platform::ConfinedFolder); a row naming anything else leads nowhere.
class RecordingsFolders {
 public:
  explicit RecordingsFolders(std::vector<std::filesystem::path> folders);

  // The settings' folder (as `record` honours it) and `default_folder`. A
  // settings read that fails leaves the default alone.
  static RecordingsFolders of(const store::DvrDatabase& database,
                              const std::expected<std::filesystem::path, std::string>& default_folder,
                              const RecordingsFolderRecord* record);
  // The same with the user's default recordings folder.
  static RecordingsFolders of(const store::DvrDatabase& database, const RecordingsFolderRecord* record);

  // The folder `path` lies in.
  const platform::ConfinedFolder* holding(std::string_view path) const;
  // The folders, as given.
  std::vector<std::filesystem::path> paths() const;

  // The regular file `path` names, opened without waiting (a FIFO is not
  // read); none for a missing file and for anything the folders do not hold.
  std::optional<RecordingFile> open_file(std::string_view path) const;

  // The thumbnail of recording `recording_id` when `path` names it: the
  // regular file "<folder>/.thumbnails/<id>.jpg" of one of the folders.
  std::optional<RecordingFile> open_thumbnail(std::string_view path, std::int64_t recording_id) const;

  // Removes the recording's media file: a regular file with a video
  // container's extension in one of the folders. A link is removed never,
  // and never followed.
  FileRemoval remove_media_file(std::string_view path, std::string* error = nullptr) const;
  // Removes the thumbnail of `recording_id` that `path` names (as above).
  FileRemoval remove_thumbnail(std::string_view path, std::int64_t recording_id, std::string* error = nullptr) const;

 private:
  bool is_thumbnail(std::string_view path, std::int64_t recording_id) const;
  FileRemoval remove_regular_file(std::string_view path, std::string* error) const;

  std::vector<platform::ConfinedFolder> folders_;
};

}  // namespace zelmo::dvr
