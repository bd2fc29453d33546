#include "platform/program_search.hpp"

#include <unistd.h>

#include <cstdlib>

namespace zelmo::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultSearchPath = "/bin:/usr/bin";

bool is_executable_file(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
}

std::string_view current_search_path() {
  const char* search = std::getenv("PATH");
  return search ? std::string_view(search) : kDefaultSearchPath;
}

}  // namespace

std::optional<fs::path> find_in_search_path(std::string_view name, std::string_view search_path) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  while (true) {
    auto colon = search_path.find(':');
    std::string_view folder = search_path.substr(0, colon);
    fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    search_path.remove_prefix(colon + 1);
  }
}

std::optional<fs::path> find_in_search_path(std::string_view name) {
  return find_in_search_path(name, current_search_path());
}

std::optional<fs::path> executable_folder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return std::nullopt;
  return self.parent_path();
}

std::optional<fs::path> find_ytdlp_binary(const std::optional<fs::path>& beside, std::string_view search_path) {
  if (beside)
    for (const char* name : {"yt-dlp-x86_64-unknown-linux-gnu", "yt-dlp"})
      if (fs::path file = *beside / name; is_executable_file(file)) return file;
  for (const char* name : {"yt-dlp", "youtube-dl"})
    if (auto found = find_in_search_path(name, search_path)) return found;
  return std::nullopt;
}

std::optional<fs::path> find_ytdlp_binary() { return find_ytdlp_binary(executable_folder(), current_search_path()); }

}  // namespace zelmo::platform
