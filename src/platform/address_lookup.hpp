#pragma once
// The addresses a URL leads to, and whether they may be used as a source's
// address before anything is fetched from it: the same rules a transfer
// follows when it connects (address_rules.hpp), applied to every address the
// URL's host resolves to.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/address_rules.hpp"

namespace zelmo::platform {

// Host and port of a URL as libcurl reads it (IPv4 spellings normalised);
// without a port in the URL, the scheme's when `flags` holds
// CURLU_DEFAULT_PORT, else 0.
std::optional<std::pair<std::string, std::uint16_t>> url_host_port(const char* url, unsigned flags);

// The addresses the system resolver gives for a host name; none when it
// knows none.
std::vector<IpAddress> resolve_host(const std::string& host);

struct UrlAddressVerdict {
  bool allowed = true;
  // Refused only because local network sources are off: turning them on
  // would let it through.
  bool local_network = false;
  std::string refusal;
};

// Judges every address the URL's host leads to (a literal address as
// written, a name through `resolve`, which a literal never reaches) as the
// first hop of a transfer under `policy`. A name that resolves to nothing is
// let through: its downloads are judged again when they connect.
UrlAddressVerdict judge_url_addresses(const AddressPolicy& policy, std::string_view url, const HostResolver& resolve);

// The same for a host and port already taken from a URL.
UrlAddressVerdict judge_host_addresses(const AddressPolicy& policy, const std::string& host, std::uint16_t port,
                                       const HostResolver& resolve);

}  // namespace zelmo::platform
