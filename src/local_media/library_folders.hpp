#pragma once
// The folders of the user's video library: the right to list, read and play
// what lies in them, given only by the user in the desktop's own folder
// chooser (`pick_library_folder`) and kept from run to run. The list is the
// desktop's file `library_folders.list` in the data folder (mode 0600,
// replaced whole through a temporary file and a rename), a name the store
// plugin does not take and the file scope keeps from the page, so the page
// can never name a folder into it. At every start each listed folder joins
// the file scope for reading only; forgetting one ends that at once.

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs_scope.hpp"

namespace zelmo::local_media {

class LibraryFolders {
 public:
  // The list kept in `file`, every folder on it admitted to `scope`. A list
  // that cannot be read is moved aside (to `<file>.unreadable`, which the
  // scope keeps from the page too) and said so in the log, and the library
  // starts without folders: nothing of it is written over.
  LibraryFolders(std::filesystem::path file, platform::FsScope& scope);

  // Adds a folder the user picked: an absolute path of a folder that is
  // there now (links followed). Saved before it is admitted, so that the
  // right given is the right kept; the same folder twice is listed once.
  // Answers the path as listed (without "." parts or a trailing "/"), the
  // one `forget` takes. Fails with "not a folder: <path>" or the save's
  // reason.
  std::expected<std::string, std::string> add(std::string_view folder);

  // Removes the folder listed under this path; false when none was.
  std::expected<bool, std::string> forget(std::string_view folder);

  std::vector<std::string> folders() const;
  const platform::FsScope& scope() const { return scope_; }

 private:
  std::expected<void, std::string> save(const std::vector<std::string>& folders) const;

  std::filesystem::path file_;
  platform::FsScope& scope_;
  mutable std::mutex mutex_;
  std::vector<std::string> folders_;
};

}  // namespace zelmo::local_media
