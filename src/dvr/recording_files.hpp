#pragma once
// The file name of a new recording: "<start>_<name>_<title>.ts" in the
// recordings folder, made unique against the recordings table and the disk;
// and the recordings folders, the only place whose files a recording's row
// may lead the recorder's commands to.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dvr/dvr_records.hpp"
#include "platform/fs_scope.hpp"
#include "store/dvr_database.hpp"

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

// The folders whose files the recorder's commands touch for a row: the one
// the DVR settings name (`storage_path`) and the default one, where
// recordings went while no folder was set. The library's rows can be
// written by the page, so a path a row names is only followed when it lies
// in one of them, and then with no link followed below the folder (see
// platform::ConfinedFolder); a row naming anything else leads nowhere.
class RecordingsFolders {
 public:
  explicit RecordingsFolders(std::vector<std::filesystem::path> folders);

  // The settings' folder and `default_folder`. A settings read that fails
  // leaves the default alone.
  static RecordingsFolders of(const store::DvrDatabase& database,
                              const std::expected<std::filesystem::path, std::string>& default_folder);
  // The same with the user's default recordings folder.
  static RecordingsFolders of(const store::DvrDatabase& database);

  // The folder `path` lies in.
  const platform::ConfinedFolder* holding(std::string_view path) const;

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
