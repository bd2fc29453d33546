/*
 * Finds the per-user folders from the environment and reads and writes small private files. Each
 * call reads the environment anew, and the folder lookups only build paths without creating them.
 * Folders are created by ensure_private_folder, which write_private_file calls before it writes.
 * user_folder joins the home folder, the user's configuration file and the parser user_dirs_entry,
 * and uses its fallback name when they yield no entry.
 */
#include "platform/folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/try.hpp"
#include "config/app_config.hpp"

namespace zelmo::platform {

namespace {

// XDG says relative values are invalid and must be ignored.
std::expected<std::filesystem::path, std::string> base_folder(const char* variable, const char* home_relative) {
  // An unset, empty or relative variable falls through to HOME: with HOME=/home/u the data base is
  // /home/u/.local/share.
  if (const char* value = std::getenv(variable); value && value[0] == '/') return std::filesystem::path(value);
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return std::filesystem::path(home) / home_relative;
  return std::unexpected(std::string("unknown path"));
}

}  // namespace

std::expected<std::filesystem::path, std::string> app_data_folder() {
  auto base = base_folder("XDG_DATA_HOME", ".local/share");
  if (!base) return base;
  return *base / config::kIdentifier;
}

std::expected<std::filesystem::path, std::string> app_cache_folder() {
  auto base = base_folder("XDG_CACHE_HOME", ".cache");
  if (!base) return base;
  return *base / config::kIdentifier;
}

std::filesystem::path app_runtime_folder() {
  if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value && value[0] == '/')
    return std::filesystem::path(value) / config::kIdentifier;
  // /tmp is shared, so the user id keeps the folders of different users apart. This fallback is
  // also why the function needs no error result.
  return std::filesystem::path("/tmp") / (std::string(config::kIdentifier) + "-" + std::to_string(getuid()));
}

std::expected<std::filesystem::path, std::string> app_log_folder() {
  auto data = app_data_folder();
  if (!data) return data;
  return *data / "logs";
}

std::expected<std::filesystem::path, std::string> app_config_folder() {
  auto base = base_folder("XDG_CONFIG_HOME", ".config");
  if (!base) return base;
  return *base / config::kIdentifier;
}

std::expected<std::filesystem::path, std::string> user_config_folder() {
  return base_folder("XDG_CONFIG_HOME", ".config");
}

std::expected<std::filesystem::path, std::string> home_folder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home);
  return std::unexpected(std::string("unknown path"));
}

std::filesystem::path temp_folder() {
  if (const char* value = std::getenv("TMPDIR"); value && value[0] == '/') return std::filesystem::path(value);
  return "/tmp";
}

// Goes through the text line by line; a later valid entry for the same key replaces an earlier
// one, while a malformed one leaves it in place. With home /home/u, the line
// XDG_VIDEOS_DIR="$HOME/Films" gives /home/u/Films.
std::optional<std::filesystem::path> user_dirs_entry(std::string_view text, std::string_view key,
                                                     const std::filesystem::path& home) {
  std::string name = "XDG_" + std::string(key) + "_DIR=";
  std::optional<std::filesystem::path> found;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Advanced before the line is examined, so that each "continue" below moves on to the next
    // line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with(name)) continue;
    line.remove_prefix(name.size());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    // The length test matters for a lone quote, which is both the first and the last character.
    if (line.size() < 2 || line.front() != '"' || line.back() != '"') continue;
    line = line.substr(1, line.size() - 2);
    if (line == "$HOME") {
      found = home;
    } else if (line.starts_with("$HOME/")) {
      line.remove_prefix(6);
      // Joining an empty rest would add a trailing slash, so "$HOME/" gives the home folder as it
      // is.
      found = line.empty() ? home : home / line;
    } else if (line.starts_with('/')) {
      found = std::filesystem::path(line);
    }
  }
  return found;
}

std::expected<std::filesystem::path, std::string> user_folder(std::string_view key, std::string_view fallback) {
  auto home = home_folder();
  if (!home) return home;
  auto config = base_folder("XDG_CONFIG_HOME", ".config");
  if (config) {
    // A file that cannot be opened leaves the text empty, which finds no entry and leads to the
    // fallback.
    std::ifstream file(*config / "user-dirs.dirs");
    std::ostringstream text;
    text << file.rdbuf();
    if (auto entry = user_dirs_entry(text.str(), key, *home)) return *entry;
  }
  return *home / fallback;
}

std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    // Walks from the root down, so "/a/b" tries "/", "/a" and "/a/b". Parts that exist keep their
    // mode.
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected("cannot create " + partial.string() + ": " + std::strerror(errno));
  }
  struct stat info {};
  // EEXIST is also what mkdir reports for a plain file, so the end result is checked here; a link
  // to a folder passes.
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return std::unexpected(folder.string() + " is not a folder");
  return {};
}

std::expected<void, std::string> write_private_file(const std::filesystem::path& file, const void* bytes,
                                                   std::size_t size, std::string_view what) {
  ZELMO_TRY(ensure_private_folder(file.parent_path()));
  // Made in the same folder because rename replaces a file atomically only within one file system.
  // mkstemp fills in the X's in place, so this string then holds the real name.
  std::string temp = file.string() + ".XXXXXX";
  int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) return std::unexpected("cannot write the " + std::string(what) + ": " + std::strerror(errno));
  // A short write counts as a failure, and the sync comes before the rename so that the new name
  // never stands for data not yet on disk.
  bool written = ::write(fd, bytes, size) == static_cast<ssize_t>(size) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), file.c_str()) != 0) {
    // Copied before unlink, which may change errno.
    std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    return std::unexpected("cannot write the " + std::string(what) + ": " + reason);
  }
  return {};
}

std::expected<std::optional<std::string>, std::string> read_private_file(const std::filesystem::path& file,
                                                                         std::size_t max_bytes) {
  // A link as the last part fails with ELOOP and is reported as an error, not as a missing file;
  // links among the parent folders are still followed.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(std::string(std::strerror(errno)));
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string reason = std::strerror(errno);
      ::close(fd);
      return std::unexpected(reason);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Tested after the append, so the text can exceed the limit by up to one buffer: with a limit
    // of 10000, two full reads give 16384 bytes. A caller tells an oversized file by a result
    // longer than its limit.
    if (text.size() > max_bytes) break;
  }
  ::close(fd);
  return text;
}

}  // namespace zelmo::platform
