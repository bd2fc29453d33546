#include "platform/mpv_ipc.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/json_limits.hpp"
#include "base/utf8.hpp"

namespace zelmo::platform {

using Json = nlohmann::json;

namespace {

// Connected and checked, or the reason; the socket is closed on failure.
std::expected<int, std::string> open_socket(const std::filesystem::path& path, const IpcOptions& options) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof(address.sun_path))
    return std::unexpected("Failed to connect to named pipe: socket path too long: " + path.string());
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(std::string("Failed to connect to named pipe: ") + std::strerror(errno));
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    int error = errno;
    ::close(fd);
    return std::unexpected(std::string("Failed to connect to named pipe: ") + std::strerror(error));
  }
  ucred peer{};
  socklen_t length = sizeof(peer);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid() ||
      (options.peer_pid && peer.pid != *options.peer_pid)) {
    ::close(fd);
    return std::unexpected("refused IPC peer on " + path.string() + ": uid " + std::to_string(peer.uid) + ", pid " +
                           std::to_string(peer.pid) + " is not the player started by this program");
  }
  // A peer that stops reading must not hold a command forever.
  timeval send_timeout{static_cast<time_t>(options.reply_timeout.count() / 1000),
                       static_cast<suseconds_t>(options.reply_timeout.count() % 1000 * 1000)};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof(send_timeout));
  return fd;
}

}  // namespace

std::expected<std::shared_ptr<IpcConnection>, std::string> IpcConnection::connect(
    const std::filesystem::path& socket, const IpcOptions& options, std::shared_ptr<std::atomic<std::uint64_t>> ids,
    MessageHandler on_message, ClosedHandler on_closed) {
  const auto deadline = std::chrono::steady_clock::now() + options.start_deadline;
  auto try_again = [&](int attempt) {
    if (options.peer_alive) return options.peer_alive() && std::chrono::steady_clock::now() < deadline;
    return attempt + 1 < options.attempts;
  };
  std::expected<int, std::string> fd = std::unexpected(std::string());
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(options.retry_wait);
    fd = open_socket(socket, options);
    if (fd || fd.error().starts_with("refused") || !try_again(attempt)) break;
  }
  if (!fd) return std::unexpected(fd.error());
  return std::shared_ptr<IpcConnection>(
      new IpcConnection(*fd, options, std::move(ids), std::move(on_message), std::move(on_closed)));
}

IpcConnection::IpcConnection(int fd, const IpcOptions& options, std::shared_ptr<std::atomic<std::uint64_t>> ids,
                             MessageHandler on_message, ClosedHandler on_closed)
    : fd_(fd),
      options_(options),
      ids_(std::move(ids)),
      on_message_(std::move(on_message)),
      on_closed_(std::move(on_closed)),
      ended_future_(ended_.get_future().share()) {
  reader_ = std::thread([this] { read_loop(); });
}

IpcConnection::~IpcConnection() {
  close();
  if (reader_.get_id() == std::this_thread::get_id())
    reader_.detach();
  else if (reader_.joinable())
    reader_.join();
  ::close(fd_);
}

void IpcConnection::close() {
  if (closing_.exchange(true)) return;
  shutdown(fd_, SHUT_RDWR);
  if (reader_.get_id() != std::this_thread::get_id()) wait_ended(std::chrono::seconds(5));
}

bool IpcConnection::wait_ended(std::chrono::milliseconds timeout) {
  return ended_future_.wait_for(timeout) == std::future_status::ready;
}

bool IpcConnection::write_line(const std::string& line) {
  std::lock_guard lock(write_mutex_);
  std::string bytes = line + "\n";
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void IpcConnection::send_line(const std::string& line) {
  if (!closing_) (void)write_line(line);
}

std::expected<Json, std::string> IpcConnection::request(const std::string& name, const Json& args) {
  if (closing_) return std::unexpected(std::string("channel closed"));
  std::uint64_t id = ++*ids_;
  std::future<Reply> reply;
  {
    std::lock_guard lock(pending_mutex_);
    reply = pending_[id].get_future();
  }
  Json command = Json::array({name});
  for (const auto& arg : args) command.push_back(arg);
  // A failed write is not answered: the command ends by its time-out.
  (void)write_line(Json{{"command", command}, {"request_id", id}}.dump());
  if (reply.wait_for(options_.reply_timeout) != std::future_status::ready) {
    std::lock_guard lock(pending_mutex_);
    pending_.erase(id);
    return std::unexpected(std::string("Timeout"));
  }
  return reply.get();
}

void IpcConnection::take_line(const std::string& line) {
  // A property such as the playlist or a stream's tags comes back whole in
  // one line; none comes near the bound.
  auto parsed = base::parse_json(line, {.max_bytes = 64 * 1024 * 1024});
  if (!parsed || !parsed->is_object()) return;
  Json message = std::move(*parsed);
  if (auto event = message.find("event"); event != message.end() && event->is_string()) {
    if (on_message_) on_message_(message);
    return;
  }
  auto id = message.find("request_id");
  if (id == message.end() || !id->is_number_unsigned()) return;
  std::promise<Reply> slot;
  {
    std::lock_guard lock(pending_mutex_);
    auto entry = pending_.find(id->get<std::uint64_t>());
    if (entry == pending_.end()) return;  // answered after its time-out, or never asked with an id
    slot = std::move(entry->second);
    pending_.erase(entry);
  }
  auto error = message.find("error");
  if (error != message.end() && error->is_string() && *error != "success") {
    slot.set_value(std::unexpected(error->get<std::string>()));
    return;
  }
  auto data = message.find("data");
  slot.set_value(data == message.end() ? Json(nullptr) : *data);
}

void IpcConnection::read_loop() {
  std::string buffer;
  char chunk[8192];
  bool lost = false;
  while (!lost) {
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = buffer.substr(start, end - start);
      if (!base::is_valid_utf8(line)) {
        lost = true;
        break;
      }
      take_line(line);
    }
    buffer.erase(0, start);
  }
  bool deliberate = closing_.exchange(true);
  shutdown(fd_, SHUT_RDWR);
  // The loss is reported before anyone waiting for the end goes on.
  if (!deliberate && on_closed_) on_closed_();
  ended_.set_value();
}

}  // namespace zelmo::platform
