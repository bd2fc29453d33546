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
#include <stop_token>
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
  // handlers run on the child's watch thread. A line is held to its first
  // OutputLines::kMaxLineBytes bytes (64 KiB): the rest of a longer one, up
  // to its line feed, is dropped, so a program printing one endless line
  // cannot grow memory.
  std::function<void(std::string_view line)> on_output;
  // Once, after the child was reaped and its output was read to the end.
  std::function<void(const ChildExit&)> on_exit;
  // Set: stderr gets a pipe of its own and its bytes arrive here as read, in
  // chunks that need not end on a line (ffmpeg ends progress lines with a
  // carriage return); on_output then sees stdout only. Runs on the watch
  // thread, which keeps draining both pipes so the child never blocks on one.
  std::function<void(std::string_view bytes)> on_error_bytes;
  // Set: stdout's bytes arrive here as read instead of as lines, for output
  // that is counted or kept whole (media copied out, a version text), so no
  // line of unbounded length is ever held. Runs on the watch thread.
  std::function<void(std::string_view bytes)> on_output_bytes;
  // A pipe to the child's stdin, for write_input/close_input.
  bool pipe_input = false;
  // The child gets SIGKILL when the thread that spawned it ends, so a
  // recorder never outlives the program. Spawn from a thread that lives as
  // long as the program (the main thread or the runtime's pool).
  bool die_with_parent = false;
  // Helpers that run on their own (servers): stdout and stderr go to
  // /dev/null instead of a pipe, and the child leads a session of its own,
  // out of reach of the terminal's signals.
  bool discard_output = false;
  bool new_session = false;
  // The child's working folder; none: ours.
  std::optional<std::string> working_folder;
};

// The first executable regular file named `name` in the folders of `path`
// (as in $PATH; empty entries are skipped, not read as "."), or nothing.
std::optional<std::string> find_in_path(std::string_view name, std::string_view path);
// The same over this process's $PATH.
std::optional<std::string> find_in_path(std::string_view name);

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
  // The same up to `until`, or until a stop is asked on `wake` (the caller's
  // cancel), whichever comes first: one wait for an exit and a cancel
  // together, without polling.
  std::optional<ChildExit> wait_until(std::chrono::steady_clock::time_point until, std::stop_token wake) const;
  // To the child's stdin (pipe_input); false when it cannot take it all
  // (no pipe, closed, or the child is gone).
  bool write_input(std::string_view bytes);
  void close_input();

 private:
  ChildProcess(pid_t pid, int pidfd, int out_fd, int err_fd, int in_fd, ChildSpec spec);
  void watch();

  pid_t pid_;
  int pidfd_;
  int out_fd_;   // stdout, and stderr too unless on_error_bytes is set
  int err_fd_;   // stderr when on_error_bytes is set, else -1
  int in_fd_;    // stdin when pipe_input is set, else -1; under mutex_
  ChildSpec spec_;
  mutable std::mutex mutex_;
  mutable std::condition_variable_any reaped_changed_;
  std::optional<ChildExit> exit_;
  std::thread watcher_;
};

}  // namespace zelmo::platform
