/*
 * Runs the HTTP listener that hands phones their page and passes WebSocket upgrades on to
 * serve_remote_socket. RemoteServer forwards to a shared Impl, whose start binds a port and
 * installs a fresh RemoteServerState with a ServerTask; the task accepts connections and serves
 * each in a coroutine on its own strand. A stop bumps the generation, shuts state and task down
 * and leaves the waiting to a coroutine that aborts late tasks and tests the port. Where both
 * locks are held, `control_mutex` is taken before a task's `mutex_`, and a task reports its end
 * with its own mutex released.
 */
#include "remote/remote_server.hpp"

#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "base/log.hpp"
#include "platform/address_rules.hpp"
#include "remote/pairing_token.hpp"
#include "remote/phone_session.hpp"
#include "remote/remote_page.hpp"

namespace zelmo::remote {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Failures arrive as the first element of the awaited tuple instead of as exceptions, so each
// await below has to look at its error code.
constexpr auto kAwaitTuple = asio::as_tuple(asio::use_awaitable);
// The largest 64-bit value; task numbers count up from 0 and do not reach it in practice.
constexpr std::uint64_t kNoTask = ~std::uint64_t{0};
constexpr std::size_t kMaxRequestBytes = 64 * 1024;

std::string endpoint_text(const tcp::endpoint& endpoint) {
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

// Without a '?' find gives npos and the whole target is kept; "/remote?token=x" gives "/remote".
// The result points into `target`, which must outlive it.
std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

// Failures of accept that pass once descriptors or memory are free again.
bool transient_accept_error(const boost::system::error_code& ec) {
  // ENFILE, the system-wide descriptor limit, has no asio constant and is compared by its raw
  // value.
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == asio::error::connection_aborted || ec.value() == ENFILE;
}

template <class Body>
void set_page_headers(http::response<Body>& response) {
  response.set(http::field::content_type, "text/html; charset=utf-8");
  response.set(http::field::cache_control, "no-cache, no-store, must-revalidate");
  response.set(http::field::pragma, "no-cache");
  response.set(http::field::expires, "0");
}

// Leaves keep-alive and Content-Length to the caller, who must call prepare_payload before
// writing.
http::response<http::string_body> plain_response(http::status status, unsigned version, std::string text) {
  http::response<http::string_body> response{status, version};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.body() = std::move(text);
  return response;
}

}  // namespace

// Each step runs only if the ones before it succeeded, so the returned error is that of the first
// failure, and the half-opened acceptor closes as it goes out of scope. Also used by
// verify_stopped to test whether a port is free.
std::expected<tcp::acceptor, boost::system::error_code> bind_tcp_listener(const asio::any_io_executor& executor,
                                                                          const tcp::endpoint& endpoint) {
  tcp::acceptor acceptor(executor);
  boost::system::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  // Has to be set before the bind. On Linux it lets a restart take the port while old connections
  // on it are still in TIME_WAIT.
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(128, ec);
  if (ec) return std::unexpected(ec);
  return acceptor;
}

// One server task: accepts connections until it is told to stop, then ends
// once the requests in progress are answered. Connections upgraded to a
// WebSocket are no longer its own; they end through the server state.
class ServerTask : public std::enable_shared_from_this<ServerTask> {
 public:
  // `address_` is read from `acceptor_`, not from the moved-from parameter. This relies on
  // `acceptor_` being declared first, since members are initialised in declaration order.
  ServerTask(asio::io_context& io, std::uint64_t number, tcp::acceptor acceptor,
             std::shared_ptr<RemoteServerState> state, std::function<void(std::uint64_t)> ended)
      : io_(io),
        number_(number),
        acceptor_(std::move(acceptor)),
        state_(std::move(state)),
        ended_(std::move(ended)),
        address_(endpoint_text(acceptor_.local_endpoint())) {}

  std::uint64_t number() const { return number_; }
  // Atomic, so verify_stopped can poll it without taking the task's mutex.
  bool finished() const { return finished_.load(); }

  // A shared_ptr must already own the task, because accept_loop calls shared_from_this. From then
  // on the running coroutines keep the task alive, even after the server has dropped it.
  void spawn() {
    asio::co_spawn(acceptor_.get_executor(), accept_loop(), asio::detached);
  }

  // Stop accepting; idle connections close, busy ones after their answer.
  void shutdown() { close_connections(false); }
  // Past the graceful window: every connection closes now.
  void abort() { close_connections(true); }

 private:
  struct HttpConnection {
    HttpConnection(tcp::socket socket, std::string peer, std::shared_ptr<ConnectionBudget::Slot> slot,
                   std::chrono::steady_clock::time_point token_deadline)
        : stream(std::move(socket)), peer(std::move(peer)), slot(std::move(slot)), token_deadline(token_deadline) {}
    beast::tcp_stream stream;
    const std::string peer;  // the client's address, without its port
    // Counts this connection against the budget; moved on to the phone connection at an upgrade,
    // otherwise released with this object.
    std::shared_ptr<ConnectionBudget::Slot> slot;
    // Fixed when the connection is accepted; further requests do not push it back.
    const std::chrono::steady_clock::time_point token_deadline;
    bool paired = false;  // a request showed the pairing token
    // Both only touched on the connection's strand.
    bool idle = true;       // waiting for a request
    bool upgraded = false;  // the stream went to a phone connection
  };

  // May be called from any thread and more than once, first gracefully and then with `all`.
  // Acceptor and streams are closed by posting to their own strands, because the coroutines there
  // may be using them.
  void close_connections(bool all) {
    asio::post(acceptor_.get_executor(), [self = shared_from_this()] {
      boost::system::error_code ec;
      self->acceptor_.close(ec);
    });
    // Setting the flag and walking the map under one lock leaves no gap: a new connection is
    // either already in the map and gets its close posted, or finds `stopping_` set when it tries
    // to register.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& [id, connection] : connections_) {
      asio::post(connection->stream.get_executor(), [connection, all] {
        if (!connection->upgraded && (all || connection->idle)) connection->stream.close();
      });
    }
  }

  bool stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  // Called once for each registered connection, either when it ends or when it is upgraded.
  void forget(std::uint64_t id) {
    bool done = false;
    {
      std::lock_guard lock(mutex_);
      connections_.erase(id);
      // Whichever comes last, the end of accepting or the last connection, reports the end of the
      // task, and the exchange lets that happen once. With two connections open when accepting
      // ends, accept_finished sees two and stays quiet, the first forget leaves one, and the
      // second calls `ended_`.
      done = accept_done_ && connections_.empty() && !finished_.exchange(true);
    }
    // Outside the lock, so that the server's callback never runs while `mutex_` is held.
    if (done) ended_(number_);
  }

  // The counterpart of forget: reports the end itself only when no connection is left to do it.
  void accept_finished() {
    bool done = false;
    {
      std::lock_guard lock(mutex_);
      accept_done_ = true;
      done = connections_.empty() && !finished_.exchange(true);
    }
    if (done) ended_(number_);
  }

  asio::awaitable<void> accept_loop() {
    // Holds the task for as long as the coroutine runs; serve_http does the same.
    auto self = shared_from_this();
    base::log_info("[remote-server] server task #" + std::to_string(number_) + " listening on " + address_);
    asio::steady_timer pause(acceptor_.get_executor());
    for (;;) {
      // Each connection on its own strand: broadcasts reach it from any thread.
      auto strand = asio::make_strand(io_);
      auto [ec, socket] = co_await acceptor_.async_accept(strand, kAwaitTuple);
      if (!ec) {
        boost::system::error_code ignored;
        auto remote = socket.remote_endpoint(ignored);
        // The lookup fails when the client has already gone. Such connections are all counted
        // under the one address "?".
        std::string peer = ignored ? std::string("?") : remote.address().to_string();
        // Over a cap the connection is closed at once: whoever holds the
        // others keeps no more descriptors of this program than its share.
        auto slot = state_->budget->take(peer);
        if (!slot) {
          // Logs the 1st, 1001st, 2001st refusal and so on, so that a flood of connections does
          // not flood the log as well.
          if (refused_++ % 1000 == 0)
            base::log_warn("[remote-server] connection from " + peer + " refused: too many open connections (" +
                           std::to_string(refused_) + " refused so far)");
          socket.close(ignored);
          continue;
        }
        // A payload goes out as a frame head and its body; without this the
        // body could wait for the phone's delayed acknowledgement.
        socket.set_option(tcp::no_delay(true), ignored);
        auto connection = std::make_shared<HttpConnection>(
            std::move(socket), std::move(peer), std::move(slot),
            std::chrono::steady_clock::now() + state_->limits.token_deadline);
        std::uint64_t id = 0;
        {
          std::lock_guard lock(mutex_);
          // Shutdown has already walked the map and would miss this connection. Dropping it closes
          // the socket and gives back the slot; the next accept then fails on the closed acceptor
          // and ends the loop.
          if (stopping_) continue;
          id = next_connection_++;
          connections_.emplace(id, connection);
        }
        asio::co_spawn(strand, serve_http(connection, id), asio::detached);
        continue;
      }
      // The ordinary end: close_connections closed the acceptor, which cancels the pending accept.
      if (!acceptor_.is_open() || ec == asio::error::operation_aborted) break;
      if (transient_accept_error(ec)) {
        // The waiting connection stays in the queue, so accepting again at once would fail in a
        // tight loop. A shutdown during the pause is noticed at the next accept.
        pause.expires_after(std::chrono::milliseconds(100));
        co_await pause.async_wait(kAwaitTuple);
        continue;
      }
      base::log_error("[remote-server] Server task #" + std::to_string(number_) + " error: " + ec.message());
      break;
    }
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    // Needed on each way out of the loop: without it the task would never count as finished and a
    // stop would wait out its whole window.
    accept_finished();
  }

  // Answers requests one after another until the client leaves, a timeout strikes, keep-alive ends
  // or the task stops. An upgrade leaves the loop for good and hands the stream over.
  asio::awaitable<void> serve_http(std::shared_ptr<HttpConnection> connection, std::uint64_t id) {
    auto self = shared_from_this();
    // Lives across requests, because a read may already take in bytes of the next one.
    beast::flat_buffer buffer;
    for (;;) {
      if (stopping()) break;
      // Set before the read suspends: a close posted after the stopping() check runs on this
      // strand during the read, finds the connection idle and closes it, which makes the read
      // fail.
      connection->idle = true;
      // A parser reads a single message, so each request gets a new one.
      http::request_parser<http::string_body> parser;
      parser.header_limit(16 * 1024);
      parser.body_limit(kMaxRequestBytes);
      // Until a request shows the token, the connection lives only to the
      // token deadline, however slowly its requests trickle in.
      if (connection->paired)
        connection->stream.expires_after(state_->limits.request_timeout);
      else
        connection->stream.expires_at(
            std::min(connection->token_deadline, std::chrono::steady_clock::now() + state_->limits.request_timeout));
      // The expiry set above covers this read and the write of the answer too. With a token
      // deadline of 10 s and a request timeout of 30 s, a connection without the token ends 10 s
      // after it was accepted, while a paired one gets 30 s for each round.
      auto [read_ec, n] = co_await http::async_read(connection->stream, buffer, parser, kAwaitTuple);
      // From here a graceful shutdown leaves the connection alone until its answer is written;
      // only abort closes it.
      connection->idle = false;
      // A closed connection, a timeout, a malformed request and one over the limits all end here,
      // without an answer.
      if (read_ec) break;
      auto request = parser.release();
      // Points into `request`, so it must not be read once the request has been moved.
      std::string_view path = path_of(request.target());
      if (path == "/api/remote" && beast::websocket::is_upgrade(request)) {
        // Upgraded connections are not waited for by a graceful shutdown;
        // they end through the server state.
        connection->upgraded = true;
        // Done before the await, which lasts as long as the phone stays connected; otherwise this
        // task could not finish while a phone is there. The connection must not be forgotten a
        // second time, hence the co_return.
        forget(id);
        // The slot goes along, so an upgraded phone still counts against the connection caps.
        co_await serve_remote_socket(state_, std::move(connection->stream), std::move(request), connection->peer,
                                     std::move(connection->slot));
        co_return;
      }
      // The page is no secret and is served to anyone; only the right token
      // keeps the connection past the deadline.
      if (!connection->paired && shows_token(request, state_->token)) connection->paired = true;
      // Asking stopping() again here tells the client in the answer itself that the connection
      // closes, instead of only breaking off at the top of the loop.
      bool keep_alive = request.keep_alive() && !stopping();
      boost::system::error_code write_ec;
      if ((path == "/" || path == "/remote") &&
          (request.method() == http::verb::get || request.method() == http::verb::head)) {
        write_ec = co_await send_page(connection->stream, request, keep_alive);
      } else {
        // "/api/remote" without an upgrade gets 400, a POST to "/" gets 405, and "/other" gets
        // 404.
        auto response = path == "/api/remote"
                            ? plain_response(http::status::bad_request, request.version(), "expected a WebSocket upgrade")
                        : (path == "/" || path == "/remote")
                            ? plain_response(http::status::method_not_allowed, request.version(), "method not allowed")
                            : plain_response(http::status::not_found, request.version(), "not found");
        // HTTP requires a 405 to name the methods that are allowed.
        if (response.result() == http::status::method_not_allowed) response.set(http::field::allow, "GET, HEAD");
        response.keep_alive(keep_alive);
        // Sets Content-Length from the body, so it comes after the body is in place.
        response.prepare_payload();
        auto [ec, written] = co_await http::async_write(connection->stream, response, kAwaitTuple);
        write_ec = ec;
      }
      if (write_ec || !keep_alive) break;
    }
    boost::system::error_code ignored;
    // Ends the sending side first, so the client sees an orderly end after the last answer. An
    // error only means that the connection is already gone.
    connection->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    connection->stream.close();
    forget(id);
  }

  // The page from memory, byte for byte; HEAD gets the same headers alone.
  static asio::awaitable<boost::system::error_code> send_page(beast::tcp_stream& stream,
                                                              const http::request<http::string_body>& request,
                                                              bool keep_alive) {
    std::string_view page = remote_page();
    if (request.method() == http::verb::head) {
      http::response<http::empty_body> response{http::status::ok, request.version()};
      set_page_headers(response);
      // Set by hand from the page's size: prepare_payload would take the length from the empty
      // body and announce 0.
      response.content_length(page.size());
      response.keep_alive(keep_alive);
      auto [ec, n] = co_await http::async_write(stream, response, kAwaitTuple);
      co_return ec;
    }
    http::response<http::string_body> response{http::status::ok, request.version()};
    set_page_headers(response);
    response.body() = std::string(page);
    response.keep_alive(keep_alive);
    response.prepare_payload();
    auto [ec, n] = co_await http::async_write(stream, response, kAwaitTuple);
    co_return ec;
  }

  asio::io_context& io_;
  const std::uint64_t number_;
  tcp::acceptor acceptor_;
  std::shared_ptr<RemoteServerState> state_;
  std::function<void(std::uint64_t)> ended_;
  const std::string address_;

  // Guards the connection map, its id counter and the two flags below it.
  std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<HttpConnection>> connections_;
  std::uint64_t next_connection_ = 1;
  bool stopping_ = false;
  bool accept_done_ = false;
  std::uint64_t refused_ = 0;  // only touched by the accept loop
  std::atomic<bool> finished_{false};
};

// Held by shared_ptr so that verify_stopped can outlive the RemoteServer that started it, while
// the tasks refer back only weakly.
struct RemoteServer::Impl : std::enable_shared_from_this<RemoteServer::Impl> {
  // The token is built from the member `options`, as the parameter has been moved from by then;
  // `options` must therefore stay declared before `token`.
  Impl(commands::AppHandle& app, RemoteServerOptions options)
      : app(app), options(std::move(options)), token(this->options.data_folder) {}

  commands::AppHandle& app;
  const RemoteServerOptions options;
  PairingToken token;

  // One start at a time; held across the bind retries, so never taken on
  // the main thread. A stop does not wait for it: it bumps `generation`,
  // which a start in progress checks before it brings a server up.
  std::mutex start_mutex;
  std::atomic<std::uint64_t> generation{0};

  // The current server (state, task) and every task since the last stop.
  // Short-held; a start installs its server and a stop takes it down under it.
  mutable std::mutex control_mutex;
  std::shared_ptr<RemoteServerState> state;
  std::shared_ptr<ServerTask> current;
  std::vector<std::shared_ptr<ServerTask>> tasks;

  // Keeps its value after a stop, so it means a listening port only together with `running`.
  std::atomic<std::uint16_t> active_port{kDefaultRemotePort};
  std::atomic<bool> running{false};
  std::atomic<std::uint64_t> task_counter{0};
  // The number of the task whose end may clear `running`: a replaced task
  // that ends after its successor started leaves the flag alone.
  std::atomic<std::uint64_t> current_task{kNoTask};
  std::shared_ptr<std::atomic<std::uint64_t>> next_client_id = std::make_shared<std::atomic<std::uint64_t>>(1);
  std::shared_ptr<WrongTokenGate> wrong_tokens =
      std::make_shared<WrongTokenGate>(options.limits.wrong_tokens, options.clock);

  tcp::endpoint endpoint(std::uint16_t port) const {
    boost::system::error_code ec;
    auto address = asio::ip::make_address(options.bind_address, ec);
    if (ec) address = asio::ip::address_v4::any();
    return {address, port};
  }

  // Blocks its thread while it retries the bind. It returns the status both when the server is up
  // and when a stop overtook it; only a failed bind gives an error.
  std::expected<commands::AnswerJson, std::string> start(std::optional<std::uint16_t> requested) {
    std::uint16_t port = requested.value_or(kDefaultRemotePort);
    std::lock_guard start_lock(start_mutex);
    bool was_running = running.load();
    std::uint16_t was_port = active_port.load();
    base::log_info("[remote-server] start requested: port=" + std::to_string(port) +
                   " running=" + (was_running ? "true" : "false") + " active_port=" + std::to_string(was_port));
    // Already up on that port: phones stay connected and nothing is bound again.
    if (was_running && was_port == port) return status();
    if (was_running) stop();
    // Read after the stop() above, which bumps the counter itself. If it goes from 4 to 5 there,
    // this start must remember 5, or it would take its own stop for someone else's and give up.
    std::uint64_t started_at = generation.load();
    // Phones reach it from the network; a page fetch never does, from the
    // moment it may listen.
    auto own_ports = app.states().try_get<platform::OwnListeningPorts>();
    if (own_ports && port != 0) own_ports->add(port);

    auto strand = asio::make_strand(app.runtime().io());
    tcp::endpoint address = endpoint(port);
    std::optional<tcp::acceptor> listener;
    boost::system::error_code last_error;
    for (int attempt = 1; attempt <= options.bind_attempts; ++attempt) {
      // No use in retrying once a stop has come; the check under the lock below then abandons the
      // start.
      if (generation.load() != started_at) break;
      auto bound = bind_tcp_listener(strand, address);
      if (bound) {
        listener.emplace(std::move(*bound));
        break;
      }
      last_error = bound.error();
      if (attempt == 1 || attempt == options.bind_attempts)
        base::log_warn("[remote-server] bind " + endpoint_text(address) + " failed (attempt " +
                       std::to_string(attempt) + "): " + last_error.message());
      std::this_thread::sleep_for(options.bind_retry_delay);
    }
    // Past this line a missing listener means that the generation has moved on. As it only grows,
    // the check under the lock sees that too and the empty optional is never dereferenced.
    if (!listener && generation.load() == started_at) return std::unexpected(bind_failure(port, last_error));
    // With port 0 the system picks the port, so the real one is known and can be added only now.
    if (own_ports && listener) {
      boost::system::error_code ec;
      auto bound = listener->local_endpoint(ec);
      if (!ec) own_ports->add(bound.port());
    }

    const std::string& pairing = token.get();
    {
      std::lock_guard lock(control_mutex);
      // Switched off while binding: the stop has answered, so nothing may come up now.
      if (generation.load() != started_at) {
        base::log_info("[remote-server] start on port " + std::to_string(port) + " abandoned: stopped meanwhile");
      } else {
        install(port, address, std::move(*listener), pairing);
      }
    }
    return status();
  }

  // Under `control_mutex`.
  void install(std::uint16_t port, const tcp::endpoint& address, tcp::acceptor listener, const std::string& pairing) {
    auto new_state = std::make_shared<RemoteServerState>(app, options.limits, pairing, next_client_id, wrong_tokens);
    state = new_state;
    std::uint64_t number = task_counter.fetch_add(1);
    // The callback holds the server weakly: `tasks` owns the task, and a strong pointer back would
    // keep both alive in a cycle.
    auto task = std::make_shared<ServerTask>(
        app.runtime().io(), number, std::move(listener), new_state,
        [weak = weak_from_this()](std::uint64_t ended) {
          if (auto self = weak.lock()) self->task_ended(ended);
        });
    // A task can still be current here although `running` is false, for instance when its
    // accepting ended on an error. Its idle connections are closed now.
    if (current) current->shutdown();
    current = task;
    active_port = port;
    // Number and flag are set before the spawn, so that a task ending at once on another thread
    // finds its own number and can clear `running`.
    current_task = number;
    running = true;
    base::log_info("[remote-server] spawning server task #" + std::to_string(number) + " on " +
                   endpoint_text(address));
    task->spawn();
    tasks.push_back(task);
  }

  // Takes `control_mutex`, so the caller must not hold it. The holder named in the text is
  // inferred from the count: one unfinished task among those tracked is enough to name our own.
  std::string bind_failure(std::uint16_t port, const boost::system::error_code& last_error) {
    std::size_t alive = 0;
    {
      std::lock_guard lock(control_mutex);
      for (const auto& task : tasks)
        if (!task->finished()) ++alive;
    }
    std::string holder = alive > 0 ? "our own still-running server task(s)" : "another process or an untracked server task";
    std::string text = "Failed to bind port " + std::to_string(port) + ": " + last_error.message() +
                       " (holder: " + holder + ") (spawned_total=" + std::to_string(task_counter.load()) +
                       " tracked_alive=" + std::to_string(alive) + ")";
    base::log_warn("[remote-server] " + text);
    return text;
  }

  // Returns without waiting for the connections to end. The draining tasks move to verify_stopped,
  // and `tasks` starts empty for the next start.
  void stop() {
    std::vector<std::shared_ptr<ServerTask>> draining;
    std::uint16_t port = 0;
    {
      std::lock_guard lock(control_mutex);
      // Bumped under the same lock as the check in start: a start either installs first and is
      // taken down here, or sees the new number and installs nothing.
      generation.fetch_add(1);
      if (state) state->shutdown();
      if (current) current->shutdown();
      current.reset();
      draining.swap(tasks);
      port = active_port.load();
      if (draining.empty())
        base::log_info("[remote-server] stop: no server tasks tracked");
      else
        base::log_info("[remote-server] stop: draining " + std::to_string(draining.size()) + " tracked server task(s)");
      state.reset();
      current_task = kNoTask;
      running = false;
    }
    // Passing a strong pointer keeps the Impl alive until the check is over.
    asio::co_spawn(app.runtime().io(), verify_stopped(shared_from_this(), std::move(draining), port), asio::detached);
  }

  // Static, with everything passed by value, so that the coroutine frame owns the server and the
  // tasks across its waits.
  static asio::awaitable<void> verify_stopped(std::shared_ptr<Impl> self, std::vector<std::shared_ptr<ServerTask>> tasks,
                                              std::uint16_t port) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    // One deadline for all tasks together: with a window of 2 s, a first task that uses it up
    // leaves the second a single look at whether it has finished.
    auto deadline = std::chrono::steady_clock::now() + self->options.graceful_window;
    for (const auto& task : tasks) {
      while (!task->finished() && std::chrono::steady_clock::now() < deadline) {
        timer.expires_after(std::chrono::milliseconds(25));
        co_await timer.async_wait(kAwaitTuple);
      }
    }
    std::size_t alive = 0;
    for (const auto& task : tasks) {
      if (task->finished()) continue;
      ++alive;
      task->abort();
    }
    if (alive > 0) {
      base::log_warn("[remote-server] graceful shutdown did not finish in 2s (" + std::to_string(alive) +
                     " task(s) alive); aborting");
      // abort only posts the closes; this gives them time to run before the port is tested.
      timer.expires_after(std::chrono::milliseconds(150));
      co_await timer.async_wait(kAwaitTuple);
    }
    auto test = bind_tcp_listener(timer.get_executor(), self->endpoint(port));
    if (test) {
      base::log_info("[remote-server] stop verified: port " + std::to_string(port) + " is free");
      boost::system::error_code ignored;
      test->close(ignored);
    } else {
      base::log_warn("[remote-server] stop VERIFY FAILED: port " + std::to_string(port) +
                     " still held after shutdown: " + test.error().message() +
                     ". An untracked server task or another process is holding it.");
    }
  }

  void task_ended(std::uint64_t number) {
    // A copy, because a failed exchange overwrites `expected` with the current number, and the log
    // line needs the one that ended.
    std::uint64_t expected = number;
    if (current_task.compare_exchange_strong(expected, kNoTask)) running = false;
    base::log_info("[remote-server] server task #" + std::to_string(number) + " stopped");
  }

  // Probes the network afresh on every call.
  commands::AnswerJson status() {
    std::size_t connected = 0;
    {
      std::lock_guard lock(control_mutex);
      // No state, as before the first start and after a stop, means no connected clients. The lock
      // is let go before the network is probed, so a slow probe does not hold up a stop.
      if (state) connected = state->connected_clients();
    }
    bool is_running = running.load();
    std::uint16_t port = active_port.load();
    const std::string& pairing = token.get();
    std::string local_ip = detect_lan_ip(options.probes);
    commands::AnswerJson status;
    status["running"] = is_running;
    status["port"] = port;
    status["local_ip"] = local_ip;
    status["remote_url"] = remote_url(local_ip, port, pairing);
    status["all_urls"] = remote_urls(detect_lan_ip(options.probes), port, pairing);
    status["connected_clients"] = connected;
    status["token"] = pairing;
    return status;
  }

  void broadcast(std::string payload) {
    std::shared_ptr<RemoteServerState> target;
    {
      std::lock_guard lock(control_mutex);
      // The copied pointer keeps the state alive if a stop drops it meanwhile, and the sending
      // happens without `control_mutex`. With no server up, the payload is dropped.
      target = state;
    }
    if (target) target->broadcast(std::move(payload));
  }
};

RemoteServer::RemoteServer(commands::AppHandle& app, RemoteServerOptions options)
    : impl_(std::make_shared<Impl>(app, std::move(options))) {}

// Shuts down as stop does but starts no check afterwards: nothing waits for the connections or
// aborts late ones. The task's coroutines keep it alive until they end.
RemoteServer::~RemoteServer() {
  std::lock_guard lock(impl_->control_mutex);
  if (impl_->state) impl_->state->shutdown();
  if (impl_->current) impl_->current->shutdown();
}

std::expected<commands::AnswerJson, std::string> RemoteServer::start(std::optional<std::uint16_t> port) {
  return impl_->start(port);
}
void RemoteServer::stop() { impl_->stop(); }
commands::AnswerJson RemoteServer::status() { return impl_->status(); }
void RemoteServer::broadcast(std::string payload) { impl_->broadcast(std::move(payload)); }
const std::string& RemoteServer::pairing_token() { return impl_->token.get(); }
// Counts the tasks since the last stop, ended ones included, since only a stop empties the list.
std::size_t RemoteServer::tracked_tasks() const {
  std::lock_guard lock(impl_->control_mutex);
  return impl_->tasks.size();
}

}  // namespace zelmo::remote
