// The LAN address as the server reports it, in network namespaces this test
// makes for itself (`unshare -rn`): nothing leaves the machine, and the
// interfaces and routes are exactly the ones set up here.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "remote/remote_server.hpp"
#include "support/command_harness.hpp"

namespace zelmo::remote {
namespace {

constexpr const char* kExpectVariable = "ZELMO_REMOTE_NETNS_EXPECT";

// Runs only inside the namespace the test below made.
TEST(RemoteLanInNamespace, StatusUrls) {
  const char* expected = std::getenv(kExpectVariable);
  if (!expected) GTEST_SKIP() << "run by RemoteLanAddress.InNetworkNamespacesOfItsOwn";
  EXPECT_EQ(detect_lan_ip(default_probe_targets()), expected);
  testing::CommandHarness harness;
  RemoteServerOptions options;
  options.bind_address = "127.0.0.1";
  RemoteServer server(harness.app, options);
  auto status = server.status();
  std::string token = status["token"];
  std::string loopback_url = "http://127.0.0.1:11470/remote?token=" + token;
  EXPECT_EQ(status["local_ip"], expected);
  if (std::string(expected) == "127.0.0.1") {
    EXPECT_EQ(status["all_urls"], commands::AnswerJson::array({loopback_url}));
    EXPECT_EQ(status["remote_url"], loopback_url);
  } else {
    std::string lan_url = "http://" + std::string(expected) + ":11470/remote?token=" + token;
    EXPECT_EQ(status["all_urls"], commands::AnswerJson::array({lan_url, loopback_url}));
    EXPECT_EQ(status["remote_url"], lan_url);
  }
}

TEST(RemoteLanAddress, InNetworkNamespacesOfItsOwn) {
  if (std::getenv(kExpectVariable)) GTEST_SKIP();
  if (std::system("unshare -rn true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no user network namespaces here";
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  auto inside = [&](const std::string& setup, const std::string& expect) {
    std::string command = std::string(kExpectVariable) + "=" + expect + " unshare -rn sh -c '" + setup +
                          " && exec \"" + self + "\" --gtest_filter=RemoteLanInNamespace.StatusUrls' >/dev/null";
    return std::system(command.c_str()) == 0;
  };
  EXPECT_TRUE(inside("ip link set lo up", "127.0.0.1"));
  // A documentation address (TEST-NET-1) with a default route through it; a
  // veth pair stands in where the dummy driver is not loaded. IPv6 stays off so
  // the new links send no solicitations of their own, even inside the namespace.
  EXPECT_TRUE(inside(
      "(echo 1 > /proc/sys/net/ipv6/conf/all/disable_ipv6; echo 1 > /proc/sys/net/ipv6/conf/default/disable_ipv6) "
      "2>/dev/null; ip link set lo up && (ip link add z0 type dummy 2>/dev/null || ip link add z0 type veth peer name z1) && "
      "ip addr add 192.0.2.10/24 dev z0 && ip link set z0 up && (ip link set z1 up 2>/dev/null; true) && "
      "ip route add default via 192.0.2.1",
      "192.0.2.10"));
}

}  // namespace
}  // namespace zelmo::remote
