#pragma once
// The TCP addresses a process listens on, as the kernel tells: its open
// sockets (by inode, from /proc/<pid>/fd) found in the listening rows of
// /proc/<pid>/net/tcp and tcp6. How the desktop learns where a helper it
// started really listens, when the helper has no option to say.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace zelmo::platform {

struct ListeningAddress {
  std::string address;  // "127.0.0.1", "0.0.0.0", "::1", "::"
  std::uint16_t port = 0;
  bool loopback = false;  // 127.0.0.0/8, ::1 or ::ffff:127.x.y.z
  bool operator==(const ListeningAddress&) const = default;
};

// "[::1]:8090" or "127.0.0.1:8090".
std::string endpoint_text(const ListeningAddress& address);

// Fails when the process's descriptors cannot be read (it ended, or is not ours).
std::expected<std::vector<ListeningAddress>, std::string> listening_tcp_addresses(pid_t pid);

}  // namespace zelmo::platform
