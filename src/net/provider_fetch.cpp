/*
 * Runs a provider download as one sequence: check the address, start the transfer with its limits,
 * wait for the head, then hand the body to the consumer piece by piece. A failure becomes a
 * sentence for the user, worded by the limit that stopped the transfer or else by the reason
 * given, with the network's and the server's own words redacted. `fetch_text` takes the same path
 * with a consumer that collects the pieces.
 */
#include "net/provider_fetch.hpp"

#include <charconv>

#include "base/redaction.hpp"
#include "base/try.hpp"
#include "platform/download_status.hpp"

namespace zelmo::net {
namespace {

constexpr std::size_t kReadPiece = 1024 * 1024;

// "{n} minutes" for the usual whole minutes, else the seconds.
std::string took_too_long(std::chrono::milliseconds deadline) {
  std::string text = "The provider's answer took longer than ";
  // 600'000 ms gives "10 minutes" and 60'000 ms "1 minute"; 1'500 ms is no whole minute and gives
  // "1.5 seconds".
  if (deadline.count() % 60'000 == 0) {
    const auto minutes = deadline.count() / 60'000;
    return text + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  }
  char seconds[32];
  // `to_chars` writes no terminating zero, so the text ends at `written.ptr`.
  auto written = std::to_chars(seconds, seconds + sizeof seconds, static_cast<double>(deadline.count()) / 1000);
  return text + std::string(seconds, written.ptr) + " seconds";
}

std::string too_large(std::size_t max_bytes) {
  return "The provider's answer is larger than " + std::to_string(max_bytes / (1024 * 1024)) + " MB";
}

}  // namespace

std::string url_origin(std::string_view url) {
  std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return "(invalid address)";
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return std::string(url.substr(0, scheme + 3)) + std::string(rest);
}

std::expected<void, std::string> fetch_streaming(const Network& network, const ProviderRequest& request,
                                                 const std::function<ChunkVerdict(std::string_view)>& consume) {
  if (!platform::check_http_url(request.url)) return std::unexpected(std::string("Only http and https addresses are supported"));
  // The stall time goes in as `silence_limit`, which the `Transfer` watches itself, so that a
  // trickle below `silence_bytes` also counts as silence.
  auto started = start(network, Request{.url = request.url,
                                        .user_agent = agent_or_default(request.user_agent),
                                        .connect_timeout = request.connect_timeout,
                                        .deadline = request.deadline,
                                        .silence_limit = request.stall_timeout,
                                        .silence_bytes = request.silence_bytes});
  if (!started) return std::unexpected("Network error: " + base::redact_secrets(started.error()));
  Transfer& transfer = **started;
  // A transfer cancelled by its watcher reaches the reader as an ordinary failure, so `stopped()`
  // is asked first and `reason` is used only when no limit was passed.
  auto network_error = [&](const std::string& reason) -> std::string {
    switch (transfer.stopped()) {
      case Transfer::Stop::silence:
        return std::string(kProviderStoppedSending);
      case Transfer::Stop::deadline:
        return took_too_long(request.deadline);
      case Transfer::Stop::none:
        break;
    }
    return "Network error: " + base::redact_secrets(reason);
  };

  auto head = transfer.wait_head();
  if (!head) return std::unexpected(network_error(head.error()));
  if (head->status >= 400) {
    std::string text = "The provider answered HTTP " + std::to_string(head->status);
    if (!head->status_text.empty()) text += " " + base::redact_secrets(head->status_text);
    return std::unexpected(text);
  }
  if (request.on_head) request.on_head(*head);
  auto read = read_body_into(transfer, request.max_bytes, consume, kReadPiece);
  if (read) return {};
  if (read.error().kind == BodyFailure::Kind::too_large) {
    // The bound counts what the client unpacked: a small compressed answer
    // can pass it, and then the network is not what failed.
    if (platform::announced_encoding(*head)) return std::unexpected(std::string(kUnpackedTooLarge));
    return std::unexpected(too_large(request.max_bytes));
  }
  return std::unexpected(network_error(read.error().reason));
}

std::expected<std::string, std::string> fetch_text(const Network& network, const ProviderRequest& request) {
  std::string body;
  // The consumer runs only during this call, so it can hold `body` by reference.
  ZELMO_TRY(fetch_streaming(network, request, [&body](std::string_view chunk) {
    body.append(chunk);
    return ChunkVerdict::more;
  }));
  return body;
}

}  // namespace zelmo::net
