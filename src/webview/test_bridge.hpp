#pragma once
// `zelmo --test-bridge`: the same pages and the same bridge as the window,
// over HTTP and a WebSocket on 127.0.0.1, for end-to-end tests. Every request
// must carry the random token (in the query, or the cookie the first page
// sets) and come from a loopback peer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "commands/events.hpp"
#include "commands/page_channels.hpp"
#include "webview/app_assets.hpp"
#include "webview/invoke_router.hpp"
#include "webview/page_bridge.hpp"

namespace zelmo::webview {

// Answers a page request path with the asset to send (serve_app_asset over
// the embedded table in the program; a small table in tests).
using PageSource = std::function<std::expected<AppAsset, std::string>(std::string_view path)>;

// How long a connection may stay quiet and how much may wait for a client
// (tests shorten them).
struct TestBridgeLimits {
  // An HTTP connection (keep-alive, or one that has not finished its request
  // or handshake yet) that sends no full request within this time is closed.
  // The bridge's WebSocket is pinged after half of it without a frame and
  // closed when the peer stays silent for all of it: a live page answers
  // pings while it idles, a dead one does not.
  std::chrono::milliseconds idle_timeout{std::chrono::seconds(30)};
  // After a failed accept (out of descriptors or memory) the next one waits this long.
  std::chrono::milliseconds accept_pause{100};
  // Answers and events waiting behind the frame on the wire; a client that
  // lets more pile up is closed. One frame of any size is always let through.
  std::size_t outbox_bytes = 256 * 1024 * 1024;
  // What the requests being received of all clients may hold together (the
  // window's pages share it); a client whose request would pass it is
  // closed. Absent: the program's own budget.
  FrameBudget* frame_budget = nullptr;
};

class TestBridge {
 public:
  TestBridge(boost::asio::io_context& io, InvokeRouter& router, commands::EventHub& events, PageSource pages,
             std::string content_security_policy, TestBridgeLimits limits = {});
  ~TestBridge();

  // Serves the page channels at /__channel/<id>/next, as the window's app
  // scheme does. Before `start`.
  void serve_channels(std::shared_ptr<commands::PageChannels> channels);

  // One stderr line per call, as the window prints with ZELMO_TRACE_BRIDGE; set before start().
  void set_trace(bool trace);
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
