#include "net/player_fetch.hpp"

#include <curl/curl.h>

#include <algorithm>

#include "base/ascii_text.hpp"
#include "base/stream_url.hpp"
#include "base/url_scheme.hpp"
#include "commands/state_registry.hpp"
#include "net/network.hpp"
#include "platform/address_lookup.hpp"

namespace zelmo::net {

namespace {

bool is_multicast(const platform::IpAddress& address) {
  if (!address.v6) return (address.bytes[0] & 0xF0) == 0xE0;
  const auto& bytes = address.bytes;
  const bool mapped = std::all_of(bytes.begin(), bytes.begin() + 10, [](std::uint8_t b) { return b == 0; }) &&
                      bytes[10] == 0xFF && bytes[11] == 0xFF;
  if (mapped) return (bytes[12] & 0xF0) == 0xE0;
  return bytes[0] == 0xFF;
}

// The part of "<scheme>://<authority>/..." that names the host.
std::string_view authority_text(std::string_view url) {
  std::string_view rest = url.substr(url.find("://") + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

// Where URL readers part ways: an empty authority ("http:///host/", which
// libcurl reads as a host and the players as none) and a backslash (a "/"
// to some readers, part of a name or user to others). Such a URL names no
// host that can be judged the way the player will read it.
bool ambiguous_authority(std::string_view url) {
  std::string_view rest = url.substr(url.find("://") + 3);
  const std::string_view authority = authority_text(url);
  return rest.starts_with('/') || authority.find('\\') != std::string_view::npos;
}

// The host part of "udp://[user@]host[:port]...", as written.
std::string_view udp_host_text(std::string_view url) {
  std::string_view rest = authority_text(url);
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

std::string local_stream_refusal(std::string_view what) {
  return std::string(platform::kRefusedByPolicy) + std::string(what) +
         " is a stream of the local network (turn on local network sources in the settings to allow it)";
}

bool holds_line_break(const nlohmann::json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().find_first_of("\r\n") != std::string::npos;
  if (value.is_array() || value.is_object())
    return std::ranges::any_of(value, [](const nlohmann::json& item) { return holds_line_break(item); });
  return false;
}

// The option a property name sets, without the prefixes that reach it.
std::string_view bare_option_name(std::string_view name) {
  if (name.starts_with("--")) name.remove_prefix(2);
  for (std::string_view prefix : {"options/", "file-local-options/"})
    if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
  return name;
}

}  // namespace

std::optional<std::string> refuse_player_fetch(const platform::AddressPolicy& policy, std::string_view url,
                                               const platform::HostResolver& resolve) {
  if (!base::is_network_stream_url(url)) return std::nullopt;
  constexpr std::string_view kUnjudged = "refused stream address: not a URL whose host can be judged";
  if (ambiguous_authority(url)) return std::string(kUnjudged);
  if (base::url_scheme(url) == std::optional<std::string>("udp")) {
    // A player receives a multicast group or listens on a port of this
    // machine: no single host to judge, but the local network all the same.
    std::string_view host = udp_host_text(url);
    auto literal = platform::parse_ip_address(host);
    if (host.empty() || (literal && is_multicast(*literal))) {
      if (policy.allow_local_network) return std::nullopt;
      return local_stream_refusal(host.empty() ? std::string_view("a port of this machine") : host);
    }
  }
  // Spaces pass as the players take them; a control character makes the
  // URL one nobody can judge, so it is refused as invalid.
  auto target = platform::url_host_port(std::string(url).c_str(),
                                        CURLU_DEFAULT_PORT | CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE);
  if (!target || target->first.empty()) return std::string(kUnjudged);
  auto verdict = platform::judge_host_addresses(policy, target->first, target->second, resolve);
  if (verdict.allowed) return std::nullopt;
  return verdict.refusal;
}

void DesktopStreamUrls::add(std::string url) {
  std::lock_guard lock(mutex_);
  if (std::ranges::find(urls_, url) != urls_.end()) return;
  if (urls_.size() >= kKept) urls_.erase(urls_.begin());
  urls_.push_back(std::move(url));
}

bool DesktopStreamUrls::holds(std::string_view url) const {
  std::lock_guard lock(mutex_);
  return std::ranges::find(urls_, url) != urls_.end();
}

std::optional<std::string> refuse_page_stream_fetch(const commands::AppHandle& app, std::string_view url) {
  if (auto own = app.states().try_get<DesktopStreamUrls>(); own && own->holds(url)) return std::nullopt;
  return refuse_player_fetch(address_policy(app), url, platform::resolve_host);
}

std::optional<std::string> refuse_header_property(std::string_view name, const nlohmann::json& value) {
  const std::string lowered = base::ascii_lower(bare_option_name(name));
  const std::string_view option = lowered;
  const bool sent_as_header = option == "user-agent" || option == "referrer" || option.starts_with("http-header-fields") ||
                              option.starts_with("stream-lavf-o") || option.starts_with("demuxer-lavf-o");
  if (!sent_as_header || !holds_line_break(value)) return std::nullopt;
  return "refused " + std::string(name) + ": it holds a line break";
}

std::optional<std::string> refuse_header_text(std::string_view what, std::string_view value) {
  if (value.find_first_of("\r\n") == std::string_view::npos) return std::nullopt;
  return "refused " + std::string(what) + ": it holds a line break";
}

}  // namespace zelmo::net
