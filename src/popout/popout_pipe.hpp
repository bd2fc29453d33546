#pragma once
// Control of a running pop-out goes one way: each command becomes one JSON
// line, {"command":[name, args...]}, queued and written to the player's
// socket by one writer thread, so lines of different commands never
// interleave and no command waits for the player's answer (its replies and
// events are read and thrown away by the connection's reader).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

namespace zelmo::popout {

// The compact line of one player command, without its line feed.
std::string popout_command_line(std::string_view name, const nlohmann::json& args);

class PopoutQueue {
 public:
  static constexpr std::size_t kCapacity = 32;
  // Writes one line to the player; runs on the writer thread.
  using Sink = std::function<void(const std::string& line)>;

  // A line waits at most `full_wait` for room: a player that stops reading
  // must not hold a command for good.
  explicit PopoutQueue(Sink sink, std::chrono::milliseconds full_wait = std::chrono::seconds(2));
  ~PopoutQueue();
  PopoutQueue(const PopoutQueue&) = delete;
  PopoutQueue& operator=(const PopoutQueue&) = delete;

  // Queues `line`; false when it was dropped: the queue was closed, or held
  // 32 unwritten lines for the whole wait (logged).
  bool send(std::string line);
  // Lines not yet written are dropped and the writer ends after the one it is
  // writing.
  void close();

 private:
  void write_loop();

  Sink sink_;
  std::chrono::milliseconds full_wait_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Unwritten lines; the front one stays until the writer has written it, so
  // the line in the writer's hands counts against the room.
  std::deque<std::string> lines_;
  bool closed_ = false;
  std::thread writer_;
};

}  // namespace zelmo::popout
