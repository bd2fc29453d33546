#pragma once
// Outgoing HTTP through libcurl. The desktop's parts make their requests
// through the request builder (net/request.hpp), which wires the user's
// proxy, the address rules and the limits onto an `HttpRequest` here. One
// background thread drives all transfers through a curl multi handle, so a
// cancel takes effect at once and never waits for a progress tick. Bodies
// stream: each transfer buffers a bounded amount and pauses the connection
// until the reader catches up.
//
// Only http and https are spoken (also across redirects), TLS is always
// verified, and gzip, deflate and br bodies arrive decoded. Every connection
// and every request on it passes the request's address policy
// (address_rules.hpp) against the address actually connected to.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/address_rules.hpp"

namespace zelmo::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Redirects followed when the caller names no limit, and the most it may ask.
inline constexpr std::size_t kDefaultMaxRedirections = 20;
// Decoded body bytes a transfer holds before it pauses its connection.
inline constexpr std::size_t kMaxBufferedBody = 4 * 1024 * 1024;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::optional<std::string> body;
  std::optional<std::chrono::milliseconds> connect_timeout;
  // Unset: the transfer waits as long as the server keeps the connection.
  // How long the final response's head may take from the start.
  std::optional<std::chrono::milliseconds> head_timeout;
  // How long the body may arrive at less than a byte a second (whole
  // seconds, at least one); a reader that does not drain does not count.
  std::optional<std::chrono::seconds> stall_timeout;
  // False: no compressed body is asked for, so the body's bytes, its length
  // and a Range answer count the resource's own bytes (resumable downloads).
  bool decode_content = true;
  // Set: the socket is read in pieces of up to this size (libcurl's default
  // is 16 KiB, one hand-over to the reader per piece), for bulk downloads.
  std::optional<std::size_t> receive_buffer;
  // 0: a redirect is answered as it is instead of being followed.
  std::size_t max_redirections = kDefaultMaxRedirections;
  // Empty: a direct connection (the process environment is never consulted,
  // since the desktop's proxy settings are the only source of truth).
  std::string proxy;
  std::string no_proxy;
  // Where the request and its redirects may connect; by default neither
  // this machine nor the local network.
  AddressPolicy addresses;
};

struct HttpResponseHead {
  int status = 0;
  std::string status_text;
  std::string url;  // after redirects
  HttpHeaders headers;
};

struct HttpBodyChunk {
  std::string data;
  bool done = false;  // no more data follows
};

// The error text of a transfer stopped by `cancel`.
inline constexpr std::string_view kHttpCancelled = "Request cancelled";
// The error text of a transfer whose response head did not arrive within
// its `head_timeout`.
inline constexpr std::string_view kHttpHeadTimedOut = "Request timed out: the server sent no response in time";

// One request in flight. Dropping the last handle cancels it.
class HttpTransfer {
 public:
  struct State;
  explicit HttpTransfer(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Blocks until the final response's status and headers arrive (a status of
  // 400 or more is a response like any other), or the transfer fails.
  std::expected<HttpResponseHead, std::string> wait_head();

  // Blocks until body data is available and answers up to `max_bytes` of it;
  // `done` is set with the last piece (possibly empty).
  std::expected<HttpBodyChunk, std::string> read_body(std::size_t max_bytes);

  // The same answers without a waiting thread: `done` runs once, at once on
  // the calling thread when the answer is there, else later on the engine
  // thread (or the cancelling one). One of each may be outstanding; it must
  // not hold the transfer itself.
  using HeadCallback = std::function<void(std::expected<HttpResponseHead, std::string>)>;
  using BodyCallback = std::function<void(std::expected<HttpBodyChunk, std::string>)>;
  void on_head(HeadCallback done);
  void on_body(std::size_t max_bytes, BodyCallback done);

  // A body piece the reader is done with, kept to receive the next one in.
  void give_back(std::string used);

  // Stops the transfer; waiting and later calls answer kHttpCancelled.
  void cancel();

 private:
  std::shared_ptr<State> state_;
};

// Refuses every scheme but http and https.
std::expected<void, std::string> check_http_url(std::string_view url);

// What kind of failure a transfer's error text reports: the head deadline or
// libcurl's own clock, no connection (name not resolved, refused,
// unreachable), or anything else.
enum class HttpFailureKind { timed_out, no_connection, other };
HttpFailureKind classify_http_failure(std::string_view error);

// The response's first Content-Type value, lower-cased, when it is plain
// visible ASCII (tabs allowed); anything else tells nothing and is empty.
std::string plain_content_type(const HttpHeaders& headers);

// Percent-encodes everything but the unreserved characters (RFC 3986), so
// that "@", ":", "/", "&" or "?" in a user name or password cannot change
// which host, path or query parameter a URL names.
std::string percent_encode(std::string_view text);

class HttpEngine;

// Starts transfers on the client's own engine thread, which starts with the
// first request. The application's one client is managed state registered at
// start. Destroying a client ends the transfers still running as cancelled.
class HttpClient {
 public:
  // `resolve`: how the host name of a URL fetched through a proxy is looked
  // up for the address rules (the system resolver when none is given).
  explicit HttpClient(HostResolver resolve = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts `request` at once. Fails early on a refused scheme or a malformed
  // method or header; network failures surface through the transfer.
  std::expected<std::shared_ptr<HttpTransfer>, std::string> start(HttpRequest request);

 private:
  std::shared_ptr<HttpEngine> engine();

  HostResolver resolve_;
  std::mutex mutex_;
  std::shared_ptr<HttpEngine> engine_;
};

}  // namespace zelmo::platform
