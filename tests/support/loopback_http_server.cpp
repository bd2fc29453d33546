/*
 * Serves HTTP with blocking calls: one thread accepts, and each connection gets a thread that
 * reads one request, records it, asks the handler for a response, writes it and ends. One mutex
 * guards the recorded requests, the list of threads and the `stopping` flag, which also releases
 * connections that are deliberately kept open. The rest builds content for such handlers: gzip
 * bodies, fixed texts and a ready set of routes.
 */
#include "support/loopback_http_server.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/ascii_text.hpp"

namespace zelmo::testing {

// Names compare without regard to ASCII case and the first match wins. A missing header and an
// empty one both give an empty string.
std::string LoopbackHttpServer::Request::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (n.size() == name.size() &&
        std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) { return base::ascii_lower(a) == base::ascii_lower(b); }))
      return v;
  return {};
}

struct LoopbackHttpServer::State {
  // The acceptor already listens when this returns, so a client may connect before the accept
  // thread runs. With `port` 0 the system picks a free one, which is why the member is read back
  // from the acceptor.
  State(Handler handler, unsigned short port)
      : handler(std::move(handler)),
        acceptor(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port)),
        port(acceptor.local_endpoint().port()) {}

  void accept_loop() {
    for (;;) {
      boost::asio::ip::tcp::socket socket(io);
      boost::system::error_code ec;
      acceptor.accept(socket, ec);
      // Taken after the blocking accept, so the destructor can set `stopping` while this thread
      // waits; the connection that wakes it is then dropped.
      std::lock_guard lock(mutex);
      if (stopping) return;
      if (ec) continue;
      connections.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }

  void serve(boost::asio::ip::tcp::socket socket) {
    namespace http = boost::beast::http;
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> message;
    boost::system::error_code ec;
    http::read(socket, buffer, message, ec);
    if (ec) return;
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (const auto& field : message) request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    request.body = message.body();
    {
      // Recorded before the handler runs, so a client that has its answer will find its request in
      // requests().
      std::lock_guard lock(mutex);
      requests.push_back(request);
    }
    // Called without the mutex and on the connection's thread: handlers of several connections may
    // run at once and must guard what they share.
    Response response = handler(request);
    if (!response.silent) {
      std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
      for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
      // A held or produced body has no length known here; a handler that wants one announced puts
      // it in the headers.
      if (!response.hold && !response.producer)
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
      head += "Connection: close\r\n\r\n";
      boost::asio::write(socket, boost::asio::buffer(head + response.body), ec);
      // Ends when the producer returns false, whose piece is then not sent, or when a write fails.
      for (std::string piece; response.producer && !ec;) {
        piece.clear();
        if (!response.producer(piece)) break;
        boost::asio::write(socket, boost::asio::buffer(piece), ec);
      }
      if (!response.hold) {
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
        return;
      }
    }
    // Silent and held responses wait here with the socket open until the server is destroyed.
    std::unique_lock lock(mutex);
    released.wait(lock, [this] { return stopping; });
  }

  Handler handler;
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor;
  unsigned short port = 0;
  std::thread accept_thread;
  mutable std::mutex mutex;
  std::condition_variable released;
  bool stopping = false;
  std::vector<std::thread> connections;
  std::vector<Request> requests;
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler, unsigned short port)
    : state_(std::make_unique<State>(std::move(handler), port)) {
  state_->accept_thread = std::thread([state = state_.get()] { state->accept_loop(); });
}

// The flag is set under the mutex so that a connection about to wait cannot miss the notification.
LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->released.notify_all();
  // Wake the blocking accept with one last connection.
  try {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket poke(io);
    poke.connect(state_->acceptor.local_endpoint());
  } catch (const std::exception&) {
  }
  // Joined first because only this thread adds to `connections`; after that the list can be walked
  // without the lock.
  state_->accept_thread.join();
  for (auto& t : state_->connections) t.join();
}

std::string LoopbackHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::string gzip(const std::string& text) {
  z_stream stream{};
  // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead of
  // its own.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case, so a single Z_FINISH call completes the stream; the surplus is cut
  // off below.
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Compresses `piece` repeated `times` times without building the whole text in memory; only the
// compressed result grows.
std::string gzip_repeated(std::string_view piece, std::size_t times) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out;
  char buffer[64 * 1024];
  // One round more than `times`: with 3, rounds 0 to 2 feed the piece and round 3 adds no input
  // but finishes the stream.
  for (std::size_t i = 0; i <= times; ++i) {
    const bool last = i == times;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream.avail_in = last ? 0 : static_cast<uInt>(piece.size());
    // A full buffer may mean more output is pending, so deflate runs again until it leaves room.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

const std::string& compressible_text() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; i < 200; ++i) t += "line " + std::to_string(i) + " of a compressible body\n";
    return t;
  }();
  return text;
}

const std::string& large_body() {
  static const std::string body = [] {
    std::string b(6 * 1024 * 1024 + 123, '\0');
    // Byte 0 is 'a', byte 1 is 'h', and byte 4096 gives (28672 + 1) % 26 = 21, 'v'. Neighbouring
    // 4096-byte blocks therefore differ, and swapping them shows in a comparison.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return b;
  }();
  return body;
}

// Paths match exactly, query included. An unlisted one gives 500 rather than 404, which keeps a
// mistyped path apart from "/missing".
LoopbackHttpServer::Response sample_route(const LoopbackHttpServer::Request& request) {
  LoopbackHttpServer::Response r;
  const std::string& target = request.target;
  if (target == "/missing") {
    r.status = 404;
    r.reason = "Not Found";
    r.body = "no such page";
  } else if (target == "/moved") {
    r.status = 302;
    r.reason = "Found";
    r.headers = {{"Location", "/final"}};
    r.body = "see /final";
  } else if (target == "/final") {
    r.headers = {{"X-Served-By", "loopback"}};
    r.body = "arrived";
  } else if (target == "/gzip") {
    r.headers = {{"Content-Encoding", "gzip"}, {"Content-Type", "text/plain"}};
    r.body = gzip(compressible_text());
  } else if (target == "/to-file") {
    r.status = 302;
    r.reason = "Found";
    r.headers = {{"Location", "file:///etc/passwd"}};
  } else if (target == "/hold") {
    // The client gets "first" without a Content-Length and then neither more data nor a close.
    r.body = "first";
    r.hold = true;
  } else if (target == "/silent") {
    r.silent = true;
  } else if (target == "/large") {
    r.body = large_body();
  } else if (target == "/echo") {
    // A POST with the body "abc" is answered with "POST abc".
    r.body = request.method + " " + request.body;
  } else {
    r.status = 500;
    r.reason = "Unknown Route";
  }
  return r;
}

}  // namespace zelmo::testing
