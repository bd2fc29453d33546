/*
 * Judges a stream URL by one GET and turns the answer, or the lack of one, into a verdict. A known
 * filler URL is settled before the network is touched. Otherwise the status code of the response
 * head decides, with geoblocking tested ahead of alive. Only for an alive playlist is the body
 * read, and a DRM key found there replaces the alive verdict. One start time serves both the
 * reported latency and the deadline of the body read.
 */
#include "probe/http_probe.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/url_log_form.hpp"
#include "net/request.hpp"
#include "platform/http_client.hpp"

namespace zelmo::probe {

namespace {

using Clock = std::chrono::steady_clock;

// Compared with a lower-cased URL, so an entry with a capital letter would never match.
constexpr std::array<std::string_view, 4> kPlaceholderMarkers = {"/black.ts", "/blank.ts", "/placeholder.ts",
                                                                 "/null.ts"};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Tested before the alive check; otherwise these codes would end as plain dead "HTTP Error"
// verdicts.
bool is_geoblocked(int status) { return status == 403 || status == 423 || status == 426 || status == 451; }
// 302 is the one code outside 2xx that passes: a final 301 or 307 counts as dead.
bool is_alive(int status) { return (status >= 200 && status <= 299) || status == 302; }

}  // namespace

// NaN and infinity count as absent, since a NaN would pass through the clamp and has no defined
// rounding. Clamping first also keeps the product small: 0.5 gives 2000 ms, 2.5 gives 2500 ms and
// 45 gives 30000 ms.
std::chrono::milliseconds normalize_probe_timeout(std::optional<double> seconds) {
  double limit = seconds && std::isfinite(*seconds) ? *seconds : 8.0;
  limit = std::clamp(limit, 2.0, 30.0);
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(limit * 1000.0)));
}

bool is_placeholder_stream_url(std::string_view url) {
  const std::string lower = base::ascii_lower(url);
  return std::any_of(kPlaceholderMarkers.begin(), kPlaceholderMarkers.end(),
                     [&](std::string_view marker) { return contains(lower, marker); });
}

std::optional<std::string> detect_hls_drm(std::string_view playlist) {
  // Invalid UTF-8 never hides or forms an ASCII word, so the bytes are
  // searched as they are.
  const std::string text = base::ascii_lower(playlist);
  // Without a key tag, a DRM word elsewhere in the text, such as in a segment name, proves
  // nothing.
  if (!contains(text, "#ext-x-key") && !contains(text, "#ext-x-session-key")) return std::nullopt;
  if (contains(text, "com.widevine.alpha") || contains(text, "edef8ba9-79d6-4ace-a3c8-27dcd51d21ed")) return "Widevine";
  if (contains(text, "com.apple.streamingkeydelivery") || contains(text, "skd://")) return "FairPlay";
  if (contains(text, "playready") || contains(text, "9a04f079-9840-4286-ab92-e65be0885f95")) return "PlayReady";
  // Comes last because SAMPLE-AES is an encryption method that a named system's key line can carry
  // too; tested earlier, it would hide that system's name.
  if (contains(text, "sample-aes")) return "Sample-AES";
  return std::nullopt;
}

HttpProbeOutcome probe_stream_url(const net::Network& network, const std::string& url,
                                  const std::optional<std::string>& user_agent, std::chrono::milliseconds limit) {
  HttpProbeOutcome outcome;
  outcome.url = url;
  if (is_placeholder_stream_url(url)) {
    outcome.status = kStatusPlaceholder;
    outcome.error_reason = std::string(kReasonPlaceholder);
    outcome.http_status = 200;
    return outcome;
  }

  const auto started = Clock::now();
  const auto deadline = started + limit;
  auto elapsed_ms = [&] {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  };
  // Ends the probe for failures before a response head exists, so `http_status` stays empty.
  // Unclassified error text may quote the URL, hence the redaction before it reaches the verdict.
  auto failed = [&](const std::string& error) {
    outcome.latency_ms = elapsed_ms();
    outcome.status = kStatusDead;
    switch (platform::classify_http_failure(error)) {
      case platform::HttpFailureKind::timed_out:
        outcome.error_reason = std::string(kReasonTimedOut);
        break;
      case platform::HttpFailureKind::no_connection:
        outcome.error_reason = std::string(kReasonNoConnection);
        break;
      case platform::HttpFailureKind::other:
        outcome.error_reason = base::redact_urls_in_text(error);
        break;
    }
    base::log_debug("[Probe] " + base::url_log_form(url) + ": " + *outcome.error_reason);
    return outcome;
  };

  net::Request request{.url = url,
                       .headers = {{"Accept", "*/*"}},
                       .user_agent = user_agent,
                       .connect_timeout = limit,
                       .head_timeout = limit,
                       .max_redirections = kProbeMaxRedirections};
  auto started_transfer = net::start(network, std::move(request));
  if (!started_transfer) return failed(started_transfer.error());
  net::Transfer& transfer = **started_transfer;

  auto head = transfer.wait_head();
  if (!head) return failed(head.error());
  // Taken at the head, so reading a playlist body does not add to the latency.
  outcome.latency_ms = elapsed_ms();
  outcome.http_status = static_cast<std::uint16_t>(std::clamp(head->status, 0, 65535));
  const int code = head->status;
  if (is_geoblocked(code)) {
    outcome.status = kStatusGeoblocked;
    outcome.error_reason = "HTTP " + std::to_string(code) + " Geoblocked/Forbidden";
    return outcome;
  }
  if (!is_alive(code)) {
    outcome.status = kStatusDead;
    outcome.error_reason = "HTTP Error " + std::to_string(code);
    return outcome;
  }

  outcome.status = kStatusAlive;
  // The suffix test needs the URL to end in .m3u8; with a query behind it, only the content type
  // marks a playlist.
  const bool playlist =
      contains(platform::plain_content_type(head->headers), "mpegurl") || base::ascii_lower(url).ends_with(".m3u8");
  if (!playlist) return outcome;  // the stream itself is never read here

  // A key line that arrived is a key line, whether the body then ran past
  // the cap, the limit, or broke off.
  std::string body;
  // Counted from the start of the request: with a limit of 8 s and a head after 3 s, 5 s remain
  // for the body.
  transfer.set_deadline(deadline);
  while (body.size() < kMaxPlaylistBytes) {
    auto chunk = transfer.read_body(kMaxPlaylistBytes - body.size());
    // A failed read leaves the verdict alive, and the part that did arrive is still searched
    // below.
    if (!chunk) break;
    body += chunk->data;
    if (chunk->done) break;
  }
  transfer.cancel();
  if (auto system = detect_hls_drm(body)) {
    outcome.status = kStatusDrm;
    outcome.error_reason = "DRM Protected (" + *system + ")";
  }
  return outcome;
}

HttpProbeOutcome probe_http(const net::Network& network, const std::string& url,
                            const std::optional<std::string>& user_agent, std::chrono::milliseconds limit) {
  return probe_stream_url(network, url, net::agent_or_default(user_agent), limit);
}

}  // namespace zelmo::probe
