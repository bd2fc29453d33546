#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for client tests: one thread per
// connection, one request per connection (answers close the connection, so
// no client connection pool keeps a thread waiting). A handler may hold a
// response open after its head until the server stops, to test cancels.
// The server itself lives in loopback_http_server.cpp, so that the tests
// which use it do not each compile the HTTP reader.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelmo::testing {

class LoopbackHttpServer {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first value of the header `name`, in any case; empty when absent.
    std::string header(std::string_view name) const;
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
  explicit LoopbackHttpServer(Handler handler, unsigned short port = 0);
  ~LoopbackHttpServer();

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::string url(std::string_view path) const;

  // Every request received so far, in order.
  std::vector<Request> requests() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// `text` in the gzip format, as a server sends it with Content-Encoding: gzip.
std::string gzip(const std::string& text);

// `piece` repeated `times` times in the gzip format, made without holding
// the whole: a small answer that unpacks to far more.
std::string gzip_repeated(std::string_view piece, std::size_t times);

const std::string& compressible_text();

// A body larger than the client's buffer bound, with a recognisable pattern.
const std::string& large_body();

// The routes the HTTP client and plugin tests share.
LoopbackHttpServer::Response sample_route(const LoopbackHttpServer::Request& request);

}  // namespace zelmo::testing
