#pragma once
// The first and cheapest stage of a stream check: one GET through the
// network (the probes of one command call share it; its proxy is also what
// the media tool is started with) tells whether a stream URL is usable at all. Filler clips are
// known by their URL without a request; the status code maps to alive, dead
// or geoblocked; an HLS playlist is read (at most 2 MiB) and its keys tell
// whether a DRM system guards it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/network.hpp"
#include "net/user_agent.hpp"
#include "probe/probe_records.hpp"

namespace zelmo::probe {

// The agent sent when the caller names none (or only blanks).
inline constexpr std::string_view kProbeDefaultUserAgent = net::kDefaultUserAgent;
// Redirects a probe follows; one more fails the request.
inline constexpr std::size_t kProbeMaxRedirections = 10;
// The most of a playlist body that is read and searched for keys.
inline constexpr std::size_t kMaxPlaylistBytes = 2 * 1024 * 1024;

// `timeoutSecs` as the probe's time limit: absent 8 s, else held to 2..30 s.
std::chrono::milliseconds normalize_probe_timeout(std::optional<double> seconds);

// Whether the URL, lower-cased, names a known filler clip anywhere.
bool is_placeholder_stream_url(std::string_view url);

// The DRM system a playlist's keys name ("Widevine", "FairPlay",
// "PlayReady", "Sample-AES"), searched over the whole text once it has a key
// line at all; plain AES-128 is none.
std::optional<std::string> detect_hls_drm(std::string_view playlist);

struct HttpProbeOutcome {
  std::optional<std::uint64_t> latency_ms;  // none when no request was made
  std::string status;
  std::string url;  // as passed in
  std::optional<std::string> error_reason;
  std::optional<std::uint16_t> http_status;
};

// The probe itself: it sends exactly `user_agent`, and no User-Agent header
// without one. Never fails; every failure is an outcome. `limit` bounds the
// whole request, a playlist's body included.
HttpProbeOutcome probe_stream_url(const net::Network& network, const std::string& url,
                                  const std::optional<std::string>& user_agent, std::chrono::milliseconds limit);

// `probe_stream_url` with a blank or absent agent replaced by the default one.
HttpProbeOutcome probe_http(const net::Network& network, const std::string& url,
                            const std::optional<std::string>& user_agent, std::chrono::milliseconds limit);

}  // namespace zelmo::probe
