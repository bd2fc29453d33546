#include "downloads/download_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/ascii_text.hpp"
#include "base/json_limits.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "downloads/download_stream.hpp"
#include "platform/folders.hpp"
#include "platform/fs_scope.hpp"

namespace zelmo::downloads {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxNumberedName = 999;

// Room for hundreds of thousands of downloads: a larger file is not this
// program's.
constexpr std::size_t kMaxRecordBytes = 64 << 20;

std::string error_text(int error) { return std::system_category().message(error); }

// C1 controls are U+0080..U+009F, in UTF-8 0xC2 0x80..0x9F.
bool is_c1_control(const unsigned char* p, std::size_t n) { return n == 2 && p[0] == 0xC2 && p[1] <= 0x9F; }

// `text` cut to at most `max_bytes` without splitting a character (the text
// is well-formed UTF-8 here).
std::string_view cut_to(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The media extension `name` ends with (".mp4", ".mkv", ".ts" in any letter
// case) when something comes before it, else empty.
std::string_view media_extension(std::string_view name) {
  for (std::string_view extension : {".mp4", ".mkv", ".ts"}) {
    if (name.size() <= extension.size()) continue;
    std::string_view tail = name.substr(name.size() - extension.size());
    if (base::equals_nocase(tail, extension)) return tail;
  }
  return {};
}

// Whether `name`, or a companion of it ("<name>.temp.ts", "<name>.part",
// yt-dlp's fragments, subtitles), is an entry of the folder `folder_fd`.
std::expected<bool, int> name_in_use(int folder_fd, std::string_view name) {
  int fd = ::dup(folder_fd);
  if (fd < 0) return std::unexpected(errno);
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    int error = errno;
    ::close(fd);
    return std::unexpected(error);
  }
  ::rewinddir(dir);
  bool found = false;
  while (!found) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    std::string_view entry_name(entry->d_name);
    found = entry_name == name || (entry_name.size() > name.size() && entry_name.starts_with(name) &&
                                   entry_name[name.size()] == '.');
  }
  const int error = errno;
  ::closedir(dir);
  if (!found && error != 0) return std::unexpected(error);
  return found;
}

// The sub-folder `name` of `parent_fd`, made when missing; a link or any
// other kind of entry there is refused.
std::expected<platform::UniqueFd, int> sub_folder(int parent_fd, const std::string& name) {
  if (::mkdirat(parent_fd, name.c_str(), 0755) != 0 && errno != EEXIST) return std::unexpected(errno);
  int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  return platform::UniqueFd(fd);
}

// The parts of `save_path` below `folder`: none empty, "." left out; no
// answer for a path outside `folder` or with a ".." part.
std::optional<std::vector<std::string>> parts_below(const fs::path& folder, std::string_view save_path) {
  if (save_path.empty() || save_path.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path path(save_path);
  auto part = path.begin();
  if (path.is_absolute()) {
    for (const fs::path& own : folder.lexically_normal()) {
      if (own.empty()) continue;  // a trailing separator
      if (part == path.end() || *part != own) return std::nullopt;
      ++part;
    }
  } else if (path.has_root_path()) {
    return std::nullopt;
  }
  std::vector<std::string> parts;
  for (; part != path.end(); ++part) {
    if (part->empty() || *part == ".") continue;
    if (*part == "..") return std::nullopt;
    parts.push_back(part->string());
  }
  // "Film/" names a folder, not a file.
  if (parts.empty() || save_path.ends_with('/')) return std::nullopt;
  return parts;
}

}  // namespace

std::string clean_download_name(std::string_view text, std::size_t max_bytes) {
  // Blanks (tabs and line ends among them) at the ends go before control
  // characters are replaced.
  text = base::trim_unicode_space(text);
  std::string cleaned;
  cleaned.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = base::utf8_sequence_length(p + i, text.size() - i);
    if (n == 0) {
      cleaned += '_';
      ++i;
      continue;
    }
    const unsigned char c = p[i];
    const bool unsafe = (n == 1 && (c < 0x20 || c == 0x7F || c == '/' || c == '\\')) || is_c1_control(p + i, n);
    if (unsafe)
      cleaned += '_';
    else
      cleaned.append(text.substr(i, n));
    i += n;
  }
  std::string name = std::move(cleaned);
  for (char& c : name) {
    if (c != '.') break;
    c = '_';
  }
  name = std::string(base::trim_unicode_space(cut_to(name, max_bytes)));
  return name.empty() ? std::string("_") : name;
}

std::string download_file_name(std::string_view text, std::string_view url) {
  // Cut after the extension is known, so that a long name keeps it.
  const std::string name = clean_download_name(text, text.size() + 1);
  const std::string_view extension = media_extension(name);
  const std::string suffix(extension.empty() ? (is_hls_link(url) ? ".ts" : ".mp4") : extension);
  const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
  return std::string(base::trim_unicode_space(cut_to(stem, kMaxDownloadNameBytes - suffix.size()))) + suffix;
}

fs::path downloaded_files_record() {
  auto folder = platform::app_data_folder();
  if (!folder) return {};
  return *folder / platform::kDownloadedFilesFileName;
}

DownloadFiles::DownloadFiles(fs::path record) : record_(std::move(record)) {}

std::set<std::string>& DownloadFiles::recorded() {
  if (recorded_) return *recorded_;
  recorded_.emplace();
  if (record_.empty()) return *recorded_;
  auto text = platform::read_private_file(record_, kMaxRecordBytes);
  std::string problem = text ? "" : text.error();
  if (text && *text) {
    auto parsed = base::parse_json(**text, {.max_bytes = kMaxRecordBytes});
    if (parsed && parsed->is_array()) {
      for (const auto& path : *parsed)
        if (path.is_string()) recorded_->insert(path.get<std::string>());
    } else {
      problem = parsed ? "not a list of files" : parsed.error().reason;
    }
  }
  if (!problem.empty())
    base::log_warn("[Downloader] the record of downloaded files cannot be read (" + problem +
                   "): files of earlier downloads cannot be deleted from here");
  return *recorded_;
}

void DownloadFiles::save_record() {
  if (record_.empty()) return;
  const std::string text = nlohmann::json(*recorded_).dump(1) + "\n";
  // A failed save costs only the delete of this file in a later run.
  if (auto saved = platform::write_private_file(record_, text.data(), text.size(), "record of downloaded files"); !saved)
    base::log_warn("[Downloader] " + saved.error());
}

std::expected<fs::path, std::string> DownloadFiles::place(const fs::path& folder, const DownloadRequest& request) {
  std::lock_guard lock(mutex_);
  if (request.resume.value_or(false)) {
    if (auto found = by_id_.find(request.id); found != by_id_.end()) return found->second;
  }
  auto parts = parts_below(folder, request.save_path);
  if (!parts) return std::unexpected(std::string(kRefusedDownloadPath) + request.save_path);

  // The download folder itself is the user's: it may be a link, and is made
  // when missing. Below it nothing is followed.
  std::error_code ec;
  fs::create_directories(folder, ec);
  int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return std::unexpected("Download folder unavailable: " + folder.string() + ": " + error_text(errno));
  platform::UniqueFd at(opened);
  fs::path target = folder;
  for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
    const std::string name = clean_download_name((*parts)[i]);
    auto next = sub_folder(at.get(), name);
    target /= name;
    if (!next) return std::unexpected("Refused to save a download in " + target.string() + ": " + error_text(next.error()));
    at = std::move(*next);
  }

  const std::string wanted = download_file_name(parts->back(), request.url);
  const std::string_view extension = media_extension(wanted);
  const std::string stem = wanted.substr(0, wanted.size() - extension.size());
  for (int number = 1; number <= kMaxNumberedName; ++number) {
    const std::string name =
        number == 1 ? wanted : stem + " (" + std::to_string(number) + ")" + std::string(extension);
    const fs::path file = target / name;
    if (paths_.contains(file.string())) continue;
    auto in_use = name_in_use(at.get(), name);
    if (!in_use) return std::unexpected("Download folder unreadable: " + target.string() + ": " + error_text(in_use.error()));
    if (*in_use) continue;
    by_id_.insert_or_assign(request.id, file);
    paths_.insert(file.string());
    // Recorded before anything is written, so that a download cut short by
    // the end of the program leaves files that can still be deleted.
    if (recorded().insert(file.string()).second) save_record();
    return file;
  }
  return std::unexpected("No free name for the download " + wanted + " in " + target.string());
}

bool DownloadFiles::placed(std::string_view path) {
  std::lock_guard lock(mutex_);
  const std::string key(path);
  return paths_.contains(key) || recorded().contains(key);
}

void DownloadFiles::forget(std::string_view path) {
  std::lock_guard lock(mutex_);
  if (recorded().erase(std::string(path)) > 0) save_record();
}

}  // namespace zelmo::downloads
