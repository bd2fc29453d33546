#include "remote/phone_session.hpp"

#include <deque>
#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket.hpp>

#include "base/log.hpp"
#include "remote/pairing_token.hpp"
#include "remote/phone_messages.hpp"

namespace zelmo::remote {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

// Awaiting with this yields (error, result...) instead of throwing.
constexpr auto kAwaitTuple = asio::as_tuple(asio::use_awaitable);

constexpr std::uint16_t kCloseNotPaired = 4001;
constexpr std::uint16_t kClosePolicy = 1008;

using PhoneSocket = websocket::stream<beast::tcp_stream>;

// One Close frame, then the connection is dropped: a refused phone gets its
// answer without the server waiting on it for the closing handshake.
asio::awaitable<void> close_and_drop(beast::tcp_stream& stream, std::uint16_t code, std::string_view reason,
                                     std::chrono::milliseconds timeout) {
  std::string frame;
  frame.push_back(static_cast<char>(0x88));  // FIN, Close
  frame.push_back(static_cast<char>(2 + reason.size()));
  frame.push_back(static_cast<char>(code >> 8));
  frame.push_back(static_cast<char>(code & 0xFF));
  frame.append(reason);
  stream.expires_after(timeout);
  co_await asio::async_write(stream, asio::buffer(frame), kAwaitTuple);
  beast::error_code ec;
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  stream.close();
}

}  // namespace

// Everything runs on the connection's strand (the socket's executor): the
// reader coroutine, the writes of broadcasts, the ping timer and the end.
class PhoneSession : public std::enable_shared_from_this<PhoneSession> {
 public:
  PhoneSession(std::shared_ptr<RemoteServerState> state, PhoneSocket ws)
      : state_(std::move(state)), ws_(std::move(ws)), ping_timer_(ws_.get_executor()) {}

  // From any thread.
  void deliver(std::shared_ptr<const std::string> payload) {
    asio::post(ws_.get_executor(),
               [self = shared_from_this(), payload = std::move(payload)]() mutable { self->enqueue(std::move(payload)); });
  }
  void end_soon() {
    asio::post(ws_.get_executor(), [self = shared_from_this()] { self->end(); });
  }

  asio::awaitable<void> run() {
    auto self = shared_from_this();
    switch (state_->join(self, id_)) {
      case RemoteServerState::Join::full:
        co_await close_and_drop(beast::get_lowest_layer(ws_), kClosePolicy, "too many phones connected",
                                state_->limits.request_timeout);
        co_return;
      case RemoteServerState::Join::stopped:
        beast::get_lowest_layer(ws_).close();
        co_return;
      case RemoteServerState::Join::joined:
        break;
    }
    registered_ = true;
    state_->app.events().emit(kRemoteClientEvent, {{"event", "connected"}, {"clientId", id_}});
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::pong) missed_pongs_ = 0;
    });
    schedule_ping();
    co_await read_messages();
    end();
  }

 private:
  // Each text message that is one JSON value goes to the interface as it
  // came; anything else is dropped without an answer.
  asio::awaitable<void> read_messages() {
    beast::flat_buffer buffer;
    for (;;) {
      auto [ec, n] = co_await ws_.async_read(buffer, kAwaitTuple);
      if (ec || ended_) co_return;
      missed_pongs_ = 0;
      if (ws_.got_text()) {
        std::string_view text(static_cast<const char*>(buffer.data().data()), buffer.size());
        if (auto value = parse_phone_message(text)) state_->app.events().emit(kRemoteCmdEvent, *value);
      }
      buffer.consume(buffer.size());
    }
  }

  // A phone that has fallen a whole backlog behind, in payloads or in bytes
  // (it stopped reading, or reads slower than the interface sends), is cut
  // off rather than let the payloads pile up; its page reconnects and asks
  // for the state afresh.
  void enqueue(std::shared_ptr<const std::string> payload) {
    if (ended_) return;
    std::size_t waiting = outbox_.size() - (writing_ ? 1 : 0);
    bool over_bytes = !outbox_.empty() && queued_bytes_ + payload->size() > state_->limits.max_queue_bytes;
    if (waiting >= state_->limits.payload_backlog || over_bytes) {
      base::log_warn("[remote-server] phone " + std::to_string(id_) + " fell behind (" + std::to_string(outbox_.size()) +
                     " payloads, " + std::to_string(queued_bytes_) + " bytes waiting); dropped");
      end();
      return;
    }
    queued_bytes_ += payload->size();
    outbox_.push_back(std::move(payload));
    if (!writing_) write_next();
  }

  void write_next() {
    writing_ = true;
    ws_.text(true);
    ws_.async_write(asio::buffer(*outbox_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->queued_bytes_ -= self->outbox_.front()->size();
      self->outbox_.pop_front();
      self->writing_ = false;
      if (ec) {
        self->end();
        return;
      }
      if (!self->ended_ && !self->outbox_.empty()) self->write_next();
    });
  }

  void schedule_ping() {
    ping_timer_.expires_after(state_->limits.ping_interval);
    ping_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->ended_) return;
      if (self->missed_pongs_ >= self->state_->limits.missed_pongs) {
        self->end();
        return;
      }
      ++self->missed_pongs_;
      if (!self->pinging_) {
        self->pinging_ = true;
        self->ws_.async_ping({}, [self](beast::error_code ping_ec) {
          self->pinging_ = false;
          if (ping_ec) self->end();
        });
      }
      self->schedule_ping();
    });
  }

  // Closing the socket ends the pending read and write; the connection then
  // leaves the registry and the interface hears of it, once. What waits is
  // let go at once, not when the pending write gives up.
  void end() {
    if (ended_) return;
    ended_ = true;
    while (outbox_.size() > (writing_ ? 1u : 0u)) {
      queued_bytes_ -= outbox_.back()->size();
      outbox_.pop_back();
    }
    ping_timer_.cancel();
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws_).close();
    if (!registered_) return;
    state_->leave(id_);
    state_->app.events().emit(kRemoteClientEvent, {{"event", "disconnected"}, {"clientId", id_}});
  }

  std::shared_ptr<RemoteServerState> state_;
  PhoneSocket ws_;
  asio::steady_timer ping_timer_;
  std::uint64_t id_ = 0;
  bool registered_ = false;
  bool ended_ = false;
  // The front payload is on the wire while `writing_`; the rest wait.
  std::deque<std::shared_ptr<const std::string>> outbox_;
  std::size_t queued_bytes_ = 0;  // of the payloads in `outbox_`
  bool writing_ = false;
  bool pinging_ = false;
  int missed_pongs_ = 0;
};

RemoteServerState::Join RemoteServerState::join(const std::shared_ptr<PhoneSession>& phone, std::uint64_t& id) {
  std::lock_guard lock(mutex_);
  if (stopped_) return Join::stopped;
  if (phones_.size() >= limits.max_phones) return Join::full;
  id = next_client_id->fetch_add(1);
  phones_.emplace(id, phone);
  return Join::joined;
}

void RemoteServerState::leave(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  phones_.erase(id);
}

void RemoteServerState::broadcast(std::string payload) {
  auto shared = std::make_shared<const std::string>(std::move(payload));
  // Handed over under the lock, so every phone gets the payloads in the
  // order of the calls.
  std::lock_guard lock(mutex_);
  for (auto& [id, weak] : phones_)
    if (auto phone = weak.lock()) phone->deliver(shared);
}

void RemoteServerState::shutdown() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  for (auto& [id, weak] : phones_)
    if (auto phone = weak.lock()) phone->end_soon();
}

std::size_t RemoteServerState::connected_clients() const {
  std::lock_guard lock(mutex_);
  return phones_.size();
}

bool shows_token(const UpgradeRequest& request, const std::string& token) {
  auto shown = query_parameter(request.target(), "token");
  return shown && same_pairing_token(*shown, token);
}

namespace {

// A refusal before any upgrade, and the connection dropped.
asio::awaitable<void> refuse_upgrade(beast::tcp_stream& stream, const UpgradeRequest& request,
                                     beast::http::status status, std::string text,
                                     std::optional<std::chrono::milliseconds> retry_after,
                                     std::chrono::milliseconds timeout) {
  namespace http = beast::http;
  http::response<http::string_body> response{status, request.version()};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  if (retry_after)
    response.set(http::field::retry_after,
                 std::to_string(std::chrono::ceil<std::chrono::seconds>(*retry_after).count()));
  response.keep_alive(false);
  response.body() = std::move(text);
  response.prepare_payload();
  stream.expires_after(timeout);
  co_await http::async_write(stream, response, kAwaitTuple);
  beast::error_code ec;
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  stream.close();
}

}  // namespace

asio::awaitable<void> serve_remote_socket(std::shared_ptr<RemoteServerState> state, beast::tcp_stream stream,
                                          UpgradeRequest request, std::string peer,
                                          [[maybe_unused]] std::shared_ptr<ConnectionBudget::Slot> slot) {
  // `slot` counts this connection against the caps for as long as the
  // coroutine, which holds its parameters, lives.
  auto origin = request.find(beast::http::field::origin);
  bool has_origin = origin != request.end();
  if (!origin_allowed(has_origin ? std::string_view(origin->value()) : std::string_view(), has_origin,
                      request[beast::http::field::host])) {
    base::log_warn("[remote-server] WebSocket from " + peer + " refused: its page is not this server's");
    co_await refuse_upgrade(stream, request, beast::http::status::forbidden, "origin not allowed", std::nullopt,
                            state->limits.request_timeout);
    co_return;
  }
  if (auto wait = state->wrong_tokens->wait_left(peer); wait.count() > 0) {
    co_await refuse_upgrade(stream, request, beast::http::status::too_many_requests, "too many wrong tokens", wait,
                            state->limits.request_timeout);
    co_return;
  }
  bool authorised = shows_token(request, state->token);
  if (authorised)
    state->wrong_tokens->right(peer);
  else
    state->wrong_tokens->wrong(peer);
  stream.expires_never();
  PhoneSocket ws(std::move(stream));
  ws.read_message_max(state->limits.max_message_bytes);
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = state->limits.request_timeout;
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  ws.set_option(timeouts);
  auto [ec] = co_await ws.async_accept(request, kAwaitTuple);
  if (ec) co_return;
  if (!authorised) {
    co_await close_and_drop(beast::get_lowest_layer(ws), kCloseNotPaired, "not paired", state->limits.request_timeout);
    co_return;
  }
  auto session = std::make_shared<PhoneSession>(state, std::move(ws));
  co_await session->run();
}

}  // namespace zelmo::remote
