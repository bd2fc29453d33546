// Where a process listens, read from /proc for a real child process: one
// listener on the address of each case, beside a socket that is bound but
// does not listen (which must not count).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/listening_sockets.hpp"

namespace zelmo::platform {
namespace listening_sockets_test {

// A child that listens on `address` (any port) and waits to be killed.
class Listener {
 public:
  Listener(int family, const char* address) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls in the child of a threaded process.
      sockaddr_storage storage{};
      socklen_t size = 0;
      if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &in->sin_addr);
        size = sizeof *in;
      } else {
        auto* in = reinterpret_cast<sockaddr_in6*>(&storage);
        in->sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, address, &in->sin6_addr);
        size = sizeof *in;
      }
      int fd = ::socket(family, SOCK_STREAM, 0);
      int on = 1;
      if (family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
      std::uint16_t port = 0;
      if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), size) == 0 && ::listen(fd, 1) == 0) {
        socklen_t got = sizeof storage;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &got);
        port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
      }
      // Bound on the loopback, never listening.
      int quiet = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in loop{};
      loop.sin_family = AF_INET;
      loop.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      (void)::bind(quiet, reinterpret_cast<sockaddr*>(&loop), sizeof loop);
      (void)::write(ready[1], &port, sizeof port);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    if (::read(ready[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    ::close(ready[0]);
  }
  ~Listener() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

TEST(ListeningTcpAddresses, TheChildsOwnListenerWithWhetherItIsLoopback) {
  struct Case {
    int family;
    const char* address;
    bool loopback;
  };
  for (auto [family, address, loopback] : {Case{AF_INET, "127.0.0.1", true}, Case{AF_INET, "127.0.0.53", true},
                                           Case{AF_INET, "0.0.0.0", false}, Case{AF_INET6, "::1", true},
                                           Case{AF_INET6, "::", false}}) {
    Listener child(family, address);
    ASSERT_GT(child.pid(), 0);
    if (child.port() == 0 && family == AF_INET6) continue;  // no IPv6 here
    ASSERT_NE(child.port(), 0) << address;
    auto found = listening_tcp_addresses(child.pid());
    ASSERT_TRUE(found.has_value()) << found.error();
    ASSERT_EQ(found->size(), 1u) << address;
    EXPECT_EQ(found->front(), (ListeningAddress{address, child.port(), loopback})) << address;
  }
  EXPECT_EQ(endpoint_text({"::", 8090, false}), "[::]:8090");
  EXPECT_EQ(endpoint_text({"127.0.0.1", 8090, true}), "127.0.0.1:8090");
}

TEST(ListeningTcpAddresses, AProcessThatIsGoneIsAnError) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  EXPECT_FALSE(listening_tcp_addresses(pid).has_value());
}

}  // namespace listening_sockets_test
}  // namespace zelmo::platform
