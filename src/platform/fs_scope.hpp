#pragma once
// Where the page may reach through the file-system plugin: the application's
// own folders (data, cache, logs) and the paths the user picked in a dialog.
// A path is judged after its links are resolved, so a link inside the scope
// cannot lead out of it.

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zelmo::platform {

class FsScope {
 public:
  // The folders that are always in scope, asked at every check (they follow
  // the XDG variables, which tests point elsewhere).
  using Roots = std::function<std::vector<std::filesystem::path>()>;

  explicit FsScope(Roots roots) : roots_(std::move(roots)) {}

  // A picked folder admits everything below it; a picked file only itself.
  void add_picked_path(const std::filesystem::path& path);

  // The path to operate on (as given, tidied), or "forbidden path: <path>".
  // Relative paths and ".." parts are refused outright: with links resolved,
  // ".." could name another place than the one the operation then touches.
  std::expected<std::filesystem::path, std::string> check(std::string_view path) const;

 private:
  struct Picked {
    std::filesystem::path path;
    bool folder = false;
  };

  Roots roots_;
  mutable std::mutex mutex_;
  std::vector<Picked> picked_;
};

// The process-wide scope over the application's folders.
FsScope& app_fs_scope();

// Called by the dialog plugin for every path the user chose.
void add_picked_path(const std::filesystem::path& path);

// `path` with every link resolved, also a link at the end whose target does
// not exist yet (a write would create that target).
std::filesystem::path resolve_links(const std::filesystem::path& path);

}  // namespace zelmo::platform
