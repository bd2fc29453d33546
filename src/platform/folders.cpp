#include "platform/folders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config/app_config.hpp"

namespace zelmo::platform {

namespace {

// XDG says relative values are invalid and must be ignored.
std::expected<std::filesystem::path, std::string> base_folder(const char* variable, const char* home_relative) {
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
  return std::filesystem::path("/tmp") / (std::string(config::kIdentifier) + "-" + std::to_string(getuid()));
}

std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected("cannot create " + partial.string() + ": " + std::strerror(errno));
  }
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return std::unexpected(folder.string() + " is not a folder");
  return {};
}

}  // namespace zelmo::platform
