/*
 * Keeps three things in step: the list file, the list in memory and the folders admitted to the
 * file scope. The constructor loads the file and admits what it names. After that, `add` and
 * `forget` change a copy, save it, and only then replace the list and update the scope, under one
 * lock, so a failed save leaves memory and scope as they were. Paths are compared in a single
 * normal form, so two spellings of a folder count as one.
 */
#include "local_media/library_folders.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/json_limits.hpp"
#include "base/log.hpp"
#include "platform/folders.hpp"

namespace zelmo::local_media {

namespace {

namespace fs = std::filesystem;

// Far above any list a user makes: a larger file is not this program's.
constexpr std::size_t kMaxListBytes = 1 << 20;

// The folder's one spelling on the list: absolute, without "." or ".."
// parts or a trailing separator; none for any other text.
std::optional<std::string> listed_form(std::string_view text) {
  // A NUL is refused because system calls would read the path only up to it and reach another
  // folder than the one listed.
  if (text.empty() || text.front() != '/' || text.find('\0') != std::string_view::npos) return std::nullopt;
  // Refused, not resolved: normalizing works on the text alone and would turn "/a/link/.." into
  // "/a", which is wrong when "link" leads elsewhere.
  for (const auto& part : fs::path(text))
    if (part == "..") return std::nullopt;
  // "/media/./films//" becomes "/media/films/" and then loses its last slash; "/" alone keeps its
  // own.
  std::string normal = fs::path(text).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// The folders of the list's text: a JSON array of listed forms.
std::expected<std::vector<std::string>, std::string> parse_list(std::string_view text) {
  auto parsed = base::parse_json(text, {.max_bytes = kMaxListBytes});
  if (!parsed) return std::unexpected(parsed.error().reason);
  if (!parsed->is_array()) return std::unexpected(std::string("not a list of folders"));
  std::vector<std::string> folders;
  for (const auto& item : *parsed) {
    auto folder = item.is_string() ? listed_form(item.get_ref<const std::string&>()) : std::nullopt;
    // One bad entry fails the whole list, so it is never admitted in part. Repeated folders are no
    // error and collapse into the first.
    if (!folder) return std::unexpected("not a folder path: " + item.dump());
    if (std::ranges::find(folders, *folder) == folders.end()) folders.push_back(std::move(*folder));
  }
  return folders;
}

}  // namespace

LibraryFolders::LibraryFolders(fs::path file, platform::FsScope& scope) : file_(std::move(file)), scope_(scope) {
  // A read that succeeds without any text counts as an empty list, so nothing is moved aside; only
  // a failed read or parse leads to the rename.
  auto text = platform::read_private_file(file_, kMaxListBytes);
  auto folders = text ? (*text ? parse_list(**text) : std::vector<std::string>{})
                      : std::expected<std::vector<std::string>, std::string>(std::unexpected(text.error()));
  if (!folders) {
    fs::path aside = file_;
    aside += ".unreadable";
    std::error_code ec;
    fs::rename(file_, aside, ec);
    base::log_warn("[LocalMedia] the list of library folders cannot be read (" + folders.error() + "); " +
                   (ec ? "it stays as it is" : "it is kept as " + aside.filename().string()) +
                   ", and the library starts without folders until they are picked again");
    return;
  }
  folders_ = std::move(*folders);
  // Folders are admitted without a check that they exist, so one on a disk that is not attached
  // stays listed.
  for (const auto& folder : folders_) scope_.add_library_folder(folder);
}

std::expected<std::string, std::string> LibraryFolders::add(std::string_view text) {
  auto folder = listed_form(text);
  std::error_code ec;
  if (!folder || !fs::is_directory(*folder, ec)) return std::unexpected("not a folder: " + std::string(text));
  std::lock_guard lock(mutex_);
  // Already listed means already saved and admitted, so this succeeds without writing the file.
  if (std::ranges::find(folders_, *folder) != folders_.end()) return *folder;
  auto next = folders_;
  next.push_back(*folder);
  if (auto saved = save(next); !saved) return std::unexpected(saved.error());
  folders_ = std::move(next);
  scope_.add_library_folder(*folder);
  return *folder;
}

std::expected<bool, std::string> LibraryFolders::forget(std::string_view text) {
  // Unlike `add`, this does not ask whether the folder exists, so one that has since been deleted
  // can still be forgotten.
  auto folder = listed_form(text);
  if (!folder) return false;
  std::lock_guard lock(mutex_);
  auto next = folders_;
  if (std::erase(next, *folder) == 0) return false;
  if (auto saved = save(next); !saved) return std::unexpected(saved.error());
  folders_ = std::move(next);
  // Comes after the save: if that fails, the folder stays both listed and admitted, as the file
  // says.
  scope_.remove_library_folder(*folder);
  return true;
}

std::vector<std::string> LibraryFolders::folders() const {
  std::lock_guard lock(mutex_);
  return folders_;
}

// Takes the list as an argument because `folders_` still holds the old one at this point. Both
// callers hold the mutex, which keeps two saves from overlapping.
std::expected<void, std::string> LibraryFolders::save(const std::vector<std::string>& folders) const {
  const std::string text = nlohmann::json(folders).dump(2) + "\n";
  return platform::write_private_file(file_, text.data(), text.size(), "list of library folders");
}

}  // namespace zelmo::local_media
