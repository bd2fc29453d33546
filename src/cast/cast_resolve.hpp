#pragma once
// Following a stream URL's redirects before it is cast: the receiver opens
// the URL itself, so it gets the one where the redirects end, fetched with
// the stream's own user agent.

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "net/network.hpp"

namespace zelmo::cast {

inline constexpr std::string_view kCastResolveUserAgent = "Mozilla/5.0 (compatible; Chromecast)";
inline constexpr std::size_t kCastResolveRedirects = 10;

struct CastResolveOptions {
  std::optional<std::string> user_agent;  // missing or "": the default above
  // A server that never answers must not hold the command for ever.
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds total_timeout{20000};
};

// The final URL (whatever its status), or "Failed to resolve URL: ...".
// `network`: the user's proxy, and where the redirects may lead (the user's
// LAN sources only when the user allowed them, never the desktop's own ports).
std::expected<std::string, std::string> resolve_cast_url(const net::Network& network, const std::string& url,
                                                         const CastResolveOptions& options);

}  // namespace zelmo::cast
