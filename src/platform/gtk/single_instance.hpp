#pragma once
// One running program per user and per data folder. The first window listens
// on a Unix socket in the runtime folder; a later start asks it to show its
// window and exits. Whatever runs on a data folder (the window, or the test
// bridge, which has no window to show) holds that folder's lock: a second
// program on the same folder is refused.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace zelmo::platform {

// A lock on the data folder, held until destroyed. The kernel drops it with
// the process, so a crashed run leaves nothing stale behind.
class DataFolderLock {
 public:
  // Fails with "another zelmo is running on this data folder: <folder>" while
  // another process holds it.
  static std::expected<std::unique_ptr<DataFolderLock>, std::string> acquire(const std::filesystem::path& data_folder);

  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_;
};

class SingleInstance {
 public:
  enum class Role { First, Notified };

  // First: this process owns the socket and the data folder's lock, and calls
  // `on_show` (on the main loop) whenever a later start asks. Notified:
  // another instance was asked to show itself; this process should exit.
  // Fails when no window answered but the data folder is held all the same.
  static std::expected<std::pair<Role, std::unique_ptr<SingleInstance>>, std::string> acquire(
      const std::filesystem::path& socket_path, const std::filesystem::path& data_folder,
      std::function<void()> on_show);

  ~SingleInstance();

 private:
  SingleInstance() = default;
  std::unique_ptr<DataFolderLock> data_lock_;
  int fd_ = -1;
  unsigned source_ = 0;
  std::filesystem::path path_;
  std::function<void()> on_show_;
};

}  // namespace zelmo::platform
