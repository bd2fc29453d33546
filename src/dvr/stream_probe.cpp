/*
 * Decides whether a stream is an HLS playlist by fetching its first bytes, and reports the verdict
 * with its evidence and the time taken. The checks run from cheap to costly: URL scheme, content
 * type, then the start of the body, and the first one that settles the matter returns. A request
 * that fails before its head arrives gives a verdict of "not a playlist" instead of an error.
 */
#include "dvr/stream_probe.hpp"

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/url_log_form.hpp"
#include "base/utf8.hpp"
#include "net/request.hpp"

namespace zelmo::dvr {

namespace {

using Clock = std::chrono::steady_clock;

// Skips leading blanks, each by its own byte length, until the length comes back as 0. The tag is
// matched case-sensitively, and an empty body is no playlist.
bool starts_as_playlist(std::string_view body) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
  std::size_t at = 0;
  while (std::size_t blank = base::unicode_space_length(bytes + at, body.size() - at)) at += blank;
  return body.substr(at).starts_with("#EXTM3U");
}

}  // namespace

StreamKind probe_stream_kind(const net::Network& network, const StreamProbe& probe) {
  const auto started = Clock::now();
  auto elapsed_ms = [&] {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  };
  if (!probe.url.starts_with("http://") && !probe.url.starts_with("https://"))
    return StreamKind{"not an http(s) URL", 0, false, StreamEvidence::not_http};

  base::log_info("[DVR Recorder] URL gives no stream type hint, probing the stream...");
  // Shared exit for a failed request: the reason is logged first, then moved into the verdict.
  auto failed = [&](std::string reason) {
    base::log_info("[DVR Recorder] Stream probe failed (" + reason + "), assuming a direct stream");
    return StreamKind{std::move(reason), elapsed_ms(), false, StreamEvidence::probe_failed};
  };
  const std::string timed_out_reason = "probe timed out after " + std::to_string(kStreamProbeTimeout.count()) + "s";

  // The limit covers the body too: a server that trickles its first bytes
  // must not hold the recording's start.
  auto started_transfer =
      net::start(network, net::Request{.url = probe.url,
                                       .headers = {{"Range", "bytes=0-" + std::to_string(kStreamProbeBytes - 1)}},
                                       .user_agent = probe.user_agent,
                                       .connect_timeout = kStreamProbeTimeout,
                                       .head_timeout = kStreamProbeTimeout,
                                       .deadline = kStreamProbeTimeout});
  // An error text may quote the stream's URL, so it is redacted before it reaches the log and the
  // evidence.
  if (!started_transfer) return failed("probe request failed: " + base::redact_urls_in_text(started_transfer.error()));
  net::Transfer& transfer = **started_transfer;

  auto head = transfer.wait_head();
  if (!head) {
    // The whole-transfer deadline and the head timeout have the same length, so either may fire
    // first; both give the same reason.
    if (transfer.deadline_fired() || head.error() == platform::kHttpHeadTimedOut) return failed(timed_out_reason);
    return failed("probe request failed: " + base::redact_urls_in_text(head.error()));
  }
  const std::string content_type = platform::plain_content_type(head->headers);
  // A substring match, so "application/vnd.apple.mpegurl" and "application/x-mpegurl" both count,
  // and the body is not read.
  if (content_type.find("mpegurl") != std::string::npos)
    return StreamKind{"content-type '" + content_type + "'", elapsed_ms(), true, StreamEvidence::content_type};

  // What arrived before a failed read is still looked at.
  std::string body;
  // The size bound matters when a server ignores the Range header and sends an endless live
  // stream.
  while (body.size() < kStreamProbeBytes) {
    auto chunk = transfer.read_body(kStreamProbeBytes);
    if (!chunk) break;
    body += chunk->data;
    if (chunk->done) break;
  }
  // Ends a transfer that may still be running, since the bytes collected are enough for the
  // verdict.
  transfer.cancel();

  if (starts_as_playlist(body)) {
    base::log_info("[DVR Recorder] Stream probe: playlist");
    return StreamKind{"content-type '" + content_type + "', body starts with #EXTM3U", elapsed_ms(), true,
                      StreamEvidence::playlist_header};
  }
  // The evidence kind is the same as for a playlist found above, because the body decided both
  // times. A body that stayed empty also ends here, not as a failed probe.
  StreamKind verdict{"content-type '" + content_type + "', no #EXTM3U in the first 2KB", elapsed_ms(), false,
                     StreamEvidence::playlist_header};
  base::log_info("[DVR Recorder] Stream probe: not a playlist (" + verdict.evidence + ")");
  return verdict;
}

}  // namespace zelmo::dvr
