// The HTTP client against a loopback server: answers of every status,
// redirects, decoding, streaming under the buffer bound, refused schemes,
// headers both ways, cancels that free a waiting reader, and the address
// policy on the connections it really makes.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "platform/http_client.hpp"
#include "support/loopback_http_server.hpp"

namespace zelmo::platform {
namespace {

using testing::LoopbackHttpServer;

// The whole body, or the error that ended it.
std::expected<std::string, std::string> read_all(HttpTransfer& transfer, std::size_t chunk_size = 64 * 1024) {
  std::string body;
  for (;;) {
    auto chunk = transfer.read_body(chunk_size);
    if (!chunk) return std::unexpected(chunk.error());
    EXPECT_LE(chunk->data.size(), chunk_size);
    body += chunk->data;
    if (chunk->done) return body;
  }
}

std::optional<std::string> header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [n, v] : headers)
    if (n == name) return v;
  return std::nullopt;
}

std::uint16_t port_of(const LoopbackHttpServer& server) {
  std::string url = server.url("");
  return static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
}

// A TCP server on 127.0.0.1 that runs `serve` for each connection on a
// thread of its own and counts the connections; those still open are shut
// when it stops.
class LoopbackPeer {
 public:
  using Socket = boost::asio::ip::tcp::socket;

  explicit LoopbackPeer(std::function<void(Socket&)> serve)
      : serve_(std::move(serve)), acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] { accept_loop(); });
  }
  ~LoopbackPeer() {
    stopping_ = true;
    boost::system::error_code ec;
    Socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
    for (auto& socket : open_) socket->shutdown(Socket::shutdown_both, ec);
    for (auto& served : served_) served.join();
  }
  std::string port() const { return std::to_string(acceptor_.local_endpoint().port()); }
  int connections() const { return connections_; }

 private:
  void accept_loop() {
    for (;;) {
      auto socket = std::make_shared<Socket>(io_);
      boost::system::error_code ec;
      acceptor_.accept(*socket, ec);
      if (stopping_) return;
      if (ec) continue;
      ++connections_;
      open_.push_back(socket);
      served_.emplace_back([this, socket] { serve_(*socket); });
    }
  }

  std::function<void(Socket&)> serve_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::vector<std::shared_ptr<Socket>> open_;
  std::vector<std::thread> served_;
  std::thread thread_;
};

// Answers "kept" to every request and keeps the connection open between
// them, so that the client's pool has one to offer a later transfer.
class KeepAliveServer {
 public:
  std::string url() const { return "http://127.0.0.1:" + peer_.port() + "/"; }
  int connections() const { return peer_.connections(); }
  int requests() const { return requests_; }

 private:
  void serve(LoopbackPeer::Socket& socket) {
    namespace http = boost::beast::http;
    boost::beast::flat_buffer buffer;
    for (boost::system::error_code ec; !ec;) {
      http::request<http::string_body> request;
      http::read(socket, buffer, request, ec);
      if (ec) return;
      ++requests_;
      http::response<http::string_body> response{http::status::ok, 11, "kept"};
      response.keep_alive(true);
      response.prepare_payload();
      http::write(socket, response, ec);
    }
  }

  std::atomic<int> requests_{0};
  LoopbackPeer peer_{[this](LoopbackPeer::Socket& socket) { serve(socket); }};
};

// A SOCKS5 proxy on 127.0.0.1 that forwards nothing: it accepts every
// CONNECT, then answers the HTTP request itself with the host it was asked
// for (a redirect to http://10.1.2.3/ for the path /to-lan). Names stay with
// the proxy (socks5h), so no other address is ever looked up or reached.
class FakeSocksProxy {
 public:
  std::string url() const { return "socks5h://127.0.0.1:" + peer_.port(); }
  std::vector<std::string> targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  void serve(LoopbackPeer::Socket& socket) {
    namespace asio = boost::asio;
    namespace http = boost::beast::http;
    boost::system::error_code ec;
    std::uint8_t head[4];
    if (asio::read(socket, asio::buffer(head, 2), ec); ec) return;
    std::vector<std::uint8_t> methods(head[1]);
    asio::read(socket, asio::buffer(methods), ec);
    asio::write(socket, asio::buffer("\x05\x00", 2), ec);
    if (asio::read(socket, asio::buffer(head, 4), ec); ec) return;
    std::string host;
    if (head[3] == 3) {
      std::uint8_t length = 0;
      asio::read(socket, asio::buffer(&length, 1), ec);
      host.resize(length);
      asio::read(socket, asio::buffer(host), ec);
    } else {
      std::array<std::uint8_t, 16> bytes{};
      std::size_t size = head[3] == 1 ? 4 : 16;
      asio::read(socket, asio::buffer(bytes.data(), size), ec);
      host = size == 4 ? asio::ip::make_address_v4(asio::ip::address_v4::bytes_type{bytes[0], bytes[1], bytes[2],
                                                                                    bytes[3]})
                             .to_string()
                       : asio::ip::make_address_v6(bytes).to_string();
    }
    std::uint8_t port[2];
    asio::read(socket, asio::buffer(port, 2), ec);
    if (ec) return;
    {
      std::lock_guard lock(mutex_);
      targets_.push_back(host);
    }
    asio::write(socket, asio::buffer("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10), ec);
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::read(socket, buffer, request, ec);
    if (ec) return;
    http::response<http::string_body> response{http::status::ok, 11, host};
    if (request.target() == "/to-lan") {
      response.result(http::status::found);
      response.set(http::field::location, "http://10.1.2.3/");
    }
    response.keep_alive(false);
    response.prepare_payload();
    http::write(socket, response, ec);
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  }

  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
  LoopbackPeer peer_{[this](LoopbackPeer::Socket& socket) { serve(socket); }};
};

class HttpClientTest : public ::testing::Test {
 protected:
  // The test servers are on this machine, allowed as a user's local source is.
  std::shared_ptr<HttpTransfer> start(HttpRequest request) {
    request.addresses.allow_local_network = true;
    auto transfer = client->start(std::move(request));
    EXPECT_TRUE(transfer.has_value()) << (transfer ? "" : transfer.error());
    return transfer ? *transfer : nullptr;
  }

  // Starts `request` with local sources allowed or not, and waits for its head.
  std::pair<std::shared_ptr<HttpTransfer>, std::expected<HttpResponseHead, std::string>> head_of(
      HttpRequest request, bool allow_local) {
    request.addresses.allow_local_network = allow_local;
    auto transfer = client->start(std::move(request));
    if (!transfer) return {nullptr, std::unexpected("not started: " + transfer.error())};
    return {*transfer, (*transfer)->wait_head()};
  }

  LoopbackHttpServer server{testing::sample_route};
  // The names a proxy is asked for, as the resolver would answer them; no
  // name is ever looked up for real.
  static std::vector<IpAddress> test_names(const std::string& host) {
    if (host == "provider.example.test") return {*parse_ip_address("203.0.113.7")};
    if (host == "rebound.example.test") return {*parse_ip_address("127.0.0.1")};
    if (host == "cloud.example.test") return {*parse_ip_address("169.254.169.254")};
    return {};
  }
  std::unique_ptr<HttpClient> client = std::make_unique<HttpClient>(test_names);
};

TEST_F(HttpClientTest, AnswersStatusFinalUrlAndDecodedBody) {
  struct Case {
    const char* path;
    std::size_t max_redirections;
    int status;
    const char* status_text;
    const char* final_path;
    std::string body;
  };
  const Case cases[] = {
      {"/missing", kDefaultMaxRedirections, 404, "Not Found", "/missing", "no such page"},
      {"/moved", kDefaultMaxRedirections, 200, "OK", "/final", "arrived"},
      {"/moved", 0, 302, "Found", "/moved", "see /final"},
      {"/gzip", kDefaultMaxRedirections, 200, "OK", "/gzip", testing::compressible_text()},
      {"/large", kDefaultMaxRedirections, 200, "OK", "/large", testing::large_body()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " redirections " + std::to_string(c.max_redirections));
    HttpRequest request;
    request.url = server.url(c.path);
    request.max_redirections = c.max_redirections;
    auto transfer = start(request);
    ASSERT_TRUE(transfer);
    auto head = transfer->wait_head();
    ASSERT_TRUE(head.has_value()) << head.error();
    EXPECT_EQ(head->status, c.status);
    EXPECT_EQ(head->status_text, c.status_text);
    EXPECT_EQ(head->url, server.url(c.final_path));
    auto body = read_all(*transfer);
    ASSERT_TRUE(body.has_value()) << body.error();
    EXPECT_EQ(body->size(), c.body.size());
    EXPECT_TRUE(*body == c.body);
  }
}

TEST_F(HttpClientTest, ResponseHeadersAreThoseOfTheFinalResponse) {
  auto transfer = start({.url = server.url("/moved")});
  ASSERT_TRUE(transfer);
  auto head = transfer->wait_head();
  ASSERT_TRUE(head.has_value()) << head.error();
  EXPECT_EQ(header(head->headers, "X-Served-By"), "loopback");
  EXPECT_EQ(header(head->headers, "Location"), std::nullopt);
}

TEST_F(HttpClientTest, SendsMethodBodyAndTheCallersHeaders) {
  HttpRequest request;
  request.method = "PUT";
  request.url = server.url("/echo");
  request.body = std::string("payload\0with nul", 16);
  // A stale Content-Length from the caller must not override the real one.
  request.headers = {{"User-Agent", "ZelmoTest/1.0"}, {"X-Token-Check", "abc"}, {"Content-Length", "3"}};
  auto transfer = start(request);
  ASSERT_TRUE(transfer);
  ASSERT_TRUE(transfer->wait_head().has_value());
  EXPECT_EQ(read_all(*transfer).value_or(""), "PUT " + *request.body);

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("User-Agent"), "ZelmoTest/1.0");
  EXPECT_EQ(seen[0].header("X-Token-Check"), "abc");
  EXPECT_EQ(seen[0].header("Content-Length"), "16");
  EXPECT_NE(seen[0].header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST_F(HttpClientTest, RefusesOtherSchemesAndMalformedRequests) {
  struct Case {
    HttpRequest request;
    const char* error;
  };
  const Case cases[] = {
      {{.url = "file:///etc/passwd"}, "scheme not allowed: file"},
      {{.url = "FTP://127.0.0.1/x"}, "scheme not allowed: ftp"},
      {{.url = "javascript:alert(1)"}, "scheme not allowed: javascript"},
      {{.url = "/relative"}, "invalid URL: /relative"},
      {{.method = "GET\r\nX-Evil: 1", .url = server.url("/final")}, "invalid method: GET\r\nX-Evil: 1"},
      {{.url = server.url("/final"), .headers = {{"X-A", "b\r\nX-Evil: 1"}}}, "invalid value for header X-A"},
      {{.url = server.url("/final"), .headers = {{"Bad Name", "b"}}}, "invalid header name: Bad Name"},
  };
  for (const Case& c : cases) {
    auto transfer = client->start(c.request);
    ASSERT_FALSE(transfer.has_value()) << c.request.url;
    EXPECT_EQ(transfer.error(), c.error);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, RedirectToAnotherSchemeFails) {
  auto transfer = start({.url = server.url("/to-file")});
  ASSERT_TRUE(transfer);
  auto head = transfer->wait_head();
  ASSERT_FALSE(head.has_value());
  EXPECT_FALSE(head.error().empty());
}

TEST_F(HttpClientTest, CancelFreesAReaderWaitingForTheHead) {
  auto transfer = start({.url = server.url("/silent")});
  ASSERT_TRUE(transfer);
  auto waiting = std::async(std::launch::async, [&] { return transfer->wait_head(); });
  transfer->cancel();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto head = waiting.get();
  ASSERT_FALSE(head.has_value());
  EXPECT_EQ(head.error(), kHttpCancelled);
}

// The engine goes with the application's client; a transfer still running
// then ends instead of leaving its reader waiting.
TEST_F(HttpClientTest, DroppingTheClientCancelsItsTransfers) {
  auto transfer = start({.url = server.url("/silent")});
  ASSERT_TRUE(transfer);
  auto waiting = std::async(std::launch::async, [&] { return transfer->wait_head(); });
  client.reset();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto head = waiting.get();
  ASSERT_FALSE(head.has_value());
  EXPECT_EQ(head.error(), kHttpCancelled);
  transfer->cancel();
}

TEST_F(HttpClientTest, CancelFreesAReaderWaitingForBody) {
  auto transfer = start({.url = server.url("/hold")});
  ASSERT_TRUE(transfer);
  ASSERT_TRUE(transfer->wait_head().has_value());
  auto first = transfer->read_body(1024);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->data, "first");
  EXPECT_FALSE(first->done);

  auto waiting = std::async(std::launch::async, [&] { return transfer->read_body(1024); });
  transfer->cancel();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto next = waiting.get();
  ASSERT_FALSE(next.has_value());
  EXPECT_EQ(next.error(), kHttpCancelled);
  EXPECT_EQ(transfer->read_body(1024).error(), kHttpCancelled);
}

// The answers of a transfer's callbacks, handed to the test thread.
template <class T>
std::pair<std::function<void(T)>, std::future<T>> answer_slot() {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  return {[promise](T value) { promise->set_value(std::move(value)); }, std::move(future)};
}

// A server that takes the request and never answers ends at the head
// time-out, for a blocked reader and for a callback alike.
TEST_F(HttpClientTest, NoResponseHeadEndsAtTheHeadTimeout) {
  auto waited = start({.url = server.url("/silent"), .head_timeout = std::chrono::milliseconds(200)});
  auto called = start({.url = server.url("/silent"), .head_timeout = std::chrono::milliseconds(200)});
  ASSERT_TRUE(waited && called);
  auto [done, head] = answer_slot<std::expected<HttpResponseHead, std::string>>();
  called->on_head(done);
  auto blocked = waited->wait_head();
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error(), kHttpHeadTimedOut);
  ASSERT_EQ(head.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto answered = head.get();
  ASSERT_FALSE(answered.has_value());
  EXPECT_EQ(answered.error(), kHttpHeadTimedOut);
}

// A response that arrives in time is not cut by the head time-out, and a
// body that stops arriving ends at the stall limit.
TEST_F(HttpClientTest, AStalledBodyEndsAtTheStallLimit) {
  auto transfer = start({.url = server.url("/hold"),
                         .head_timeout = std::chrono::seconds(20),
                         .stall_timeout = std::chrono::seconds(1)});
  ASSERT_TRUE(transfer);
  ASSERT_TRUE(transfer->wait_head().has_value());
  auto body = read_all(*transfer);
  ASSERT_FALSE(body.has_value());
  EXPECT_NE(body.error().find("too slow"), std::string::npos) << body.error();
}

// The callback forms answer the same head and body as the blocking ones,
// and a cancel answers a callback still waiting.
TEST_F(HttpClientTest, CallbacksAnswerHeadBodyAndCancel) {
  auto transfer = start({.url = server.url("/large")});
  ASSERT_TRUE(transfer);
  auto [head_done, head] = answer_slot<std::expected<HttpResponseHead, std::string>>();
  transfer->on_head(head_done);
  ASSERT_EQ(head.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(head.get().value_or(HttpResponseHead{}).status, 200);
  std::string body;
  for (bool done = false; !done;) {
    auto [piece_done, piece] = answer_slot<std::expected<HttpBodyChunk, std::string>>();
    transfer->on_body(64 * 1024, piece_done);
    ASSERT_EQ(piece.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto chunk = piece.get();
    ASSERT_TRUE(chunk.has_value()) << chunk.error();
    EXPECT_LE(chunk->data.size(), 64u * 1024u);
    body += chunk->data;
    done = chunk->done;
  }
  EXPECT_TRUE(body == testing::large_body());

  auto held = start({.url = server.url("/hold")});
  ASSERT_TRUE(held && held->wait_head().has_value());
  ASSERT_EQ(held->read_body(1024).value_or(HttpBodyChunk{}).data, "first");
  auto [next_done, next] = answer_slot<std::expected<HttpBodyChunk, std::string>>();
  held->on_body(1024, next_done);
  held->cancel();
  ASSERT_EQ(next.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto cancelled = next.get();
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), kHttpCancelled);
}

TEST_F(HttpClientTest, ConnectionFailureIsAnError) {
  // A port that was just free: nothing listens there.
  std::string url;
  {
    LoopbackHttpServer gone{testing::sample_route};
    url = gone.url("/final");
  }
  auto transfer = start({.url = url});
  ASSERT_TRUE(transfer);
  auto head = transfer->wait_head();
  ASSERT_FALSE(head.has_value());
  EXPECT_NE(head.error().find("onnect"), std::string::npos) << head.error();
}

// The spellings of this machine all reach the server; each is refused
// before it connects unless local sources are allowed, and 0.0.0.0 always.
TEST_F(HttpClientTest, ThisMachineOnlyWithLocalSourcesAllowed) {
  std::string port = std::to_string(port_of(server));
  struct Case {
    std::string host;
    bool allow_local;
    const char* refusal;  // nullptr: answered
  };
  const Case cases[] = {
      {"127.0.0.1", false, "Connection refused by policy: 127.0.0.1 is a local address (turn on local network sources"},
      {"localhost", false, "is a local address"},
      {"[::ffff:127.0.0.1]", false, "::ffff:127.0.0.1 is a local address"},
      {"127.1", false, "127.0.0.1 is a local address"},
      {"0.0.0.0", false, "0.0.0.0 is not the address of a single host"},
      {"0.0.0.0", true, "0.0.0.0 is not the address of a single host"},
      {"127.0.0.1", true, nullptr},
      {"localhost", true, nullptr},
      {"[::ffff:127.0.0.1]", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + (c.allow_local ? " allowed" : " not allowed"));
    std::size_t seen = server.requests().size();
    auto [transfer, head] = head_of({.url = "http://" + c.host + ":" + port + "/final"}, c.allow_local);
    if (!c.refusal) {
      ASSERT_TRUE(head.has_value()) << head.error();
      EXPECT_EQ(head->status, 200);
      EXPECT_EQ(server.requests().size(), seen + 1);
      continue;
    }
    ASSERT_FALSE(head.has_value());
    EXPECT_NE(head.error().find(c.refusal), std::string::npos) << head.error();
    EXPECT_EQ(server.requests().size(), seen);
  }
}

// A redirect between two ports of this machine is a local source's own
// business; the desktop's own port is never reached, not even by redirect.
TEST_F(HttpClientTest, RedirectsToAnotherLocalPortAndNeverToTheDesktopsOwn) {
  LoopbackHttpServer target{testing::sample_route};
  LoopbackHttpServer origin{[&](const LoopbackHttpServer::Request&) {
    LoopbackHttpServer::Response r;
    r.status = 302;
    r.reason = "Found";
    r.headers = {{"Location", target.url("/final")}};
    return r;
  }};

  HttpRequest request{.url = origin.url("/away")};
  request.addresses.allow_local_network = true;
  auto followed = client->start(request);
  ASSERT_TRUE(followed.has_value());
  auto head = (*followed)->wait_head();
  ASSERT_TRUE(head.has_value()) << head.error();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->url, target.url("/final"));
  EXPECT_EQ(read_all(**followed).value_or(""), "arrived");
  EXPECT_EQ(target.requests().size(), 1u);

  request.addresses.own_ports = {port_of(target)};
  auto refused = client->start(request);
  ASSERT_TRUE(refused.has_value());
  auto answer = (*refused)->wait_head();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "Connection refused by policy: port " + std::to_string(port_of(target)) +
                                " of 127.0.0.1 is the desktop's own service");
  EXPECT_EQ(origin.requests().size(), 2u);
  EXPECT_EQ(target.requests().size(), 1u);

  auto direct = client->start({.url = target.url("/final"), .addresses = request.addresses});
  ASSERT_TRUE(direct.has_value());
  EXPECT_FALSE((*direct)->wait_head().has_value());
  EXPECT_EQ(target.requests().size(), 1u);
}

// A connection kept open from an allowed transfer opens no new socket for
// the next one: the request itself is checked against that transfer's rule.
TEST_F(HttpClientTest, AKeptConnectionServesOnlyTransfersThatMayUseIt) {
  KeepAliveServer keeper;
  HttpRequest request{.url = keeper.url()};
  request.addresses.allow_local_network = false;
  auto refused = client->start(request);
  ASSERT_TRUE(refused.has_value());
  ASSERT_FALSE((*refused)->wait_head().has_value());
  EXPECT_EQ(keeper.connections(), 0);

  request.addresses.allow_local_network = true;
  auto allowed = client->start(request);
  ASSERT_TRUE(allowed.has_value());
  ASSERT_TRUE((*allowed)->wait_head().has_value());
  EXPECT_EQ(read_all(**allowed).value_or(""), "kept");

  request.addresses.allow_local_network = false;
  auto reusing = client->start(request);
  ASSERT_TRUE(reusing.has_value());
  auto head = (*reusing)->wait_head();
  ASSERT_FALSE(head.has_value());
  EXPECT_NE(head.error().find("127.0.0.1 is a local address"), std::string::npos) << head.error();
  EXPECT_EQ(keeper.connections(), 1);
  EXPECT_EQ(keeper.requests(), 1);
}

// Through the user's proxy the socket goes to the proxy, on this machine
// here and allowed as the user's choice; what is refused is an address
// written in the URL (also after a redirect), a metadata host name and a
// name that resolves to a refused address, before the proxy is asked to
// connect anywhere.
TEST_F(HttpClientTest, ThroughAProxyTheUrlsAddressIsChecked) {
  FakeSocksProxy proxy;
  struct Case {
    std::string url;
    bool allow_local;
    const char* refusal;  // nullptr: answered by the proxy
  };
  const Case cases[] = {
      {"http://provider.example.test/list.m3u", false, nullptr},
      {"http://unknown.example.test/list.m3u", false, nullptr},
      {"http://rebound.example.test/list.m3u", true, nullptr},
      {"http://rebound.example.test/list.m3u", false, "127.0.0.1 is a local address"},
      {"http://cloud.example.test/latest/meta-data/", true, "169.254.169.254 is a cloud metadata address"},
      {"http://2130706433/", false, "127.0.0.1 is a local address"},
      {"http://169.254.169.254/latest/meta-data/", true, "169.254.169.254 is a cloud metadata address"},
      {"http://metadata.google.internal/computeMetadata/v1/", true, "metadata.google.internal is a cloud metadata host"},
      {"http://[::ffff:10.0.0.1]/", false, "::ffff:10.0.0.1 is a local address"},
      {"http://[fe80::1]/", true, "fe80::1 is a link-local address"},
      {"http://provider.example.test/to-lan", true, "a redirect from a public address may not lead to the local address 10.1.2.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::size_t asked = proxy.targets().size();
    auto [transfer, head] =
        head_of({.url = c.url, .proxy = proxy.url(), .no_proxy = "localhost,127.0.0.1,::1"}, c.allow_local);
    if (!c.refusal) {
      ASSERT_TRUE(head.has_value()) << head.error();
      std::string host = c.url.substr(7, c.url.find('/', 7) - 7);
      EXPECT_EQ(read_all(*transfer).value_or(""), host);
      ASSERT_EQ(proxy.targets().size(), asked + 1);
      EXPECT_EQ(proxy.targets().back(), host);
      continue;
    }
    ASSERT_FALSE(head.has_value());
    EXPECT_NE(head.error().find(c.refusal), std::string::npos) << head.error();
    // Only the redirecting first hop reached the proxy.
    EXPECT_EQ(proxy.targets().size(), asked + (c.url.ends_with("/to-lan") ? 1 : 0));
  }
}

// An HTTP proxy is handed the name as well (in the request line, or in
// CONNECT): the same rule.
TEST_F(HttpClientTest, ThroughAnHttpProxyANameIsJudgedByItsAddresses) {
  LoopbackHttpServer proxy([](const LoopbackHttpServer::Request& request) {
    LoopbackHttpServer::Response response;
    response.body = request.target;
    return response;
  });
  auto [allowed, head] = head_of({.url = "http://provider.example.test/list.m3u", .proxy = proxy.url("")}, false);
  ASSERT_TRUE(head.has_value()) << head.error();
  EXPECT_EQ(read_all(*allowed).value_or(""), "http://provider.example.test/list.m3u");

  auto [refused, refusal] = head_of({.url = "http://rebound.example.test/", .proxy = proxy.url("")}, false);
  ASSERT_FALSE(refusal.has_value());
  EXPECT_EQ(refusal.error(),
            "Connection refused by policy: 127.0.0.1 is a local address (turn on local network sources in the "
            "settings to allow it)");
  EXPECT_EQ(proxy.requests().size(), 1u);
}

}  // namespace
}  // namespace zelmo::platform
