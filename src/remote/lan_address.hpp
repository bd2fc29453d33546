#pragma once
// The computer's address on the local network, as a phone would reach it,
// and the URLs a phone can open. The address is found by "connecting" a UDP
// socket to a probe address: that sends nothing, it only makes the system
// pick the route and with it the source address.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelmo::remote {

inline constexpr std::string_view kLoopbackAddress = "127.0.0.1";

struct ProbeTarget {
  std::string address;  // dotted IPv4
  std::uint16_t port = 80;
};

// Two public addresses, then one gateway-style address in each private IPv4
// range; any one with a route gives the address that route leaves from.
std::vector<ProbeTarget> default_probe_targets();

// The source address the system would use towards `target`; none when it has
// no route there.
std::optional<std::string> probe_source_address(const ProbeTarget& target);

// An address a phone could use: anything but the loopback and the unspecified one.
bool is_lan_candidate(std::string_view address);

// The first probe with a usable source address, else "127.0.0.1".
std::string detect_lan_ip(const std::vector<ProbeTarget>& probes);

// "http://{address}:{port}/remote?token={token}".
std::string remote_url(std::string_view address, std::uint16_t port, std::string_view token);
// The LAN address's URL first when there is one, then always the loopback one.
std::vector<std::string> remote_urls(std::string_view lan_address, std::uint16_t port, std::string_view token);

}  // namespace zelmo::remote
