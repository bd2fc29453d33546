#include "torrent/helper_process.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>
#include <sys/syscall.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/folders.hpp"
#include "platform/program_search.hpp"

namespace zelmo::torrent {

void print_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

bool port_is_free(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // As a server binds: a port whose last connection lingers in TIME_WAIT is
  // free, one that something listens on (on any address) is not.
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 128) == 0;
  ::close(fd);
  return free;
}

bool port_accepts(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool accepted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return accepted;
}

std::optional<std::filesystem::path> resource_folder() { return platform::executable_folder(); }

std::expected<std::filesystem::path, std::string> resolve_resource(const std::optional<std::filesystem::path>& folder,
                                                                   std::string_view relative) {
  if (!folder) return std::unexpected(std::string("cannot find the application's resource folder"));
  return *folder / relative;
}

bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  (void)std::filesystem::status(path, error);
  return !error;
}

std::expected<std::shared_ptr<platform::ChildProcess>, std::string> spawn_sidecar_process(const HelperStart& start,
                                                                                        std::string_view name) {
  platform::ChildSpec spec;
  spec.program = start.program.string();
  spec.args = start.args;
  spec.environment = start.environment;
  spec.discard_output = true;
  spec.new_session = true;
  // A helper left behind would hold its port and be taken for a stranger's
  // server by the next run.
  spec.die_with_parent = true;
  if (start.working_folder) spec.working_folder = start.working_folder->string();
  const std::string prefix = "falha ao subir " + std::string(name) + ": ";
  if (!path_exists(start.program)) return std::unexpected(prefix + std::generic_category().message(ENOENT));
  auto child = platform::ChildProcess::spawn(std::move(spec));
  if (!child) {
    // The layer's text names the program; ours names the helper.
    std::string_view reason = child.error();
    if (std::string layer = "Failed to spawn " + start.program.string() + ": "; reason.starts_with(layer))
      reason.remove_prefix(layer.size());
    return std::unexpected(prefix + std::string(reason));
  }
  if (start.port != 0) record_helper_pid(start.port, (*child)->pid());
  return *child;
}

std::filesystem::path helper_pid_file(std::uint16_t port) {
  return platform::app_runtime_folder() / "helpers" / (std::to_string(port) + ".pid");
}

void record_helper_pid(std::uint16_t port, pid_t pid) {
  // Without the record only a later run's clean-up is lost.
  auto file = helper_pid_file(port);
  if (!platform::ensure_private_folder(file.parent_path())) return;
  std::ofstream(file, std::ios::trunc) << pid << '\n';
}

namespace {

std::string read_proc(pid_t pid, std::string_view entry) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + std::string(entry), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path exe_of(pid_t pid) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
}

// The process runs `start`: its arguments end with the program and its
// arguments (an interpreter of a script comes before them).
bool runs(pid_t pid, const HelperStart& start) {
  std::vector<std::string> expected{start.program.string()};
  expected.insert(expected.end(), start.args.begin(), start.args.end());
  std::vector<std::string> actual;
  std::string cmdline = read_proc(pid, "cmdline");
  for (std::size_t at = 0; at < cmdline.size();) {
    std::size_t end = cmdline.find('\0', at);
    if (end == std::string::npos) end = cmdline.size();
    actual.push_back(cmdline.substr(at, end - at));
    at = end + 1;
  }
  return actual.size() >= expected.size() && std::equal(expected.rbegin(), expected.rend(), actual.rbegin());
}

// A running copy of this program is the parent: that helper is in use.
bool parent_is_this_program(pid_t pid) {
  std::string stat = read_proc(pid, "stat");
  // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
  auto close = stat.rfind(')');
  if (close == std::string::npos) return false;
  pid_t parent = 0;
  if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &parent) != 1 || parent <= 0) return false;
  auto ours = exe_of(getpid());
  return !ours.empty() && exe_of(parent) == ours;
}

bool wait_ended(int pidfd, std::chrono::milliseconds limit) {
  pollfd entry{pidfd, POLLIN, 0};
  int ready;
  while ((ready = ::poll(&entry, 1, static_cast<int>(limit.count()))) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

}  // namespace

bool claim_helper_port(const HelperStart& start, std::chrono::milliseconds grace, const LineSink& say) {
  std::ifstream record(helper_pid_file(start.port));
  pid_t pid = 0;
  if (start.port != 0 && record >> pid && pid > 1 && pid != getpid()) {
    // Held through a pidfd from here, so the checks and the signals concern
    // the same process even if the pid is handed on meanwhile.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
      if (runs(pid, start) && !parent_is_this_program(pid)) {
        say("[sidecar] encerrando " + start.program.filename().string() + " deixado na " +
                   std::to_string(start.port) + " (pid " + std::to_string(pid) + ")");
        ::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0);
        if (!wait_ended(pidfd, grace)) {
          ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
          wait_ended(pidfd, std::chrono::seconds(10));
        }
      }
      ::close(pidfd);
    }
  }
  return port_is_free(start.port);
}

void stop_helper(platform::ChildProcess& helper, std::chrono::milliseconds grace) {
  helper.signal(SIGTERM);
  if (helper.wait_for(grace)) return;
  helper.kill();
  helper.wait_for(std::chrono::seconds(10));
}

}  // namespace zelmo::torrent
