#pragma once
// The bridge's wire format, shared by the window's transport and the test
// bridge: request frames from the page, answer and event frames back, and the
// script that installs the page globals.

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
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

// What all request frames still being received may hold together, of every
// page and test-bridge client: one frame of the largest size (its buffer
// grows by doubling, so a sync's 200 MB call holds 256 MiB) and 128 MiB for
// whatever else arrives meanwhile. Without it each client announcing a large
// frame could make the program hold that much, however little it sent.
inline constexpr std::size_t kUnfinishedFramesBytes = 384 * 1024 * 1024;

// The bytes held by frames not yet whole, shared by every transport.
class FrameBudget {
 public:
  explicit FrameBudget(std::size_t limit) : limit_(limit) {}
  FrameBudget(const FrameBudget&) = delete;
  FrameBudget& operator=(const FrameBudget&) = delete;

  // The budget of the program (`kUnfinishedFramesBytes`).
  static FrameBudget& shared();

  // False, and nothing taken, when `bytes` more would pass the limit.
  bool take(std::size_t bytes);
  void give(std::size_t bytes);
  std::size_t held() const { return held_.load(); }
  std::size_t limit() const { return limit_; }
  // The limit for a message: "384 MiB" (whole mebibytes), else "1024 bytes".
  std::string limit_text() const;

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> held_{0};
};

// The text of one frame being received, its buffer charged to a budget
// before it grows, and given back when the frame is taken or dropped.
class FrameBuffer {
 public:
  explicit FrameBuffer(FrameBudget& budget) : budget_(budget) {}
  ~FrameBuffer() { budget_.give(charged_); }
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  // Room for `more` bytes after the text; false (nothing changed) when the
  // budget cannot hold the buffer that would take them.
  bool make_room(std::size_t more);
  std::string& text() { return text_; }
  // The whole text; the buffer starts again empty and uncharged.
  std::string take();

 private:
  FrameBudget& budget_;
  std::string text_;
  std::size_t charged_ = 0;
};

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
  explicit FramePieces(std::size_t bound = kMaxBridgeFrameBytes, FrameBudget& budget = FrameBudget::shared())
      : bound_(bound), budget_(budget) {}

  // The whole frame once `message` completes one (at once for a whole frame),
  // nothing while pieces of it are still to come; an error for a malformed
  // piece or when the frames being pieced together would exceed the bound
  // of this page or the budget shared with every other (the frame is then
  // dropped; the page's other frames go on).
  std::expected<std::optional<std::string>, std::string> add(std::string message);

 private:
  std::size_t bound_;
  FrameBudget& budget_;
  std::map<std::uint64_t, FrameBuffer> partial_;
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
