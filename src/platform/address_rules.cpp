/*
 * Decides whether an outgoing connection may go to an address. Raw socket addresses and URL hosts
 * become `IpAddress` values, `classify` sorts these into kinds, and `connection_refusal` turns
 * kind, port and policy into a refusal text or nothing. `TransferAddressGuard` applies that along
 * a transfer's redirects: a hop is checked first and recorded with `sent` afterwards, because the
 * record tightens the rule for later hops. `OwnListeningPorts` is a separate register with its own
 * lock.
 */
#include "platform/address_rules.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace zelmo::platform {

namespace {

bool starts_with(const IpAddress& address, std::initializer_list<std::uint8_t> prefix) {
  return std::equal(prefix.begin(), prefix.end(), address.bytes.begin());
}

bool zero_between(const IpAddress& address, std::size_t begin, std::size_t end) {
  return std::all_of(address.bytes.begin() + begin, address.bytes.begin() + end, [](std::uint8_t b) { return b == 0; });
}

// Mapped, NAT64 and IPv4-compatible forms all keep the IPv4 address in the last four bytes.
IpAddress embedded_v4(const IpAddress& address) {
  return IpAddress::v4_of(address.bytes[12], address.bytes[13], address.bytes[14], address.bytes[15]);
}

bool is_v4_mapped(const IpAddress& address) {
  return address.v6 && zero_between(address, 0, 10) && address.bytes[10] == 0xFF && address.bytes[11] == 0xFF;
}

AddressKind classify_v4(const IpAddress& address) {
  auto [a, b, c, d] = std::array{address.bytes[0], address.bytes[1], address.bytes[2], address.bytes[3]};
  if (a == 0) return AddressKind::unspecified;
  if (a == 127) return AddressKind::loopback;
  if (a == 169 && b == 254) return c == 169 && d == 254 ? AddressKind::cloud_metadata : AddressKind::link_local;
  // Alibaba Cloud's and Oracle Cloud's metadata services.
  if (a == 100 && b == 100 && c == 100 && d == 200) return AddressKind::cloud_metadata;
  if (a == 192 && b == 0 && c == 0 && d == 192) return AddressKind::cloud_metadata;
  if (a == 10) return AddressKind::local_network;
  // The mask keeps the upper four bits, so b runs from 16 to 31: 31 & 0xF0 is 16, but 32 & 0xF0 is
  // 32.
  if (a == 172 && (b & 0xF0) == 16) return AddressKind::local_network;
  if (a == 192 && b == 168) return AddressKind::local_network;
  // The upper two bits must be 01, so b runs from 64 to 127.
  if (a == 100 && (b & 0xC0) == 64) return AddressKind::local_network;  // carrier-grade NAT
  if (a >= 224) return AddressKind::not_a_host;                          // multicast, reserved, broadcast
  return AddressKind::public_internet;
}

AddressKind classify_v6(const IpAddress& address) {
  static const IpAddress kAwsMetadata = [] {
    IpAddress ip{true, {}};
    inet_pton(AF_INET6, "fd00:ec2::254", ip.bytes.data());
    return ip;
  }();
  const auto& bytes = address.bytes;
  if (is_v4_mapped(address)) return classify_v4(embedded_v4(address));
  if (starts_with(address, {0x00, 0x64, 0xFF, 0x9B}) && zero_between(address, 4, 12))
    return classify_v4(embedded_v4(address));  // NAT64
  // Must precede the twelve-zero-byte test below, which :: and ::1 would also meet.
  if (zero_between(address, 0, 15)) {
    if (bytes[15] == 0) return AddressKind::unspecified;
    if (bytes[15] == 1) return AddressKind::loopback;
  }
  if (zero_between(address, 0, 12)) return AddressKind::not_a_host;  // the retired IPv4-compatible form
  // This address lies inside the unique local range, so testing that range first would make it a
  // local address the user can allow.
  if (address == kAwsMetadata) return AddressKind::cloud_metadata;
  // Ten bits are fixed, so the second byte runs from 0x80 to 0xBF.
  if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) return AddressKind::link_local;
  if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0xC0) return AddressKind::local_network;  // site-local, retired
  // Ignoring the lowest bit accepts both 0xFC and 0xFD.
  if ((bytes[0] & 0xFE) == 0xFC) return AddressKind::local_network;                      // unique local
  if (bytes[0] == 0xFF) return AddressKind::not_a_host;                                  // multicast
  return AddressKind::public_internet;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string refused(std::string_view reason) { return std::string(kRefusedByPolicy) + std::string(reason); }

}  // namespace

std::optional<std::pair<IpAddress, std::uint16_t>> address_of(const sockaddr* address, socklen_t length) {
  if (!address) return std::nullopt;
  // The length is checked before the copy, so a truncated socket address is never read past its
  // end; other families give nothing.
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    sockaddr_in in;
    std::memcpy(&in, address, sizeof in);
    IpAddress ip;
    std::memcpy(ip.bytes.data(), &in.sin_addr, 4);
    return std::pair{ip, ntohs(in.sin_port)};
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    sockaddr_in6 in6;
    std::memcpy(&in6, address, sizeof in6);
    IpAddress ip{true, {}};
    std::memcpy(ip.bytes.data(), &in6.sin6_addr, 16);
    return std::pair{ip, ntohs(in6.sin6_port)};
  }
  return std::nullopt;
}

std::optional<IpAddress> parse_ip_address(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  if (text.empty() || text.size() > 64) return std::nullopt;
  if (text.find(':') != std::string_view::npos) {
    // `inet_pton` does not take a zone, so "fe80::1%eth0" is read as "fe80::1"; without a "%" the
    // whole text is kept.
    std::string plain(text.substr(0, text.find('%')));
    IpAddress ip{true, {}};
    if (inet_pton(AF_INET6, plain.c_str(), ip.bytes.data()) != 1) return std::nullopt;
    return ip;
  }
  // "127.0.0.1." is the same address as a fully qualified name; inet_aton
  // would take it for a name.
  if (text.size() > 1 && text.back() == '.' && text[text.size() - 2] != '.') text.remove_suffix(1);
  // inet_aton takes the spellings a resolver takes, and stops at a space.
  bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    // Hexadecimal letters also let a name such as "cafe" through this filter; `inet_aton` then
    // rejects it, so it still counts as a name.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x' || c == 'X' ||
           c == '.';
  });
  if (!plain) return std::nullopt;
  std::string copy(text);
  in_addr v4{};
  if (inet_aton(copy.c_str(), &v4) == 0) return std::nullopt;
  IpAddress ip;
  // `inet_aton` stores the address in network order, so the bytes copy straight across: "127.1"
  // becomes 127, 0, 0, 1.
  std::memcpy(ip.bytes.data(), &v4, 4);
  return ip;
}

std::string to_string(const IpAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text);
  return text;
}

bool same_host(const IpAddress& a, const IpAddress& b) {
  return (is_v4_mapped(a) ? embedded_v4(a) : a) == (is_v4_mapped(b) ? embedded_v4(b) : b);
}

AddressKind classify(const IpAddress& address) { return address.v6 ? classify_v6(address) : classify_v4(address); }

bool is_cloud_metadata_host(std::string_view host) {
  std::string name = lower(host);
  // A fully qualified spelling, "metadata.google.internal.", must match as well; one dot is
  // removed.
  if (name.ends_with('.')) name.pop_back();
  static const char* const kNames[] = {"metadata", "metadata.google.internal", "metadata.goog", "instance-data",
                                       "instance-data.ec2.internal"};
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; });
}

std::optional<std::string> connection_refusal(const AddressPolicy& policy, const IpAddress& address,
                                              std::uint16_t port, bool after_public) {
  AddressKind kind = classify(address);
  std::string text = to_string(address);
  bool on_this_machine = kind == AddressKind::loopback || kind == AddressKind::unspecified;
  // Runs before the kinds are told apart, so allowing the local network does not open these ports.
  // The unspecified address is included because connecting to it can reach this machine.
  if (on_this_machine && std::ranges::find(policy.own_ports, port) != policy.own_ports.end())
    return refused("port " + std::to_string(port) + " of " + text + " is the desktop's own service");
  switch (kind) {
    case AddressKind::cloud_metadata:
      return refused(text + " is a cloud metadata address");
    case AddressKind::link_local:
      return refused(text + " is a link-local address");
    case AddressKind::unspecified:
    case AddressKind::not_a_host:
      return refused(text + " is not the address of a single host");
    case AddressKind::loopback:
    case AddressKind::local_network:
      // Comes before the policy test: a redirect from a public address is refused even when local
      // sources are on.
      if (after_public) return refused("a redirect from a public address may not lead to the local address " + text);
      if (!policy.allow_local_network)
        return refused(text + " is a local address (turn on local network sources in the settings to allow it)");
      return std::nullopt;
    case AddressKind::public_internet:
      return std::nullopt;
  }
  return std::nullopt;
}

// An empty answer is stored too, so an unknown name is not looked up again. Later insertions leave
// the returned reference valid, as `std::map` does not move its entries.
const std::vector<IpAddress>& TransferAddressGuard::proxied_addresses(const std::string& host) {
  auto found = looked_up_.find(host);
  if (found == looked_up_.end()) found = looked_up_.emplace(host, proxied_names_(host)).first;
  return found->second;
}

std::optional<std::string> TransferAddressGuard::check_target(const std::string& host, std::uint16_t port) {
  if (is_cloud_metadata_host(host)) return refused(host + " is a cloud metadata host");
  // An address written in the URL is where a proxy (the user's choice) would
  // connect; without one it is the peer itself.
  if (auto literal = parse_ip_address(host)) return connection_refusal(policy_, *literal, port, after_public_);
  // Without the proxy resolver a name passes here, and `check` judges the peer address instead.
  if (!proxied_names_) return std::nullopt;
  for (const IpAddress& address : proxied_addresses(host))
    if (auto refusal = connection_refusal(policy_, address, port, after_public_)) return refusal;
  return std::nullopt;
}

std::optional<std::string> TransferAddressGuard::check(const Hop& hop) {
  if (auto refusal = check_target(hop.url_host, hop.url_port)) return refusal;
  // Through a proxy the peer is the proxy itself, which the user may well run on a local address,
  // so only the target is judged.
  if (hop.via_proxy) return std::nullopt;
  return connection_refusal(policy_, hop.peer, hop.peer_port, after_public_);
}

void TransferAddressGuard::sent(const Hop& hop) {
  // Stays true for a name sent through a proxy with no resolver to ask: an unknown destination
  // counts as public, which keeps a later local redirect refused.
  bool public_hop = true;
  if (auto literal = parse_ip_address(hop.url_host)) {
    public_hop = classify(*literal) == AddressKind::public_internet;
  } else if (proxied_names_) {
    // A name the proxy may resolve to any of its addresses counts as public
    // when one of them is (or none is known here).
    const auto& addresses = proxied_addresses(hop.url_host);
    public_hop = addresses.empty() || std::ranges::any_of(addresses, [](const IpAddress& address) {
                   return classify(address) == AddressKind::public_internet;
                 });
    // On a direct connection the real peer can also make the hop public, even when the looked-up
    // addresses were all local.
    if (!hop.via_proxy) public_hop = public_hop || classify(hop.peer) == AddressKind::public_internet;
  } else if (!hop.via_proxy) {
    public_hop = classify(hop.peer) == AddressKind::public_internet;
  }
  after_public_ = after_public_ || public_hop;
}

void OwnListeningPorts::add(std::uint16_t port) {
  std::lock_guard lock(mutex_);
  // A port added twice is kept once.
  if (std::ranges::find(ports_, port) == ports_.end()) ports_.push_back(port);
}

std::vector<std::uint16_t> OwnListeningPorts::list() const {
  std::lock_guard lock(mutex_);
  // Copied while the lock is held, so the caller's list is unaffected by later additions.
  return ports_;
}

}  // namespace zelmo::platform
