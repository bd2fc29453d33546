#include "platform/gtk/single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/try.hpp"
#include "platform/folders.hpp"

namespace zelmo::platform {

namespace {

constexpr char kShowRequest[] = "show\n";

std::expected<sockaddr_un, std::string> address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof(address.sun_path)) return std::unexpected("socket path too long: " + path.string());
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

// True when a running instance took the request.
bool ask_running_instance(const sockaddr_un& address) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool delivered = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                   write(fd, kShowRequest, sizeof(kShowRequest) - 1) == static_cast<ssize_t>(sizeof(kShowRequest) - 1);
  close(fd);
  return delivered;
}

}  // namespace

std::expected<std::unique_ptr<DataFolderLock>, std::string> DataFolderLock::acquire(
    const std::filesystem::path& data_folder) {
  // A file of its own rather than the folder itself: a folder cannot be
  // opened for writing, which an exclusive lock needs on network file systems.
  auto file = data_folder / kDataFolderLockFileName;
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected("cannot open " + file.string() + ": " + std::strerror(errno));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    if (error == EWOULDBLOCK)
      return std::unexpected("another zelmo is running on this data folder: " + data_folder.string());
    return std::unexpected("cannot lock " + file.string() + ": " + std::strerror(error));
  }
  return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));
}

DataFolderLock::~DataFolderLock() { close(fd_); }

std::expected<std::pair<SingleInstance::Role, std::unique_ptr<SingleInstance>>, std::string> SingleInstance::acquire(
    const std::filesystem::path& socket_path, const std::filesystem::path& data_folder, std::function<void()> on_show) {
  ZELMO_TRY(ensure_private_folder(socket_path.parent_path()));
  auto address = ZELMO_TRY(address_of(socket_path));
  if (ask_running_instance(address)) return std::pair{Role::Notified, std::unique_ptr<SingleInstance>()};

  // No window answered, but a test bridge (or a window of another runtime
  // folder) may still be at work on the same data.
  auto data_lock = ZELMO_TRY(DataFolderLock::acquire(data_folder));
  // Nobody answered and the folder is ours: a socket file left by a crashed run is stale.
  unlink(socket_path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0) {
    std::string error = std::strerror(errno);
    close(fd);
    return std::unexpected("cannot listen on " + socket_path.string() + ": " + error);
  }
  std::unique_ptr<SingleInstance> instance(new SingleInstance());
  instance->data_lock_ = std::move(data_lock);
  instance->fd_ = fd;
  instance->path_ = socket_path;
  instance->on_show_ = std::move(on_show);
  instance->source_ = g_unix_fd_add(
      fd, G_IO_IN,
      [](gint listener, GIOCondition, gpointer data) -> gboolean {
        auto* self = static_cast<SingleInstance*>(data);
        int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return G_SOURCE_CONTINUE;
        // Only this user's own processes may raise the window.
        ucred peer{};
        socklen_t length = sizeof(peer);
        bool same_user = getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
        char request[sizeof(kShowRequest)] = {};
        timeval timeout{1, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        ssize_t n = read(client, request, sizeof(request) - 1);
        close(client);
        if (same_user && n > 0 && std::strcmp(request, kShowRequest) == 0 && self->on_show_) self->on_show_();
        return G_SOURCE_CONTINUE;
      },
      instance.get());
  return std::pair{Role::First, std::move(instance)};
}

SingleInstance::~SingleInstance() {
  if (source_) g_source_remove(source_);
  if (fd_ >= 0) {
    close(fd_);
    unlink(path_.c_str());
  }
}

}  // namespace zelmo::platform
