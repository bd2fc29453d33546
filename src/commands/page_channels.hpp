#pragma once
// Byte channels from the desktop to a page. A page creates a channel (an id
// of its own choosing), passes it to a command as {"__channel": "<id>"} and
// pulls its messages one request at a time (the window's app scheme and the
// test bridge serve "/__channel/<id>/next" from here). Raw bytes travel as
// they are: no base64, no script evaluation.
//
// A page that stopped pulling (closed, reloaded, crashed) is noticed by time:
// every pull waits at most a moment for a message, so a live page asks again
// well within `idle_limit`; a channel nobody pulled for longer is gone.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelmo::commands {

// The desktop's side of one page channel.
class ByteChannel {
 public:
  virtual ~ByteChannel() = default;
  // Queues one message for the page; messages arrive in order. False once
  // the page side is gone (and from then on).
  virtual bool send(std::vector<std::uint8_t> bytes) = 0;
  // False once the page side is gone, without sending anything: a sender
  // that waits for the page (an ack) notices a reloaded page this way.
  virtual bool alive() { return true; }
};

class PageChannels : public std::enable_shared_from_this<PageChannels> {
 public:
  using Message = std::vector<std::uint8_t>;
  enum class Outcome {
    message,  // `bytes` is the next message
    empty,    // nothing came within the wait: ask again
    closed,   // the desktop side is gone or the id is no channel id: stop asking
  };
  struct Pulled {
    Outcome outcome;
    Message bytes;
  };
  using Answer = std::function<void(Pulled)>;

  // How long a pull waits for a message before it is answered empty (the
  // transports time it; see `expire`).
  static constexpr std::chrono::milliseconds kPullWait{1000};

  explicit PageChannels(std::chrono::milliseconds idle_limit = std::chrono::seconds(5), std::size_t max_queued = 256);

  // Letters, digits, "-" and "_", 1 to 64 of them.
  static bool valid_id(std::string_view id);
  // The channel id of a pull's path "/__channel/<id>/next" (a query is
  // ignored); nothing for any other path.
  static std::optional<std::string> pull_path_id(std::string_view path);

  // The desktop side of the channel the page passed as a command argument;
  // null when `argument` is no channel.
  std::shared_ptr<ByteChannel> open(const nlohmann::json& argument);
  std::shared_ptr<ByteChannel> open_id(std::string_view id);

  // The page asks for the next message. `answer` runs exactly once, without
  // any lock held: at once when a message waits or the channel is closed,
  // otherwise on the thread that sends the next message, or from `expire`.
  // The result names this pull for `expire`.
  std::uint64_t pull(std::string_view id, Answer answer);
  // Answers the pull `ticket` empty when it is still waiting.
  void expire(std::string_view id, std::uint64_t ticket);

 private:
  struct Entry {
    std::vector<Message> queue;  // oldest first
    std::size_t head = 0;
    Answer waiter;
    std::uint64_t waiter_ticket = 0;
    std::chrono::steady_clock::time_point last_pull;
    bool closed = false;
  };
  class Sender;
  friend class Sender;

  bool send(const std::string& id, Message bytes);
  bool alive(const std::string& id);
  void close(const std::string& id);
  // Under the lock: forgets channels nobody pulled for longer than the limit.
  void sweep(std::chrono::steady_clock::time_point now);

  const std::chrono::milliseconds idle_limit_;
  const std::size_t max_queued_;
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::uint64_t next_ticket_ = 1;
};

}  // namespace zelmo::commands
