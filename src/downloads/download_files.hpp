#pragma once
// Where downloads are written: only inside the user's download folder, under
// names the desktop cleans, never through a link, never over a file that is
// already there. The page says which name (and sub-folders) it would like;
// the desktop decides the file and answers it. Every file a download was
// given is kept in a record of the desktop's (in the data folder, where the
// page's file scope does not reach), and only such a file may be deleted
// again through the page, in this run or a later one.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "downloads/download_records.hpp"

namespace zelmo::downloads {

// Longest file or folder name a download gets, in bytes: the working files
// and yt-dlp's companions add their suffixes (".temp.ts.part-Frag123.part")
// and a taken name " (999)", all within the usual 255-byte limit of a name.
inline constexpr std::size_t kMaxDownloadNameBytes = 200;

// One name made from page text: control characters (C0, DEL and C1), path
// separators and bytes that are not UTF-8 become "_", every leading dot
// becomes "_" (no hidden file, no "." or ".."), white space at either end
// goes, the length is cut to `max_bytes` on a character boundary; never
// empty ("_").
std::string clean_download_name(std::string_view text, std::size_t max_bytes = kMaxDownloadNameBytes);

// The file name of a download: cleaned, and ending in ".mp4", ".mkv" or
// ".ts" (any letter case, as given); any other name gets ".ts" for an HLS
// link and ".mp4" otherwise added, so a download never becomes a ".desktop"
// entry, a script or a hidden file.
std::string download_file_name(std::string_view text, std::string_view url);

// The record of downloaded files in the data folder; empty when there is no
// data folder.
std::filesystem::path downloaded_files_record();

// The downloads and their files.
class DownloadFiles {
 public:
  // Kept in this run only.
  DownloadFiles() = default;
  // Kept in `record` too (a JSON list of absolute paths, written with mode
  // 0600), which later runs read back; an unreadable record counts as empty.
  explicit DownloadFiles(std::filesystem::path record);

  // The file for `request` inside `folder` (made when missing):
  // `request.save_path` is a path below `folder` (absolute or relative to
  // it); its sub-folders are kept, each cleaned, made without following a
  // link; its name is cleaned (`download_file_name`). A name that is taken
  // (the file, or any companion "<name>.*", exists, or this run handed it
  // out) becomes "<stem> (2)<ext>", " (3)", ... A resume of a download this
  // run placed gets the same file again. Refused: a path outside `folder`, a
  // ".." part, no name, a sub-folder that is a link or no folder.
  std::expected<std::filesystem::path, std::string> place(const std::filesystem::path& folder,
                                                          const DownloadRequest& request);

  // Whether a download was placed at exactly `path`, in this run or in one
  // whose record still lists it.
  bool placed(std::string_view path);

  // `path` taken off the record (a file deleted); this run still knows it
  // placed it.
  void forget(std::string_view path);

 private:
  std::set<std::string>& recorded();
  void save_record();

  std::mutex mutex_;
  std::filesystem::path record_;
  std::optional<std::set<std::string>> recorded_;  // read at the first need
  std::map<std::string, std::filesystem::path> by_id_;
  std::set<std::string> paths_;
};

inline constexpr std::string_view kRefusedDownloadPath = "Refused to save a download outside the download folder: ";

}  // namespace zelmo::downloads
