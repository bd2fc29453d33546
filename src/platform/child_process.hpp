#pragma once
// Child processes of the desktop side (the external player today; the
// recorder, downloads and helpers extend this). A child is started from an
// argument vector, never through a shell, in a process group of its own, with
// stdin on /dev/null and only the descriptors it is given. It is held by a
// pidfd: a signal goes to it only while it has not been reaped, so a pid that
// the system has handed to another process is never signalled. One watch
// thread per child hands its output lines on and reaps it.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zelmo::platform {

struct ChildExit {
  std::optional<int> code;    // when it exited
  std::optional<int> signal;  // when a signal ended it
};

std::string describe_exit(const ChildExit& exit);

struct ChildSpec {
  std::string program;             // looked up in PATH when it holds no "/"
  std::vector<std::string> args;   // after the program name
  // "NAME=value" entries; none: ours.
  std::optional<std::vector<std::string>> environment;
  // Each line of stdout or stderr, without its line feed, as raw bytes. Both
  // handlers run on the child's watch thread.
  std::function<void(std::string_view line)> on_output;
  // Once, after the child was reaped and its output was read to the end.
  std::function<void(const ChildExit&)> on_exit;
};

class ChildProcess {
 public:
  // Fails with "Failed to spawn <program>: <reason>".
  static std::expected<std::shared_ptr<ChildProcess>, std::string> spawn(ChildSpec spec);

  ~ChildProcess();  // kills a child that still runs and waits for its watch
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running() const;
  // To the child's process group while the child is unreaped; false once it
  // was reaped (nothing is sent then).
  bool signal(int number);
  void kill();
  // The exit, once the child was reaped, or nothing after `timeout`.
  std::optional<ChildExit> wait_for(std::chrono::milliseconds timeout) const;

 private:
  ChildProcess(pid_t pid, int pidfd, int out_fd, ChildSpec spec);
  void watch();

  pid_t pid_;
  int pidfd_;
  int out_fd_;   // stdout and stderr of the child, one pipe
  ChildSpec spec_;
  mutable std::mutex mutex_;
  mutable std::condition_variable reaped_changed_;
  std::optional<ChildExit> exit_;
  std::thread watcher_;
};

}  // namespace zelmo::platform
