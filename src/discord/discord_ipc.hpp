#pragma once
// Discord's local IPC, as the presence worker speaks it: frames of an 8-byte
// header (opcode and payload length, both little-endian 32-bit) and a UTF-8
// JSON payload, over the Unix socket `discord-ipc-N` the Discord client
// listens on.
//
// The socket is looked for in folders other users may write to (/tmp), so
// one is taken only when it is a socket of this user and the process at the
// other end runs as this user too: a socket planted by someone else would
// read what the user watches.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelmo::discord {

// A reply frame larger than this drops the connection: its length comes
// from the peer, and a handshake answer is a few hundred bytes.
inline constexpr std::uint32_t kMaxFrameBytes = 64 * 1024;

enum class Opcode : std::uint32_t { handshake = 0, frame = 1, close = 2 };

// How a socket path is checked: the file's owner and kind (`lstat`, so a
// link is never followed) and the uid it must have.
struct SocketChecks {
  std::function<int(const char*, struct stat*)> lstat = [](const char* path, struct stat* st) {
    return ::lstat(path, st);
  };
  uid_t uid = ::getuid();
};

// The folders searched, in order: $XDG_RUNTIME_DIR and the Flatpak and Snap
// folders below it, $TMPDIR, then /tmp.
std::vector<std::filesystem::path> discord_socket_folders();

// One frame in its wire form.
std::string encode_frame(Opcode op, const std::string& payload);

// A random version-4 UUID in hyphenated text.
std::string uuid_v4();

class DiscordConnection {
 public:
  // Opens the first acceptable socket `discord-ipc-0` … `discord-ipc-9` of
  // the folders in order and shakes hands with `application_id`; the reason
  // when none answers.
  static std::expected<DiscordConnection, std::string> open(const std::string& application_id,
                                                             const SocketChecks& checks = {});

  DiscordConnection(DiscordConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  DiscordConnection& operator=(DiscordConnection&& other) noexcept;
  DiscordConnection(const DiscordConnection&) = delete;
  DiscordConnection& operator=(const DiscordConnection&) = delete;
  ~DiscordConnection();

  // SET_ACTIVITY with `activity` (null clears it) for process `pid`.
  bool set_activity(const nlohmann::json& activity, std::int64_t pid);
  // The close frame; the socket itself closes with the connection.
  bool send_close();

 private:
  explicit DiscordConnection(int fd) : fd_(fd) {}
  bool write_frame(Opcode op, const std::string& payload);
  std::optional<std::string> read_frame();

  int fd_ = -1;
};

// The socket `path` as open() takes it: a socket owned by `checks.uid` whose
// peer runs as that uid; the connected descriptor, or -1.
int connect_checked_socket(const std::filesystem::path& path, const SocketChecks& checks);

}  // namespace zelmo::discord
