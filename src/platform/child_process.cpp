#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace zelmo::platform {

namespace {

std::string error_text(int error) { return std::strerror(error); }

// Through syscall(): this glibc's <sys/pidfd.h> declares the wrappers without
// C linkage.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
// P_PIDFD, which these headers do not name.
constexpr auto kIdTypePidfd = static_cast<idtype_t>(3);
int send_to_pidfd(int pidfd, int number) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0)); }

// Cuts complete lines off the front of `buffer`.
void hand_on_lines(std::string& buffer, const std::function<void(std::string_view)>& on_output) {
  std::size_t start = 0;
  for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1)
    if (on_output) on_output(std::string_view(buffer).substr(start, end - start));
  buffer.erase(0, start);
}

}  // namespace

std::string describe_exit(const ChildExit& exit) {
  return "code=" + (exit.code ? std::to_string(*exit.code) : std::string("none")) +
         " signal=" + (exit.signal ? std::to_string(*exit.signal) : std::string("none"));
}

std::expected<std::shared_ptr<ChildProcess>, std::string> ChildProcess::spawn(ChildSpec spec) {
  auto fail = [&](const std::string& reason) {
    return std::unexpected("Failed to spawn " + spec.program + ": " + reason);
  };
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return fail(error_text(errno));

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  // Descriptors opened without close-on-exec elsewhere stay with us.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, number);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(spec.program.data());
  for (auto& arg : spec.args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (spec.environment) {
    for (auto& entry : *spec.environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
  char** env = spec.environment ? envp.data() : environ;
  pid_t pid = 0;
  int spawned = spec.program.find('/') == std::string::npos
                    ? posix_spawnp(&pid, spec.program.c_str(), &actions, &attributes, argv.data(), env)
                    : posix_spawn(&pid, spec.program.c_str(), &actions, &attributes, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return fail(error_text(spawned));
  }
  // The child is ours and unreaped until we wait for it, so its pid cannot
  // name another process yet.
  int pidfd = open_pidfd(pid);
  if (pidfd < 0) {
    int error = errno;
    ::kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    return fail("pidfd_open: " + error_text(error));
  }
  return std::shared_ptr<ChildProcess>(new ChildProcess(pid, pidfd, out[0], std::move(spec)));
}

ChildProcess::ChildProcess(pid_t pid, int pidfd, int out_fd, ChildSpec spec)
    : pid_(pid), pidfd_(pidfd), out_fd_(out_fd), spec_(std::move(spec)) {
  watcher_ = std::thread([this] { watch(); });
}

ChildProcess::~ChildProcess() {
  kill();
  if (watcher_.get_id() == std::this_thread::get_id())
    watcher_.detach();  // the last holder let go inside a handler
  else if (watcher_.joinable())
    watcher_.join();
  close(pidfd_);
}

bool ChildProcess::running() const {
  std::lock_guard lock(mutex_);
  return !exit_;
}

bool ChildProcess::signal(int number) {
  std::lock_guard lock(mutex_);
  if (exit_) return false;
  // While the leader is unreaped its group id cannot be reused either.
  bool sent = send_to_pidfd(pidfd_, number) == 0;
  ::kill(-pid_, number);
  return sent;
}

void ChildProcess::kill() { signal(SIGKILL); }

std::optional<ChildExit> ChildProcess::wait_for(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  reaped_changed_.wait_for(lock, timeout, [&] { return exit_.has_value(); });
  return exit_;
}

void ChildProcess::watch() {
  std::string buffer;
  char chunk[8192];
  bool output_open = true;
  bool reaped = false;
  ChildExit exit;
  while (!reaped || output_open) {
    pollfd fds[2] = {{pidfd_, POLLIN, 0}, {out_fd_, POLLIN, 0}};
    int count = output_open ? 2 : 1;
    // Once the child is gone, whatever a grandchild keeps writing is not
    // waited for: what is in the pipe now is read, then the watch ends.
    int timeout = reaped ? 0 : -1;
    if (reaped) fds[0].fd = -1;
    int ready = poll(fds, count, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 && reaped) break;
    if (output_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t n = read(out_fd_, chunk, sizeof chunk);
      if (n > 0) {
        buffer.append(chunk, static_cast<std::size_t>(n));
        hand_on_lines(buffer, spec_.on_output);
      } else if (n == 0 || errno != EINTR) {
        output_open = false;
      }
    }
    if (!reaped && (fds[0].revents & POLLIN)) {
      siginfo_t info{};
      int waited = waitid(kIdTypePidfd, static_cast<id_t>(pidfd_), &info, WEXITED);
      if (waited == 0 || errno == ECHILD) {  // ECHILD: reaped by someone else, status unknown
        if (waited == 0 && info.si_code == CLD_EXITED)
          exit.code = info.si_status;
        else if (waited == 0)
          exit.signal = info.si_status;
        reaped = true;
        {
          std::lock_guard lock(mutex_);
          exit_ = exit;
        }
        reaped_changed_.notify_all();
      }
    }
  }
  close(out_fd_);
  if (!buffer.empty() && spec_.on_output) spec_.on_output(buffer);
  // The handler may drop the last holder of this object, and with it spec_.
  auto on_exit = std::move(spec_.on_exit);
  if (on_exit) on_exit(exit);
}

}  // namespace zelmo::platform
