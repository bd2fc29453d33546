/*
 * Starts a child process, passes its output to handlers and records how it ended. spawn opens the
 * pipes, launches through fork or posix_spawn, takes a pidfd and hands all of it to a
 * ChildProcess, whose constructor starts the watch thread. That thread polls the pidfd and the
 * output pipes, reaps the child, publishes exit_ under the mutex and finally calls on_exit.
 * Signals, input and waits come from other threads and consult exit_ under the same mutex.
 */
#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/output_lines.hpp"
#include "platform/program_search.hpp"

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

}  // namespace

// An exit with status 3 reads "code=3 signal=none", a SIGKILL "code=none signal=9"; both are
// "none" when the status could not be collected.
std::string describe_exit(const ChildExit& exit) {
  return "code=" + (exit.code ? std::to_string(*exit.code) : std::string("none")) +
         " signal=" + (exit.signal ? std::to_string(*exit.signal) : std::string("none"));
}

std::optional<std::string> find_in_path(std::string_view name, std::string_view path) {
  auto found = find_in_search_path(name, path);
  return found ? std::optional<std::string>(found->string()) : std::nullopt;
}

std::optional<std::string> find_in_path(std::string_view name) {
  // An unset PATH is searched as an empty one.
  const char* path = std::getenv("PATH");
  return find_in_path(name, path ? path : "");
}

namespace {

// There is no destructor: the ends are plain numbers that spawn closes one by one or passes on,
// and -1 marks an end that is not open.
struct Pipe {
  int read = -1;
  int write = -1;
  void close_both() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
    read = write = -1;
  }
};

bool open_pipe(Pipe& pipe, bool socket = false) {
  int ends[2];
  // Close-on-exec is set as the descriptors are created, so a program started by another thread at
  // the same moment cannot inherit them. Either end of the socket pair could serve as the reader,
  // which lets it fill the same two fields.
  if (socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0 : pipe2(ends, O_CLOEXEC) != 0)
    return false;
  pipe.read = ends[0];
  pipe.write = ends[1];
  return true;
}

// Between fork and exec only async-signal-safe calls: the program path was
// resolved and every vector built before the fork. An exec failure goes back
// through `report` (close-on-exec, so it closes silently on success).
struct ChildPlace {
  bool new_session = false;
  bool discard_output = false;
  const char* working_folder = nullptr;  // none: ours
};

[[noreturn]] void become_child(const char* program, char** argv, char** envp, pid_t parent, int in_fd, int out_fd,
                               int err_fd, int report, ChildPlace place) {
  // The parent reads exactly one int from the report pipe, so the errno value goes out as raw
  // bytes before the child exits.
  auto fail = [&](int error) {
    (void)!write(report, &error, sizeof error);
    _exit(127);
  };
  // The death signal is requested first, and the parent check must follow it: a parent that died
  // before the request would trigger no signal at all.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
  // The parent may have died before the line above took effect.
  if (getppid() != parent) _exit(127);
  // Both calls make the child's pid its group id, which signal() relies on when it addresses the
  // group as -pid_.
  if ((place.new_session ? setsid() : setpgid(0, 0)) < 0) fail(errno);
  if (place.working_folder && chdir(place.working_folder) != 0) fail(errno);
  if (place.discard_output) {
    out_fd = err_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (out_fd < 0) fail(errno);
  }
  sigset_t none;
  sigemptyset(&none);
  // Ignored signals and the blocked mask survive exec, unlike handlers, so both are reset here or
  // the new program would start with ours.
  for (int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) ::signal(number, SIG_DFL);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (in_fd < 0) {
    in_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in_fd < 0) fail(errno);
  }
  // The copies made by dup2 do not carry close-on-exec, so these three stay open across exec while
  // their sources do not.
  if (dup2(in_fd, STDIN_FILENO) < 0 || dup2(out_fd, STDOUT_FILENO) < 0 || dup2(err_fd, STDERR_FILENO) < 0)
    fail(errno);
  // Everything above stderr goes except the report pipe, which closes at exec.
  if (report > STDERR_FILENO + 1) close_range(STDERR_FILENO + 1, static_cast<unsigned>(report) - 1, 0);
  // With report at 9, the line above closes 3 to 8 and this one closes 10 and up, leaving only 0,
  // 1, 2 and 9.
  close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
  execve(program, argv, envp);
  // Reached only if execve failed, since on success it does not return.
  fail(errno);
  _exit(127);
}

}  // namespace

std::expected<std::shared_ptr<ChildProcess>, std::string> ChildProcess::spawn(ChildSpec spec) {
  auto fail = [&](const std::string& reason) {
    return std::unexpected("Failed to spawn " + spec.program + ": " + reason);
  };
  Pipe out, err, in;
  // discard_output wins over on_error_bytes: no error pipe is made and that handler is not called.
  bool separate_errors = static_cast<bool>(spec.on_error_bytes) && !spec.discard_output;
  if ((!spec.discard_output && !open_pipe(out)) || (separate_errors && !open_pipe(err)) ||
      (spec.pipe_input && !open_pipe(in, true))) {
    // errno is saved before the closes, which may overwrite it.
    int error = errno;
    out.close_both();
    err.close_both();
    in.close_both();
    return fail(error_text(error));
  }
  int child_err = separate_errors ? err.write : out.write;

  // The vectors point into the strings of spec, so spec must not be moved or changed until the
  // child has started; it is moved only at the final return. The first argument is the program
  // name as given, even when a PATH lookup finds the file to run.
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
  int spawned = 0;
  // The death signal has to be set inside the child, and posix_spawn has no attribute for it, so
  // this case forks by hand.
  if (spec.die_with_parent) {
    std::string resolved = spec.program;
    if (spec.program.find('/') == std::string::npos) {
      auto found = find_in_path(spec.program);
      resolved = found ? *found : std::string();
    }
    Pipe report;
    if (resolved.empty()) {
      spawned = ENOENT;
    } else if (!open_pipe(report)) {
      spawned = errno;
    } else {
      // Taken before the fork so that the child can compare it with its getppid().
      pid_t parent = getpid();
      pid = fork();
      if (pid == 0)
        become_child(resolved.c_str(), argv.data(), env, parent, in.read, out.write, child_err, report.write,
                     {spec.new_session, spec.discard_output,
                      spec.working_folder ? spec.working_folder->c_str() : nullptr});
      if (pid < 0) {
        spawned = errno;
      } else {
        // The parent must drop its own write end first, or the read below would never see end of
        // file after a successful exec.
        close(report.write);
        report.write = -1;
        int error = 0;
        ssize_t n;
        while ((n = read(report.read, &error, sizeof error)) < 0 && errno == EINTR) {
        }
        // A whole int means the child failed before or at exec and is exiting, so it is reaped
        // here and its errno becomes the reason. End of file means that exec closed the pipe.
        if (n == static_cast<ssize_t>(sizeof error)) {
          waitpid(pid, nullptr, 0);
          spawned = error;
        }
      }
      report.close_both();
    }
  } else {
    // File actions run in the child in the order added: the duplicates onto 0, 1 and 2 must come
    // before the close of everything above 2, which takes their sources away.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (in.read >= 0)
      posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    else
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (spec.discard_output) {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else {
      posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
      posix_spawn_file_actions_adddup2(&actions, child_err, STDERR_FILENO);
    }
    // Descriptors opened without close-on-exec elsewhere stay with us.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (spec.working_folder) posix_spawn_file_actions_addchdir_np(&actions, spec.working_folder->c_str());
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, number);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Group 0 means a new group named after the child's pid. It takes effect only with the
    // SETPGROUP flag chosen below.
    posix_spawnattr_setpgroup(&attributes, 0);
    // A new session also makes the child the leader of its own group.
    short group = spec.new_session ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setflags(&attributes, group | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    spawned = spec.program.find('/') == std::string::npos
                  ? posix_spawnp(&pid, spec.program.c_str(), &actions, &attributes, argv.data(), env)
                  : posix_spawn(&pid, spec.program.c_str(), &actions, &attributes, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  // The child's ends are closed here whether or not the start worked; a write end kept open would
  // stop the watch thread from seeing end of file.
  if (out.write >= 0) close(out.write);
  if (err.write >= 0) close(err.write);
  if (in.read >= 0) close(in.read);
  if (spawned != 0) {
    if (out.read >= 0) close(out.read);
    if (err.read >= 0) close(err.read);
    if (in.write >= 0) close(in.write);
    return fail(error_text(spawned));
  }
  // The child is ours and unreaped until we wait for it, so its pid cannot
  // name another process yet.
  int pidfd = open_pidfd(pid);
  // Without a pidfd the child could not be watched, so its whole group is killed and the child
  // reaped before the failure is returned.
  if (pidfd < 0) {
    int error = errno;
    ::kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (out.read >= 0) close(out.read);
    if (err.read >= 0) close(err.read);
    if (in.write >= 0) close(in.write);
    return fail("pidfd_open: " + error_text(error));
  }
  return std::shared_ptr<ChildProcess>(new ChildProcess(pid, pidfd, out.read, err.read, in.write, std::move(spec)));
}

ChildProcess::ChildProcess(pid_t pid, int pidfd, int out_fd, int err_fd, int in_fd, ChildSpec spec)
    : pid_(pid), pidfd_(pidfd), out_fd_(out_fd), err_fd_(err_fd), in_fd_(in_fd), spec_(std::move(spec)) {
  // Started in the body, when the other members are already initialized, because watch() uses them
  // at once.
  watcher_ = std::thread([this] { watch(); });
}

ChildProcess::~ChildProcess() {
  // The kill comes first because the join waits for the watch, which does not end before the child
  // is reaped. pidfd_ is closed after that, since the watch polls it.
  kill();
  if (watcher_.get_id() == std::this_thread::get_id())
    watcher_.detach();  // the last holder let go inside a handler
  else if (watcher_.joinable())
    watcher_.join();
  close_input();
  close(pidfd_);
}

// A send may take only part: of 10 bytes with 4 accepted, the remaining 6 go round again. After
// false, some of the bytes may already have reached the child.
bool ChildProcess::write_input(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (in_fd_ < 0 || exit_) return false;
  while (!bytes.empty()) {
    // stdin is a socket so that a child gone away gives EPIPE, not SIGPIPE.
    ssize_t n = ::send(in_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void ChildProcess::close_input() {
  std::lock_guard lock(mutex_);
  if (in_fd_ >= 0) close(in_fd_);
  // The -1 makes a second close harmless and turns later writes away.
  in_fd_ = -1;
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
  // The predicate covers a child reaped before the call and wakeups without cause, so a zero
  // timeout simply asks for the current state.
  reaped_changed_.wait_for(lock, timeout, [&] { return exit_.has_value(); });
  return exit_;
}

std::optional<ChildExit> ChildProcess::wait_until(std::chrono::steady_clock::time_point until,
                                                  std::stop_token wake) const {
  std::unique_lock lock(mutex_);
  reaped_changed_.wait_until(lock, wake, until, [&] { return exit_.has_value(); });
  return exit_;
}

void ChildProcess::watch() {
  OutputLines lines(LineEnd::raw_line_feed, spec_.on_output);
  char chunk[8192];
  bool output_open = out_fd_ >= 0;
  bool errors_open = err_fd_ >= 0;
  bool reaped = false;
  ChildExit exit;
  while (!reaped || output_open || errors_open) {
    // poll skips negative descriptors, so a closed pipe or a reaped child drops out of the set
    // without moving the other indexes.
    pollfd fds[3] = {{reaped ? -1 : pidfd_, POLLIN, 0}, {output_open ? out_fd_ : -1, POLLIN, 0},
                     {errors_open ? err_fd_ : -1, POLLIN, 0}};
    // Once the child is gone, whatever a grandchild keeps writing is not
    // waited for: what is in the pipes now is read, then the watch ends.
    int timeout = reaped ? 0 : -1;
    int ready = poll(fds, 3, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 && reaped) break;
    if (output_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t n = read(out_fd_, chunk, sizeof chunk);
      // on_output_bytes takes precedence: when it is set, stdout is not split into lines.
      if (n > 0 && spec_.on_output_bytes) {
        spec_.on_output_bytes(std::string_view(chunk, static_cast<std::size_t>(n)));
      } else if (n > 0) {
        lines.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        output_open = false;
      }
    }
    if (errors_open && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t n = read(err_fd_, chunk, sizeof chunk);
      if (n > 0)
        spec_.on_error_bytes(std::string_view(chunk, static_cast<std::size_t>(n)));
      else if (n == 0 || errno != EINTR)
        errors_open = false;
    }
    // Checked after the pipes, so output still buffered at the exit is picked up in later rounds
    // with a zero timeout.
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
        // Waiters wake here, before the remaining output is read and on_exit runs, so a returned
        // wait does not mean that the handlers are finished.
        reaped_changed_.notify_all();
      }
    }
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
  lines.finish();
  // The handler may drop the last holder of this object, and with it spec_.
  auto on_exit = std::move(spec_.on_exit);
  if (on_exit) on_exit(exit);
}

}  // namespace zelmo::platform
