/*
 * Judges a URL before it is fetched by finding the addresses its host leads to and putting each
 * through the connection rules. The URL is split into host and port, a literal host is taken as it
 * stands, and another host goes through the caller's resolver. The first refused address decides
 * the verdict.
 */
#include "platform/address_lookup.hpp"

#include <curl/curl.h>
#include <netdb.h>

#include <cstdlib>

namespace zelmo::platform {

std::optional<std::pair<std::string, std::uint16_t>> url_host_port(const char* url, unsigned flags) {
  CURLU* parsed = curl_url();
  if (!parsed) return std::nullopt;
  std::optional<std::pair<std::string, std::uint16_t>> out;
  char* host = nullptr;
  char* port = nullptr;
  // The default-port flag is masked out of the parse and passed only to the port's read below,
  // where it fills in the scheme's port.
  if (curl_url_set(parsed, CURLUPART_URL, url, flags & ~CURLU_DEFAULT_PORT) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    // Stays 0 when the URL names no port and no default was asked for.
    long number = 0;
    if (curl_url_get(parsed, CURLUPART_PORT, &port, flags & CURLU_DEFAULT_PORT) == CURLUE_OK) number = std::atol(port);
    out.emplace(host, static_cast<std::uint16_t>(number));
  }
  // Both pointers may still be null here, which `curl_free` accepts.
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(parsed);
  return out;
}

std::vector<IpAddress> resolve_host(const std::string& host) {
  std::vector<IpAddress> found;
  addrinfo hints{};
  // One socket type, or the resolver would list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0) {
    for (addrinfo* entry = list; entry; entry = entry->ai_next)
      if (auto address = address_of(entry->ai_addr, entry->ai_addrlen)) found.push_back(address->first);
    freeaddrinfo(list);
  }
  return found;
}

UrlAddressVerdict judge_url_addresses(const AddressPolicy& policy, std::string_view url, const HostResolver& resolve) {
  auto target = url_host_port(std::string(url).c_str(), CURLU_DEFAULT_PORT);
  if (!target) return {.allowed = false, .refusal = "invalid URL"};
  return judge_host_addresses(policy, target->first, target->second, resolve);
}

UrlAddressVerdict judge_host_addresses(const AddressPolicy& policy, const std::string& host, std::uint16_t port,
                                       const HostResolver& resolve) {
  if (is_cloud_metadata_host(host))
    return {.allowed = false, .refusal = std::string(kRefusedByPolicy) + host + " is a cloud metadata host"};
  std::vector<IpAddress> addresses;
  if (auto literal = parse_ip_address(host)) addresses.push_back(*literal);
  else addresses = resolve(host);
  // One refused address is enough, even when the others are public, since a connection could pick
  // any of them.
  for (const IpAddress& address : addresses) {
    // `false` because no earlier hop exists before a first connection.
    auto refusal = connection_refusal(policy, address, port, false);
    if (!refusal) continue;
    AddressKind kind = classify(address);
    bool only_local = (kind == AddressKind::loopback || kind == AddressKind::local_network) && !policy.allow_local_network;
    return {.allowed = false, .local_network = only_local, .refusal = *refusal};
  }
  return {};
}

}  // namespace zelmo::platform
