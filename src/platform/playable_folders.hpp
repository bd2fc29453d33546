#pragma once
// Folders of the program's own whose regular files the player may open by
// path: the recordings folders, which the DVR names (the player does not
// know where the DVR keeps its files, and does not include it). Managed as
// the application's state; the folders are asked at every check, since the
// user may move the recordings folder while the program runs.

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs_scope.hpp"

namespace zelmo::platform {

class PlayableFolders {
 public:
  using Source = std::function<std::vector<std::filesystem::path>()>;

  PlayableFolders() = default;
  explicit PlayableFolders(Source source) : source_(std::move(source)) {}

  void set_source(Source source) {
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
  }

  std::vector<std::filesystem::path> folders() const {
    Source source;
    {
      std::lock_guard lock(mutex_);
      source = source_;
    }
    return source ? source() : std::vector<std::filesystem::path>{};
  }

  // Whether `path` names a regular file below one of the folders, reached
  // with no link followed below the folder (see ConfinedFolder): a row the
  // page wrote, or a link placed in the folder, leads nowhere else.
  bool holds_regular_file(std::string_view path) const {
    for (auto& folder : folders()) {
      const ConfinedFolder confined(std::move(folder));
      if (!confined.below(path)) continue;
      auto opened = confined.open(path, O_PATH);
      struct stat info {};
      if (opened && ::fstat(opened->get(), &info) == 0 && S_ISREG(info.st_mode)) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  Source source_;
};

}  // namespace zelmo::platform
