#pragma once
// The bridge's wire format, shared by the window's transport and the test
// bridge: request frames from the page, answer and event frames back, and the
// script that installs the page globals.

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/invocation.hpp"

namespace zelmo::webview {

// The largest request frame either transport takes.
inline constexpr std::size_t kMaxBridgeFrameBytes = 256 * 1024 * 1024;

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

// A large frame may come from the window's page in pieces: WebKit hands each
// message to the GTK thread as one string, converted there whole, so the page
// bounds its messages. Every piece but the last starts "#<id>+", the last
// "#<id>."; the rest of each is the frame's text, in order. A message that
// does not start with "#" is a whole frame.
class FramePieces {
 public:
  explicit FramePieces(std::size_t bound = kMaxBridgeFrameBytes) : bound_(bound) {}

  // The whole frame once `message` completes one (at once for a whole frame),
  // nothing while pieces of it are still to come; an error for a malformed
  // piece or when the frames being pieced together would exceed the bound.
  std::expected<std::optional<std::string>, std::string> add(std::string message);

 private:
  std::size_t bound_;
  std::map<std::uint64_t, std::string> partial_;
  std::size_t held_ = 0;
};

// The frames of one page, read off the thread that received them: `push`
// only queues the text, so a window's GTK thread returns at once even for a
// call of a hundred megabytes. Each message is pieced together (FramePieces)
// and parsed on a strand of `pool`, and a whole frame handed to its
// continuation there, one after the other in the order received, so that a
// page's sync calls still run in the order it made them.
class FrameIntake {
 public:
  explicit FrameIntake(boost::asio::thread_pool& pool) : strand_(boost::asio::make_strand(pool)) {}

  // `then` (void(std::expected<BridgeRequest, std::string>)) gets a whole
  // frame or the error of the message; `piece_taken` (void()) is called
  // instead for a piece that is not its frame's last.
  template <class Then, class PieceTaken>
  void push(std::string text, Then then, PieceTaken piece_taken) {
    boost::asio::post(strand_, [pieces = pieces_, text = std::move(text), then = std::move(then),
                                piece_taken = std::move(piece_taken)]() mutable {
      auto frame = pieces->add(std::move(text));
      if (!frame) return then(std::unexpected(std::move(frame.error())));
      if (!*frame) return piece_taken();
      then(parse_bridge_request(std::move(**frame)));
    });
  }

 private:
  boost::asio::strand<boost::asio::thread_pool::executor_type> strand_;
  // Only touched on the strand; shared with the work still queued on it.
  std::shared_ptr<FramePieces> pieces_ = std::make_shared<FramePieces>();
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
