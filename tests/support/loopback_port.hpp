#pragma once
// A port for a test server that a program under test is told to use.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>

namespace zelmo::testing {

// A port of 127.0.0.1 that nothing holds at the moment of asking, taken
// below the system's ephemeral range: a port from inside it can meanwhile
// become the local end of some other test's outgoing connection, and the
// server started on it then fails to bind.
inline std::uint16_t free_loopback_port() {
  unsigned first_ephemeral = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> first_ephemeral;
  const unsigned high = first_ephemeral > 11000 ? first_ephemeral - 1 : 32767;
  std::mt19937 pick(std::random_device{}());
  std::uniform_int_distribution<unsigned> ports(10000, high);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const auto port = static_cast<std::uint16_t>(ports(pick));
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (free) return port;
  }
  return 0;
}

}  // namespace zelmo::testing
