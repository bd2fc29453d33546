#pragma once
// `zelmo --test-bridge`: the same pages and the same bridge as the window,
// over HTTP and a WebSocket on 127.0.0.1, for end-to-end tests. Every request
// must carry the random token (in the query, or the cookie the first page
// sets) and come from a loopback peer.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "commands/events.hpp"
#include "webview/app_assets.hpp"
#include "webview/invoke_router.hpp"

namespace zelmo::webview {

// Answers a page request path with the asset to send (serve_app_asset over
// the embedded table in the program; a small table in tests).
using PageSource = std::function<std::expected<AppAsset, std::string>(std::string_view path)>;

class TestBridge {
 public:
  TestBridge(boost::asio::io_context& io, InvokeRouter& router, commands::EventHub& events, PageSource pages,
             std::string content_security_policy);
  ~TestBridge();

  // Binds 127.0.0.1 on a free port and starts accepting.
  std::expected<void, std::string> start();
  // http://127.0.0.1:<port>/?token=<token>
  std::string address() const;
  // http://127.0.0.1:<port>, the origin of the pages it serves
  std::string origin() const;
  std::uint16_t port() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace zelmo::webview
