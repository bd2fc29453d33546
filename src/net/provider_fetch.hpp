#pragma once
// Downloads from a playlist provider (playlists, Xtream answers, guide
// feeds): one request through the network (net/request.hpp), streamed,
// bounded in size and in time (stopped when the provider goes silent, and
// when the whole answer takes too long), with error texts that never carry a
// credential.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

#include "net/network.hpp"
#include "net/request.hpp"
#include "platform/http_client.hpp"

namespace zelmo::net {

// The longest a whole download may take, from the request to the last byte,
// however steadily the provider trickles.
inline constexpr std::chrono::minutes kProviderDownloadDeadline{10};

// A provider that sends less than this within `kProviderSilence` has
// stopped sending: a byte now and then must not hold a sync for the whole
// deadline.
inline constexpr std::size_t kProviderSilenceBytes = 4 * 1024;
inline constexpr std::chrono::seconds kProviderSilence{30};

struct ProviderRequest {
  std::string url;
  std::optional<std::string> user_agent;
  std::size_t max_bytes = 0;
  // Until the head, nothing at all may arrive for this long; from then on,
  // fewer than `silence_bytes` of the body within it ends the download.
  std::chrono::milliseconds stall_timeout{kProviderSilence};
  std::size_t silence_bytes = kProviderSilenceBytes;
  std::chrono::milliseconds connect_timeout{30'000};
  std::chrono::milliseconds deadline{kProviderDownloadDeadline};
  // Hears the response head of an answer that is not an error, before the
  // body: a caller that paces its work by the announced length reads it here.
  std::function<void(const platform::HttpResponseHead&)> on_head;
};

// Streams the body into `consume`. Errors: "Network error: {reason}",
// "The provider answered HTTP {status}", "The provider's answer is larger
// than {n} MB" (`kUnpackedTooLarge` for a body sent compressed), "The
// provider stopped sending", "The provider's answer took longer than {n}
// minutes", "Only http and https addresses are supported". A stop by the consumer is a
// success; the caller knows why it stopped.
std::expected<void, std::string> fetch_streaming(const Network& network, const ProviderRequest& request,
                                                 const std::function<ChunkVerdict(std::string_view)>& consume);

inline constexpr std::string_view kUnpackedTooLarge = "The provider's answer was too large once unpacked";
inline constexpr std::string_view kProviderStoppedSending = "The provider stopped sending";

// The whole body as text, within `request.max_bytes`.
std::expected<std::string, std::string> fetch_text(const Network& network, const ProviderRequest& request);

// "scheme://host[:port]" of a URL, for log lines.
std::string url_origin(std::string_view url);

}  // namespace zelmo::net
