#include "webview/test_bridge.hpp"

#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <ranges>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "webview/page_bridge.hpp"

namespace zelmo::webview {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Awaiting with this yields (error, result...) instead of throwing.
constexpr auto kAwaitTuple = asio::as_tuple(asio::use_awaitable);

constexpr std::string_view kTokenCookie = "zelmo_bridge_token";

std::optional<std::string> query_value(std::string_view target, std::string_view name) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    auto eq = pair.find('=');
    if (pair.substr(0, eq) == name) return std::string(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

std::optional<std::string> cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto semi = header.find(';');
    std::string_view pair = header.substr(0, semi);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    auto eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
    if (semi == std::string_view::npos) break;
    header.remove_prefix(semi + 1);
  }
  return std::nullopt;
}

std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

// The bridge's pages may not be shown inside a frame of another page: any
// other page on 127.0.0.1 would otherwise be a way to click through them.
constexpr std::string_view kNoFraming = "frame-ancestors 'none'";
constexpr std::string_view kPolicyHeader = "Content-Security-Policy";

// The page's policy with framing refused, whatever it said of framing itself.
std::string policy_refusing_frames(std::string_view policy) {
  std::string out;
  for (auto part : std::views::split(policy, ';')) {
    std::string_view directive(part.begin(), part.end());
    while (!directive.empty() && base::ascii_space(directive.front())) directive.remove_prefix(1);
    while (!directive.empty() && base::ascii_space(directive.back())) directive.remove_suffix(1);
    if (directive.empty()) continue;
    auto name = directive.substr(0, directive.find_first_of(" \t"));
    if (base::equals_nocase(name, "frame-ancestors")) continue;
    out += directive;
    out += "; ";
  }
  return out + std::string(kNoFraming);
}

template <class Response>
void refuse_framing(Response& response) {
  response.set(http::field::x_frame_options, "DENY");
  if (response.find(kPolicyHeader) == response.end()) response.set(kPolicyHeader, kNoFraming);
}

// Constant-time comparison: the token is the only thing guarding the bridge.
bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

struct TestBridge::Impl : std::enable_shared_from_this<TestBridge::Impl> {
  Impl(asio::io_context& io, InvokeRouter& router, commands::EventHub& events, PageSource pages,
       const std::string& policy, TestBridgeLimits limits)
      : io(io),
        router(router),
        events(events),
        pages(std::move(pages)),
        policy(policy.empty() ? policy : policy_refusing_frames(policy)),
        limits(limits),
        acceptor(asio::make_strand(io)),
        token(random_token(32)) {}

  asio::io_context& io;
  InvokeRouter& router;
  commands::EventHub& events;
  PageSource pages;
  // The pages' policy with framing refused (empty when they have none).
  std::string policy;
  TestBridgeLimits limits;
  bool trace = false;
  // On a strand of its own: the accept loop and the close at the end meet only there.
  tcp::acceptor acceptor;
  std::string token;
  unsigned short port = 0;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

  template <class Request>
  bool authorised(const Request& request, bool query_only) const {
    if (auto q = query_value(request.target(), "token"); q && same_token(*q, token)) return true;
    if (query_only) return false;
    auto cookie = request.find(http::field::cookie);
    if (cookie == request.end()) return false;
    auto value = cookie_value(cookie->value(), kTokenCookie);
    return value && same_token(*value, token);
  }

  // A page on another host name could reach us through DNS rebinding; only
  // the literal loopback address we print is accepted.
  template <class Request>
  bool expected_host(const Request& request) const {
    return request[http::field::host] == "127.0.0.1:" + std::to_string(port);
  }

  std::shared_ptr<commands::PageChannels> channels;

  asio::awaitable<void> accept_loop();
  asio::awaitable<void> serve(tcp::socket socket);
  http::response<http::string_body> page_response(const http::request<http::string_body>& request);
  asio::awaitable<http::response<http::string_body>> channel_response(const http::request<http::string_body>& request,
                                                                      std::string id);
};

namespace {

// One WebSocket connection: requests in, answers and events out. Writes are
// queued on the connection's strand because events arrive from any thread.
class BridgeConnection : public std::enable_shared_from_this<BridgeConnection> {
 public:
  BridgeConnection(std::shared_ptr<TestBridge::Impl> bridge, websocket::stream<beast::tcp_stream> ws)
      : bridge_(std::move(bridge)), ws_(std::move(ws)) {}

  void send(std::string text) {
    asio::post(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
      self->enqueue(std::move(text));
    });
  }

  asio::awaitable<void> run(std::string origin) {
    struct Sink : commands::EventSink {
      std::weak_ptr<BridgeConnection> connection;
      void deliver(const std::string& event, const nlohmann::json& payload) override {
        if (auto c = connection.lock()) c->send(event_frame(event, payload));
      }
    };
    auto sink = std::make_shared<Sink>();
    sink->connection = weak_from_this();
    sink_id_ = bridge_->events.attach("main", sink);
    FrameBudget& budget = bridge_->limits.frame_budget ? *bridge_->limits.frame_budget : FrameBudget::shared();
    for (bool open = true; open;) {
      // Straight into the string the request is parsed from: a sync's call
      // of a hundred megabytes is not copied once more. It is read a slice
      // at a time, each charged to the shared budget before the buffer
      // grows: a frame's header may announce any size, and reading the whole
      // message at once would make room for all of it on the header's word.
      FrameBuffer frame(budget);
      auto buffer = asio::dynamic_buffer(frame.text());
      do {
        const std::size_t slice = frame.text().empty() ? kFirstSlice : kSlice;
        if (!frame.make_room(slice)) {
          co_await refuse_too_large(budget);
          open = false;
          break;
        }
        auto [ec, read] = co_await ws_.async_read_some(buffer, slice, kAwaitTuple);
        (void)read;
        if (ec) {
          open = false;
          break;
        }
      } while (!ws_.is_message_done());
      if (open) handle(frame.take(), origin);
    }
    bridge_->events.detach(sink_id_);
  }

 private:
  void handle(std::string text, const std::string& origin) {
    auto request = parse_bridge_request(std::move(text));
    if (!request) {
      send(answer_frame(std::unexpected(request.error()), std::nullopt));
      return;
    }
    auto id = request->id;
    if (bridge_->trace) std::fprintf(stderr, "[Bridge] main: %s\n", request->invocation.command.c_str());
    commands::Invocation call = std::move(request->invocation);
    call.webview_label = "main";
    call.origin = origin;
    call.event_sink = sink_id_;
    call.responder = commands::Responder([weak = weak_from_this(), id](commands::CommandResult result) {
      if (auto self = weak.lock()) self->send(answer_frame(result, id));
    });
    bridge_->router.handle(std::move(call));
  }

  // The first read of a request is small, so an idle client holds little;
  // the rest are read in larger slices.
  static constexpr std::size_t kFirstSlice = 16 * 1024;
  static constexpr std::size_t kSlice = 1024 * 1024;
  static constexpr std::chrono::seconds kCloseWait{1};

  asio::awaitable<void> refuse_too_large(const FrameBudget& budget) {
    const std::string reason = "requests being received exceed " + budget.limit_text() + " together; connection closed";
    base::log_warn("[Test bridge] Closing a client: " + reason);
    closed_ = true;
    // The client's answer to the close cannot be read: it would come after
    // the rest of the frame it announced. The close goes out with its
    // reason, and the connection ends a moment later whatever the client does.
    websocket::stream_base::timeout closing{};
    closing.handshake_timeout = kCloseWait;
    closing.idle_timeout = kCloseWait;
    ws_.set_option(closing);
    (void)co_await ws_.async_close(websocket::close_reason(websocket::close_code::too_big, reason), kAwaitTuple);
    beast::get_lowest_layer(ws_).close();
  }

  // A client that stops reading would otherwise hold every answer and event
  // meant for it in memory, without end.
  void enqueue(std::string text) {
    if (closed_) return;
    if (outbox_.empty()) {
      outbox_.push_back(std::move(text));
      write_next();
      return;
    }
    // One frame may always wait, however large (a bulk answer).
    if (outbox_.size() > 1 && waiting_bytes_ + text.size() > bridge_->limits.outbox_bytes) {
      base::log_warn("[Test bridge] Closing a client that does not read its answers: " +
                     std::to_string(waiting_bytes_ + text.size()) + " bytes waiting");
      close();
      return;
    }
    waiting_bytes_ += text.size();
    outbox_.push_back(std::move(text));
  }

  // Ends the pending read and write at once; the frame on the wire is freed
  // when its write completes, the others here.
  void close() {
    closed_ = true;
    outbox_.erase(outbox_.begin() + 1, outbox_.end());
    waiting_bytes_ = 0;
    beast::get_lowest_layer(ws_).close();
  }

  void write_next() {
    ws_.text(true);
    ws_.async_write(asio::buffer(outbox_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      self->outbox_.pop_front();
                      if (ec || self->closed_) {
                        self->outbox_.clear();
                        self->waiting_bytes_ = 0;
                        return;
                      }
                      if (self->outbox_.empty()) return;
                      self->waiting_bytes_ -= self->outbox_.front().size();
                      self->write_next();
                    });
  }

  std::shared_ptr<TestBridge::Impl> bridge_;
  websocket::stream<beast::tcp_stream> ws_;
  // The front frame is on the wire; the rest wait behind it.
  std::deque<std::string> outbox_;
  std::size_t waiting_bytes_ = 0;
  bool closed_ = false;
  commands::EventHub::SinkId sink_id_ = 0;
};

}  // namespace

http::response<http::string_body> TestBridge::Impl::page_response(const http::request<http::string_body>& request) {
  http::response<http::string_body> response;
  response.version(request.version());
  response.set(http::field::cache_control, "no-store");
  refuse_framing(response);
  auto page = pages(path_of(request.target()));
  if (!page) {
    response.result(http::status::not_found);
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = page.error();
    return response;
  }
  std::string body(page->body.begin(), page->body.end());
  if (page->key.ends_with(".html")) {
    // The window injects the bridge at document start; here it goes first in <head>.
    std::string socket_url = "ws://127.0.0.1:" + std::to_string(port) + "/bridge?token=" + token;
    std::string script = socket_bridge_script(socket_url);
    auto head = body.find("<head>");
    body.insert(head == std::string::npos ? 0 : head + 6, "<script>" + script + "</script>");
    if (!policy.empty()) response.set(kPolicyHeader, policy_allowing_script(policy, script));
  }
  response.result(http::status::ok);
  response.set(http::field::content_type, page->content_type);
  if (query_value(request.target(), "token"))
    response.set(http::field::set_cookie,
                 std::string(kTokenCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
  response.body() = std::move(body);
  return response;
}

// As the window's app scheme answers a pull: the next message (200), nothing
// within the wait (204), or the channel gone (410).
asio::awaitable<http::response<http::string_body>> TestBridge::Impl::channel_response(
    const http::request<http::string_body>& request, std::string id) {
  using Pulled = commands::PageChannels::Pulled;
  using Outcome = commands::PageChannels::Outcome;
  struct Wait {
    explicit Wait(asio::any_io_executor executor) : timer(executor) {}
    asio::steady_timer timer;
    std::optional<Pulled> pulled;
  };
  auto executor = co_await asio::this_coro::executor;
  auto wait = std::make_shared<Wait>(executor);
  // The answer may come on a frame thread; it is taken on this connection's strand.
  auto ticket = channels->pull(id, [wait, executor](Pulled pulled) {
    asio::post(executor, [wait, pulled = std::move(pulled)]() mutable {
      wait->pulled = std::move(pulled);
      wait->timer.cancel();
    });
  });
  wait->timer.expires_after(commands::PageChannels::kPullWait);
  bool expired = false;
  while (!wait->pulled) {
    auto [ec] = co_await wait->timer.async_wait(kAwaitTuple);
    if (!ec && !expired) {
      expired = true;
      // Answers the pull empty unless a message took it meanwhile; either way
      // the answer is posted here.
      channels->expire(id, ticket);
      wait->timer.expires_after(std::chrono::seconds(30));
    }
  }
  http::response<http::string_body> response;
  response.version(request.version());
  response.set(http::field::cache_control, "no-store");
  refuse_framing(response);
  response.set(http::field::content_type, "application/octet-stream");
  const Outcome outcome = wait->pulled->outcome;
  response.result(outcome == Outcome::message ? http::status::ok
                  : outcome == Outcome::empty ? http::status::no_content
                                              : http::status::gone);
  response.body().assign(wait->pulled->bytes.begin(), wait->pulled->bytes.end());
  co_return response;
}

asio::awaitable<void> TestBridge::Impl::serve(tcp::socket socket) {
  auto self = shared_from_this();
  beast::error_code ec;
  auto peer = socket.remote_endpoint(ec);
  if (ec || !peer.address().is_loopback()) co_return;
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(1024 * 1024);
    // Quiet between requests or slow to finish one (a handshake included):
    // either way the connection is closed after the idle time.
    stream.expires_after(limits.idle_timeout);
    auto [read_ec, n] = co_await http::async_read(stream, buffer, parser, kAwaitTuple);
    if (read_ec) co_return;
    auto request = parser.release();
    bool upgrade = websocket::is_upgrade(request) && path_of(request.target()) == "/bridge";
    stream.expires_after(limits.idle_timeout);
    if (!expected_host(request) || !authorised(request, upgrade)) {
      http::response<http::string_body> refused{http::status::forbidden, request.version()};
      refuse_framing(refused);
      refused.set(http::field::content_type, "text/plain; charset=utf-8");
      refused.body() = "forbidden";
      refused.prepare_payload();
      co_await http::async_write(stream, refused, kAwaitTuple);
      co_return;
    }
    if (upgrade) {
      std::string origin(request[http::field::origin]);
      if (origin.empty()) origin = this->origin();
      // The WebSocket keeps its own time: a page may rightly send nothing for
      // long, so silence alone does not close it, an unanswered ping does.
      stream.expires_never();
      websocket::stream<beast::tcp_stream> ws(std::move(stream));
      ws.read_message_max(kMaxBridgeFrameBytes);
      websocket::stream_base::timeout timeouts{};
      timeouts.handshake_timeout = limits.idle_timeout;
      timeouts.idle_timeout = limits.idle_timeout;
      timeouts.keep_alive_pings = true;
      ws.set_option(timeouts);
      ws.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
        response.set(http::field::x_frame_options, "DENY");
        response.set(kPolicyHeader, kNoFraming);
      }));
      auto [accept_ec] = co_await ws.async_accept(request, kAwaitTuple);
      if (accept_ec) co_return;
      auto connection = std::make_shared<BridgeConnection>(self, std::move(ws));
      co_await connection->run(origin);
      co_return;
    }
    auto channel = channels ? commands::PageChannels::pull_path_id(request.target()) : std::nullopt;
    // Not one conditional expression: GCC mishandles a co_await inside one.
    http::response<http::string_body> response;
    if (channel)
      response = co_await channel_response(request, std::move(*channel));
    else
      response = page_response(request);
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    auto [write_ec, written] = co_await http::async_write(stream, response, kAwaitTuple);
    if (write_ec || !request.keep_alive()) co_return;
  }
}

asio::awaitable<void> TestBridge::Impl::accept_loop() {
  auto self = shared_from_this();
  asio::steady_timer pause(acceptor.get_executor());
  bool failing = false;
  for (;;) {
    // Each connection lives on its own strand: events reach it from any thread.
    auto strand = asio::make_strand(io);
    auto [ec, socket] = co_await acceptor.async_accept(strand, kAwaitTuple);
    if (!ec) {
      failing = false;
      asio::co_spawn(strand, serve(std::move(socket)), asio::detached);
      continue;
    }
    if (!acceptor.is_open()) co_return;
    // Out of descriptors or memory: the waiting connection stays queued and
    // is taken once some are free again. One line per run of failures.
    if (!failing) base::log_warn("[Test bridge] Cannot accept a connection, trying again: " + ec.message());
    failing = true;
    pause.expires_after(limits.accept_pause);
    co_await pause.async_wait(kAwaitTuple);
  }
}

void TestBridge::set_trace(bool trace) { impl_->trace = trace; }

TestBridge::TestBridge(asio::io_context& io, InvokeRouter& router, commands::EventHub& events, PageSource pages,
                       std::string content_security_policy, TestBridgeLimits limits)
    : impl_(std::make_shared<Impl>(io, router, events, std::move(pages), content_security_policy, limits)) {}

std::string TestBridge::origin() const { return impl_->origin(); }

void TestBridge::serve_channels(std::shared_ptr<commands::PageChannels> channels) {
  impl_->channels = std::move(channels);
}
std::uint16_t TestBridge::port() const { return impl_->port; }

TestBridge::~TestBridge() {
  asio::post(impl_->acceptor.get_executor(), [impl = impl_] {
    boost::system::error_code ec;
    impl->acceptor.close(ec);
  });
}

std::expected<void, std::string> TestBridge::start() {
  boost::system::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected("test bridge: cannot listen on 127.0.0.1: " + ec.message());
  impl_->port = impl_->acceptor.local_endpoint().port();
  asio::co_spawn(impl_->acceptor.get_executor(), impl_->accept_loop(), asio::detached);
  return {};
}

std::string TestBridge::address() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

}  // namespace zelmo::webview
