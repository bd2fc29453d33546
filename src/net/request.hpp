#pragma once
// The one way an outgoing HTTP request is made. A `Request` describes it
// (method, URL, headers, body, user agent, time limits, redirects, how the
// body is received); `start` wires it onto the network it goes through (the
// application's client, the user's proxy, the address rules) and starts it;
// the `Transfer` it answers keeps the request's deadline and silence limit
// running for as long as the transfer lives, and tells a transfer stopped by
// them apart from one that failed. A subsystem that fetches anything builds
// a `Request` and calls `start`, and uses nothing else for it.
//
// Threads: `start` and the blocking reads run on the caller's thread; the
// limits are watched by a thread of the transfer's own, started only when
// the request has a limit to watch.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/network.hpp"
#include "net/user_agent.hpp"
#include "platform/http_client.hpp"

namespace zelmo::net {

struct Request {
  std::string method = "GET";
  std::string url;
  // Sent after the User-Agent, in this order.
  platform::HttpHeaders headers;
  std::optional<std::string> body;
  // The User-Agent header, sent first; none: no such header at all.
  std::optional<std::string> user_agent = std::string(kDefaultUserAgent);
  // Until the server has accepted the connection.
  std::optional<std::chrono::milliseconds> connect_timeout;
  // From the start until the final response's head; past it the head's wait
  // fails with `platform::kHttpHeadTimedOut`.
  std::optional<std::chrono::milliseconds> head_timeout;
  // From the start to the last body byte, however steadily the server
  // trickles: the transfer is cancelled when it passes.
  std::optional<std::chrono::milliseconds> deadline;
  // The transfer is cancelled once no body data has reached the reader for
  // this long (the head counts as data), the reader's own pauses included.
  std::optional<std::chrono::milliseconds> silence_limit;
  // With `silence_limit`: once the head is in, body data counts only as it
  // reaches this many bytes, so a server that trickles a byte now and then
  // is as silent as one that sends nothing.
  std::size_t silence_bytes = 1;
  // libcurl's own: the body arriving at less than a byte a second for this
  // long fails the transfer; a reader that does not drain does not count.
  std::optional<std::chrono::seconds> stall_timeout;
  // 0: a redirect is answered as it is instead of being followed.
  std::size_t max_redirections = platform::kDefaultMaxRedirections;
  // False: no compressed body is asked for (resumable downloads count the
  // resource's own bytes).
  bool decode_content = true;
  // Set: the socket is read in pieces of up to this size, for bulk downloads.
  std::optional<std::size_t> receive_buffer;
  // Set: every connection goes through this proxy, this machine's included,
  // instead of the network's (the test of a proxy the user has not applied).
  std::optional<std::string> proxy_override;
};

// `user_agent` when it holds more than white space, else the default agent.
std::string agent_or_default(const std::optional<std::string>& user_agent);

// One request in flight, with its limits. Dropping the last handle cancels it.
class Transfer {
 public:
  using Clock = std::chrono::steady_clock;
  // What stopped the transfer on the request's own limits.
  enum class Stop { none, silence, deadline };

  Transfer(std::shared_ptr<platform::HttpTransfer> http, std::optional<Clock::time_point> deadline,
           std::optional<std::chrono::milliseconds> silence_limit, std::size_t silence_bytes = 1);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // As `platform::HttpTransfer`: the final response's head (a status of 400
  // or more is a response like any other) and the body, blocking or by
  // callback.
  std::expected<platform::HttpResponseHead, std::string> wait_head();
  std::expected<platform::HttpBodyChunk, std::string> read_body(std::size_t max_bytes);
  void on_head(platform::HttpTransfer::HeadCallback done);
  void on_body(std::size_t max_bytes, platform::HttpTransfer::BodyCallback done);
  void give_back(std::string used);
  void cancel();

  // Cancels the transfer at `until` (replacing the request's deadline): for
  // a limit that counts only once the head is in, the head's wait having its
  // own `head_timeout` whose error text tells a slow server apart.
  void set_deadline(Clock::time_point until);

  Stop stopped() const;
  bool deadline_fired() const { return stopped() == Stop::deadline; }

 private:
  struct Watch;
  void watch_limits();

  std::shared_ptr<platform::HttpTransfer> http_;
  std::shared_ptr<Watch> watch_;  // none until a limit is set
};

// Starts `request` through `network`. Fails early on a refused scheme or a
// malformed method, header or proxy (the client's texts), and with "no HTTP
// client" when the network has none; network failures surface through the
// transfer.
std::expected<std::shared_ptr<Transfer>, std::string> start(const Network& network, Request request);

// What a body consumer answers: go on, or stop because the body has shown
// it is not what was asked for (or cannot be taken).
enum class ChunkVerdict { more, stop };

// Why a body was not read to its end: the client's error text (check the
// transfer's `stopped()` for its own limits), or more than the bound.
struct BodyFailure {
  enum class Kind { failed, too_large };
  Kind kind = Kind::failed;
  std::string reason;  // the client's text when failed
};

inline constexpr std::size_t kBodyPiece = 64 * 1024;

// Reads the body to its end into `consume`, in pieces of up to `piece`
// bytes, and cancels the transfer once more than `max_bytes` have arrived
// (the piece that passes the bound is not handed on) or the consumer says
// stop, which is a success. Answers the bytes received.
std::expected<std::uint64_t, BodyFailure> read_body_into(Transfer& transfer, std::size_t max_bytes,
                                                         const std::function<ChunkVerdict(std::string_view)>& consume,
                                                         std::size_t piece = kBodyPiece);

// The whole body, within `max_bytes`.
std::expected<std::string, BodyFailure> read_whole_body(Transfer& transfer, std::size_t max_bytes,
                                                        std::size_t piece = kBodyPiece);

}  // namespace zelmo::net
