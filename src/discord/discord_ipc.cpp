/*
 * Finds a Discord client's local socket, greets it and sends it presence updates.
 * DiscordConnection::open tries the candidate paths through connect_checked_socket, then sends the
 * handshake and waits for a reply before it hands out a connection. From then on set_activity and
 * send_close write frames: an 8-byte header of opcode and payload length, followed by JSON.
 */
#include "discord/discord_ipc.hpp"

#include <sodium.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/json_read.hpp"
#include "base/utf8.hpp"

namespace zelmo::discord {

namespace {

// A Discord client that stops reading must not hold the worker for good.
constexpr int kSocketTimeoutSeconds = 5;

// Lowest byte first, whatever the machine's own order: 258 becomes 02 01 00 00.
void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would reach the sign bit.
std::uint32_t get_u32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool read_exactly(int fd, char* into, std::size_t size) {
  while (size > 0) {
    ssize_t got = ::recv(fd, into, size, 0);
    if (got < 0 && errno == EINTR) continue;
    // 0 means the peer has closed; a timeout arrives as an error. Part of the data may already be
    // taken from the stream, so a later read would not start at a frame.
    if (got <= 0) return false;
    into += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

std::vector<std::filesystem::path> discord_socket_folders() {
  std::vector<std::filesystem::path> folders;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::filesystem::path base(runtime);
    folders.push_back(base);
    folders.push_back(base / "app" / "com.discordapp.Discord");
    folders.push_back(base / "snap.discord");
  }
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) folders.emplace_back(tmp);
  folders.emplace_back("/tmp");
  return folders;
}

std::string encode_frame(Opcode op, const std::string& payload) {
  std::string out;
  out.reserve(8 + payload.size());
  put_u32(out, static_cast<std::uint32_t>(op));
  put_u32(out, static_cast<std::uint32_t>(payload.size()));
  out += payload;
  return out;
}

std::string uuid_v4() {
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 become binary
  // 10: 0xab turns into 0x4b, 0xff into 0xbf.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  std::string text;
  char hex[3];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    text += hex;
  }
  return text;
}

int connect_checked_socket(const std::filesystem::path& path, const SocketChecks& checks) {
  struct stat st{};
  if (checks.lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != checks.uid) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The path needs room for its closing zero, which the copy below takes along.
  if (text.size() >= sizeof(address.sun_path)) return -1;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval timeout{kSocketTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  ucred peer{};
  socklen_t length = sizeof peer;
  // The check above covers the owner of the path; SO_PEERCRED tells which user is behind the
  // socket actually reached, as the path may have changed in between.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != checks.uid) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::expected<DiscordConnection, std::string> DiscordConnection::open(const std::string& application_id,
                                                                      const SocketChecks& checks) {
  for (const auto& folder : discord_socket_folders()) {
    for (int n = 0; n <= 9; ++n) {
      int fd = connect_checked_socket(folder / ("discord-ipc-" + std::to_string(n)), checks);
      if (fd < 0) continue;
      DiscordConnection connection(fd);
      nlohmann::json hello = {{"v", 1}, {"client_id", application_id}};
      // From here a failure ends the search instead of trying the next socket; returning destroys
      // connection, which closes the descriptor.
      if (!connection.write_frame(Opcode::handshake, hello.dump())) return std::unexpected("handshake not sent");
      auto reply = connection.read_frame();
      if (!reply) return std::unexpected("no handshake reply");
      if (!base::is_valid_utf8(*reply) || !base::parse_arguments(*reply))
        return std::unexpected("handshake reply is no JSON");
      return connection;
    }
  }
  return std::unexpected("no Discord socket");
}

DiscordConnection& DiscordConnection::operator=(DiscordConnection&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, and other is left with -1 so that its destructor
    // closes nothing.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DiscordConnection::~DiscordConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool DiscordConnection::write_frame(Opcode op, const std::string& payload) {
  std::string frame = encode_frame(op, payload);
  const char* data = frame.data();
  std::size_t left = frame.size();
  while (left > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would by default
    // end the process. send may take only part of the frame, hence the loop.
    ssize_t sent = ::send(fd_, data, left, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    left -= static_cast<std::size_t>(sent);
  }
  return true;
}

std::optional<std::string> DiscordConnection::read_frame() {
  unsigned char header[8];
  if (!read_exactly(fd_, reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  std::uint32_t length = get_u32(header + 4);
  // The length comes from the peer, so it is bounded before that much memory is allocated.
  if (length > kMaxFrameBytes) return std::nullopt;
  std::string payload(length, '\0');
  if (!read_exactly(fd_, payload.data(), length)) return std::nullopt;
  return payload;
}

bool DiscordConnection::set_activity(const nlohmann::json& activity, std::int64_t pid) {
  nlohmann::json frame = {{"cmd", "SET_ACTIVITY"},
                          {"args", {{"pid", pid}, {"activity", activity}}},
                          {"nonce", uuid_v4()}};
  // true means the frame was written; no reply is read here.
  return write_frame(Opcode::frame, frame.dump());
}

// Only sends the frame; the descriptor stays open until the connection is destroyed or assigned
// over.
bool DiscordConnection::send_close() { return write_frame(Opcode::close, "{}"); }

}  // namespace zelmo::discord
