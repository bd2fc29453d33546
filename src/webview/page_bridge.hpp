#pragma once
// The bridge's wire format, shared by the window's transport and the test
// bridge: request frames from the page, answer and event frames back, and the
// script that installs the page globals.

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/invocation.hpp"

namespace zelmo::webview {

struct BridgeRequest {
  std::optional<std::int64_t> id;  // test-bridge frames carry one
  std::string key;                 // window frames carry the page's bridge key
  commands::Invocation invocation;      // command, args or bytes; caller fills the rest
};

// {"id"?, "key"?, "cmd", "args" | "bytes"(base64)}. Everything but the
// argument object is read here; the argument object stays in the frame's
// text (commands::Arguments), read by the command on its own thread rather
// than on the transport's, which for the window is GTK's.
std::expected<BridgeRequest, std::string> parse_bridge_request(std::string text);

// The frames of one page, read off the thread that received them: `push`
// only queues the text, so a window's GTK thread returns at once even for a
// call of a hundred megabytes. Each frame is parsed on a strand of `pool` and
// handed to its continuation there, one after the other in the order
// received, so that a page's sync calls still run in the order it made them.
class FrameIntake {
 public:
  explicit FrameIntake(boost::asio::thread_pool& pool) : strand_(boost::asio::make_strand(pool)) {}

  template <class Then>  // void(std::expected<BridgeRequest, std::string>)
  void push(std::string text, Then then) {
    boost::asio::post(strand_, [text = std::move(text), then = std::move(then)]() mutable {
      then(parse_bridge_request(std::move(text)));
    });
  }

 private:
  boost::asio::strand<boost::asio::thread_pool::executor_type> strand_;
};

// {"id"?, "ok": true, "value": V} or {"id"?, "ok": false, "error": "text"}
std::string answer_frame(const commands::CommandResult& result, std::optional<std::int64_t> id);

// {"event": "name", "payload": P}
std::string event_frame(std::string_view event, const nlohmann::json& payload);

// The injected script for the desktop window, keyed with `bridge_key`.
std::string window_bridge_script(std::string_view bridge_key);
// The injected script for a page of the test bridge, speaking to `socket_url`.
std::string socket_bridge_script(std::string_view socket_url);

// `policy` with the hash of an inline `script` added to its script sources.
std::string policy_allowing_script(std::string_view policy, std::string_view script);

// A random hexadecimal token of `bytes` random bytes.
std::string random_token(std::size_t bytes);

}  // namespace zelmo::webview
