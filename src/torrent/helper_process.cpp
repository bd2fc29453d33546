#include "torrent/helper_process.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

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
  return *child;
}

void stop_helper(platform::ChildProcess& helper, std::chrono::milliseconds grace) {
  helper.signal(SIGTERM);
  if (helper.wait_for(grace)) return;
  helper.kill();
  helper.wait_for(std::chrono::seconds(10));
}

}  // namespace zelmo::torrent
