#pragma once
// Where outgoing HTTP may connect. The page's fetches and the provider syncs
// take addresses from outside (a page script, a playlist, a redirect), so the
// address a connection really goes to, once resolved, is checked against
// what the user allows: this machine and the local network only when the
// user has turned on local network sources, never the link-local range, a
// cloud metadata service, an address that is no single host, or the
// desktop's own listening ports, and never a local address reached through a
// redirect from a public one.
//
// Everything here is pure but the `OwnListeningPorts` register.

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelmo::platform {

// An IPv4 or IPv6 address as a socket connects to it.
struct IpAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};  // an IPv4 address in the first four

  static IpAddress v4_of(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return IpAddress{false, {a, b, c, d}};
  }
  bool operator==(const IpAddress&) const = default;
};

// The address of an AF_INET or AF_INET6 socket address, and its port.
std::optional<std::pair<IpAddress, std::uint16_t>> address_of(const sockaddr* address, socklen_t length);

// A literal address as a URL host or libcurl writes it: IPv6 with or without
// brackets (a zone is dropped), IPv4 also in the short, octal, hexadecimal
// and numeric spellings resolvers accept ("127.1", "0177.0.0.1",
// "2130706433", "0x7f.1") and with the trailing dot of a fully qualified
// name. Nothing for a name.
std::optional<IpAddress> parse_ip_address(std::string_view text);

std::string to_string(const IpAddress& address);

// Whether two addresses name the same host, an IPv4 address and its
// IPv4-mapped IPv6 form alike.
bool same_host(const IpAddress& a, const IpAddress& b);

enum class AddressKind {
  loopback,         // 127/8, ::1
  unspecified,      // 0/8, ::: on Linux a connection to it reaches this machine
  local_network,    // 10/8, 172.16/12, 192.168/16, 100.64/10, fc00::/7
  link_local,       // 169.254/16, fe80::/10
  cloud_metadata,   // the instance metadata services of cloud hosts
  not_a_host,       // multicast, broadcast, reserved
  public_internet,
};

// IPv4-mapped (::ffff:a.b.c.d) and NAT64 (64:ff9b::a.b.c.d) IPv6 addresses
// reach the IPv4 address inside them, and are classified as that address.
// The retired IPv4-compatible form (::a.b.c.d) reaches no IPv4 host on Linux
// (it is routed as IPv6, or not at all), so it is no single host.
AddressKind classify(const IpAddress& address);

// Host names of cloud metadata services; a name sent through a proxy is
// resolved there, out of sight of the address check.
bool is_cloud_metadata_host(std::string_view host);

struct AddressPolicy {
  // The user's `allowLanSources`: this machine and the local network.
  bool allow_local_network = false;
  // The desktop's own listening ports, refused on this machine always.
  std::vector<std::uint16_t> own_ports;
};

// The start of every refusal's text.
inline constexpr std::string_view kRefusedByPolicy = "Connection refused by policy: ";

// Why a connection to `address`:`port` is refused, or nothing when it may go.
// `after_public`: an earlier hop of the same transfer reached a public
// address, so this one is a redirect from it.
std::optional<std::string> connection_refusal(const AddressPolicy& policy, const IpAddress& address,
                                              std::uint16_t port, bool after_public);

// Where one connection of a transfer goes: the URL's host and port, and the
// peer the socket connects to, which is the user's proxy when one is used.
// A public peer may be taken as direct: the URL's host is checked either way.
struct Hop {
  std::string url_host;
  std::uint16_t url_port = 0;
  IpAddress peer;
  std::uint16_t peer_port = 0;
  bool via_proxy = false;
};

// The addresses a host name resolves to; none when it resolves to nothing.
using HostResolver = std::function<std::vector<IpAddress>(const std::string& host)>;

// The check of one transfer across its redirects: before each socket opens
// and before each request goes out on a connection, new or reused.
class TransferAddressGuard {
 public:
  // `proxied_names`, set when the transfer goes through a proxy: a proxy
  // (SOCKS with remote names, or HTTP) is handed the URL's host name and
  // resolves it where no socket check sees the address, so the name is
  // looked up through it first and every address it gives is judged as the
  // target. A name it resolves to nothing is left to the proxy.
  explicit TransferAddressGuard(AddressPolicy policy, HostResolver proxied_names = {})
      : policy_(std::move(policy)), proxied_names_(std::move(proxied_names)) {}

  // The URL's target alone, before anything connects: a metadata host name,
  // an address written in the URL in any spelling, and through a proxy the
  // addresses of a name.
  std::optional<std::string> check_target(const std::string& host, std::uint16_t port);
  // The target and the peer the socket connects to.
  std::optional<std::string> check(const Hop& hop);
  // Records a hop whose request goes out, for the redirect rule.
  void sent(const Hop& hop);

 private:
  // A name's addresses through the proxy's eyes, looked up once per transfer.
  const std::vector<IpAddress>& proxied_addresses(const std::string& host);

  AddressPolicy policy_;
  HostResolver proxied_names_;
  std::map<std::string, std::vector<IpAddress>> looked_up_;
  bool after_public_ = false;
};

// The ports the desktop itself listens on or talks to on this machine (the
// test bridge's, the torrent server's and its helper scripts', the phone
// remote's), as managed state. Thread-safe.
class OwnListeningPorts {
 public:
  void add(std::uint16_t port);
  std::vector<std::uint16_t> list() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint16_t> ports_;
};

}  // namespace zelmo::platform
