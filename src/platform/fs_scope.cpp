#include "platform/fs_scope.hpp"

#include <system_error>

#include "platform/folders.hpp"

namespace zelmo::platform {

namespace {

namespace fs = std::filesystem;

// The kernel's own limit on links followed while resolving one path.
constexpr int kMaxLinkHops = 40;

bool inside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    // A trailing separator of the folder shows up as an empty last part.
    if (f->empty() && std::next(f) == folder.end()) return true;
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

std::string forbidden(std::string_view path) { return "forbidden path: " + std::string(path); }

}  // namespace

fs::path resolve_links(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return {};
  // weakly_canonical keeps a dangling link at the end as it is.
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    if (!fs::is_symlink(fs::symlink_status(resolved, ec))) return resolved;
    fs::path target = fs::read_symlink(resolved, ec);
    if (ec) return {};
    resolved = fs::weakly_canonical(resolved.parent_path() / target, ec);
    if (ec) return {};
  }
  return {};
}

void FsScope::add_picked_path(const fs::path& path) {
  fs::path resolved = resolve_links(path);
  if (resolved.empty()) return;
  std::error_code ec;
  bool folder = fs::is_directory(resolved, ec);
  std::lock_guard lock(mutex_);
  picked_.push_back({std::move(resolved), folder});
}

std::expected<fs::path, std::string> FsScope::check(std::string_view text) const {
  fs::path path(text);
  if (text.empty() || text.find('\0') != std::string_view::npos || !path.is_absolute()) return std::unexpected(forbidden(text));
  for (const auto& part : path)
    if (part == "..") return std::unexpected(forbidden(text));
  fs::path resolved = resolve_links(path);
  if (resolved.empty()) return std::unexpected(forbidden(text));

  for (const auto& root : roots_()) {
    fs::path folder = resolve_links(root);
    if (!folder.empty() && inside(resolved, folder)) return path.lexically_normal();
  }
  std::lock_guard lock(mutex_);
  for (const auto& picked : picked_) {
    if (resolved == picked.path || (picked.folder && inside(resolved, picked.path))) return path.lexically_normal();
  }
  return std::unexpected(forbidden(text));
}

FsScope& app_fs_scope() {
  static FsScope scope([] {
    std::vector<fs::path> roots;
    for (auto folder : {app_data_folder(), app_cache_folder(), app_log_folder()})
      if (folder) roots.push_back(*folder);
    return roots;
  });
  return scope;
}

void add_picked_path(const fs::path& path) { app_fs_scope().add_picked_path(path); }

}  // namespace zelmo::platform
