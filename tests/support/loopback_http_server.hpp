#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for client tests: one thread per
// connection, one request per connection (answers close the connection, so
// no client connection pool keeps a thread waiting). A handler may hold a
// response open after its head until the server stops, to test cancels.

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/ascii_text.hpp"

namespace zelmo::testing {

class LoopbackHttpServer {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string header(std::string_view name) const {
      for (const auto& [n, v] : headers)
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) { return base::ascii_lower(a) == base::ascii_lower(b); }))
          return v;
      return {};
    }
  };

  struct Response {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Send the head (with an unknown length) and this body, then keep the
    // connection open until the server stops.
    bool hold = false;
    // Read the request, then send nothing until the server stops.
    bool silent = false;
    // Set: the body is streamed from it (after a head without a length)
    // instead of `body`; it fills the next piece and answers false at the end.
    std::function<bool(std::string& piece)> producer;
  };

  using Handler = std::function<Response(const Request&)>;

  // `port` 0: a free port of the system's choice.
  explicit LoopbackHttpServer(Handler handler, unsigned short port = 0)
      : handler_(std::move(handler)),
        acceptor_(io_, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port)) {
    port_ = acceptor_.local_endpoint().port();
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackHttpServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    // Wake the blocking accept with one last connection.
    try {
      boost::asio::io_context io;
      boost::asio::ip::tcp::socket poke(io);
      poke.connect(acceptor_.local_endpoint());
    } catch (const std::exception&) {
    }
    accept_thread_.join();
    for (auto& t : connections_) t.join();
  }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }

  // Every request received so far, in order.
  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void accept_loop() {
    for (;;) {
      boost::asio::ip::tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (ec) continue;
      connections_.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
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
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    Response response = handler_(request);
    if (!response.silent) {
      std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
      for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
      if (!response.hold && !response.producer)
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
      head += "Connection: close\r\n\r\n";
      boost::asio::write(socket, boost::asio::buffer(head + response.body), ec);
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
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return stopping_; });
  }

  Handler handler_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::thread accept_thread_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::vector<std::thread> connections_;
  std::vector<Request> requests_;
};

// `text` in the gzip format, as a server sends it with Content-Encoding: gzip.
inline std::string gzip(const std::string& text) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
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

inline const std::string& compressible_text() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; i < 200; ++i) t += "line " + std::to_string(i) + " of a compressible body\n";
    return t;
  }();
  return text;
}

// A body larger than the client's buffer bound, with a recognisable pattern.
inline const std::string& large_body() {
  static const std::string body = [] {
    std::string b(6 * 1024 * 1024 + 123, '\0');
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return b;
  }();
  return body;
}

// The routes the HTTP client and plugin tests share.
inline LoopbackHttpServer::Response sample_route(const LoopbackHttpServer::Request& request) {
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
    r.body = "first";
    r.hold = true;
  } else if (target == "/silent") {
    r.silent = true;
  } else if (target == "/large") {
    r.body = large_body();
  } else if (target == "/echo") {
    r.body = request.method + " " + request.body;
  } else {
    r.status = 500;
    r.reason = "Unknown Route";
  }
  return r;
}

}  // namespace zelmo::testing
