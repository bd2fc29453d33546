#pragma once
// mpv's JSON IPC over its Unix socket: one JSON text per line each way (the
// external engine and the pop-out player both speak it).
// Commands carry a request id and wait for the reply with that id, so replies
// may come back in any order; every other line mpv sends (events, property
// changes) goes to the message handler on the connection's reader thread.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace zelmo::platform {

struct IpcOptions {
  int attempts = 6;  // mpv makes its socket a moment after it starts
  std::chrono::milliseconds retry_wait{500};
  // When set, the socket is waited for as long as this says the player that
  // makes it is alive, up to `start_deadline`, however many attempts that
  // takes: on a busy machine a starting mpv can need many seconds, while one
  // that died ends the wait at once. `attempts` then counts for nothing.
  std::function<bool()> peer_alive;
  std::chrono::milliseconds start_deadline{30000};
  std::chrono::milliseconds reply_timeout{5000};
  // The peer must run as our user; when set, it must also be this process.
  std::optional<pid_t> peer_pid;
};

class IpcConnection {
 public:
  using MessageHandler = std::function<void(const nlohmann::json& message)>;
  // The peer closed the socket or sent a line that is not UTF-8; not called
  // after `close`.
  using ClosedHandler = std::function<void()>;

  // `ids` hands out request ids across connections, so that a late reply on
  // an old connection can never match a new command.
  static std::expected<std::shared_ptr<IpcConnection>, std::string> connect(
      const std::filesystem::path& socket, const IpcOptions& options, std::shared_ptr<std::atomic<std::uint64_t>> ids,
      MessageHandler on_message, ClosedHandler on_closed);

  ~IpcConnection();
  IpcConnection(const IpcConnection&) = delete;
  IpcConnection& operator=(const IpcConnection&) = delete;

  // Sends {"command":[name, args...],"request_id":N} and waits for its reply:
  // the reply's data (null when absent), mpv's error text unchanged, "Timeout"
  // or "channel closed".
  std::expected<nlohmann::json, std::string> request(const std::string& name, const nlohmann::json& args);
  // A line without request id, not waited for.
  void send_line(const std::string& line);
  // Ends the connection on our side: the reader stops without reporting a
  // loss. Safe from the reader's own handlers.
  void close();
  // Waits until the reader has ended (peer closed, bad data, or `close`).
  bool wait_ended(std::chrono::milliseconds timeout);

 private:
  using Reply = std::expected<nlohmann::json, std::string>;
  IpcConnection(int fd, const IpcOptions& options, std::shared_ptr<std::atomic<std::uint64_t>> ids,
                MessageHandler on_message, ClosedHandler on_closed);
  void read_loop();
  void take_line(const std::string& line);
  bool write_line(const std::string& line);

  int fd_;
  IpcOptions options_;
  std::shared_ptr<std::atomic<std::uint64_t>> ids_;
  MessageHandler on_message_;
  ClosedHandler on_closed_;
  std::mutex write_mutex_;
  std::mutex pending_mutex_;
  std::map<std::uint64_t, std::promise<Reply>> pending_;
  std::atomic<bool> closing_{false};
  std::promise<void> ended_;
  std::shared_future<void> ended_future_;
  std::thread reader_;
};


}  // namespace zelmo::platform
