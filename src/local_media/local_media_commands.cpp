/*
 * Connects three page commands to the library's path check, folder scan and folder list. Each
 * handler runs as a blocking call and takes its LibraryFolders from the managed state; the first
 * two pass that state's scope along with the page's path, and the third changes the list itself.
 */
#include "local_media/local_media_commands.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/log.hpp"
#include "local_media/folder_scan.hpp"
#include "local_media/library_folders.hpp"

namespace zelmo::local_media {

namespace {

using Folders = std::shared_ptr<LibraryFolders>;

std::expected<commands::AnswerJson, std::string> scan_local_folder(std::string folder,
                                                                   std::optional<std::uint64_t> min_size_mb,
                                                                   Folders folders) {
  auto scan = scan_library_path(folders->scope(), folder, size_floor(min_size_mb));
  if (!scan) return std::unexpected(std::move(scan.error()));
  // Names that are not UTF-8 do not fail the scan: the page gets the other files as a normal
  // answer, and only the log tells how many were left out.
  if (scan->non_utf8_names > 0)
    base::log_warn("[LocalScan] skipped " + std::to_string(scan->non_utf8_names) + " files with non-UTF-8 names");
  // Starting from an explicit array makes a folder without matching files answer an empty list and
  // not null.
  commands::AnswerJson files = commands::AnswerJson::array();
  for (const auto& file : scan->files) files.push_back(to_json(file));
  return files;
}

}  // namespace

void register_local_media_commands(commands::CommandTable& table) {
  using commands::Arg;
  using commands::CommandKind;
  using commands::StateArg;

  // A slow or disconnected drive holds up only its own call.
  table.add(
      "check_path_exists", CommandKind::Blocking,
      [](std::string path, Folders folders) { return library_path_exists(folders->scope(), path); },
      Arg<std::string>{"path"}, StateArg<LibraryFolders>{});
  table.add("scan_local_folder", CommandKind::Blocking, scan_local_folder, Arg<std::string>{"folder"},
            Arg<std::optional<std::uint64_t>>{"minSizeMb"}, StateArg<LibraryFolders>{});
  table.add(
      "forget_library_folder", CommandKind::Blocking,
      [](std::string folder, Folders folders) { return folders->forget(folder); }, Arg<std::string>{"folder"},
      StateArg<LibraryFolders>{});
}

}  // namespace zelmo::local_media
