#pragma once
// One running program per user: the first start listens on a Unix socket in
// the runtime folder; a later start asks it to show its window and exits.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace zelmo::platform {

class SingleInstance {
 public:
  enum class Role { First, Notified };

  // First: this process owns the socket and calls `on_show` (on the main
  // loop) whenever a later start asks. Notified: another instance was asked
  // to show itself; this process should exit.
  static std::expected<std::pair<Role, std::unique_ptr<SingleInstance>>, std::string> acquire(
      const std::filesystem::path& socket_path, std::function<void()> on_show);

  ~SingleInstance();

 private:
  SingleInstance() = default;
  int fd_ = -1;
  unsigned source_ = 0;
  std::filesystem::path path_;
  std::function<void()> on_show_;
};

}  // namespace zelmo::platform
