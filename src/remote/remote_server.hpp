#pragma once
// The phone-remote server: a small HTTP and WebSocket server on the local
// network. A phone opens the companion page at "/remote?token=..." and keeps
// one WebSocket on "/api/remote": its JSON messages become the interface
// event `remote://cmd`, and what the interface broadcasts goes out to every
// paired phone. The user turns it on; the pairing token is what keeps other
// devices on the network out.
//
// One server at a time: a start on another port replaces the running one,
// whose task only finishes its shutdown. A stop checks in the background that
// the port was released.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "commands/app_handle.hpp"
#include "commands/invocation.hpp"
#include "remote/connection_limits.hpp"
#include "remote/lan_address.hpp"

namespace zelmo::remote {

inline constexpr std::uint16_t kDefaultRemotePort = 11470;
inline constexpr std::string_view kRemoteClientEvent = "remote://client";
inline constexpr std::string_view kRemoteCmdEvent = "remote://cmd";

// What one phone may cost the desktop.
struct RemoteLimits {
  std::size_t max_message_bytes = 64 * 1024;
  std::size_t max_phones = 16;
  // Payloads, and bytes of them, a phone may fall behind before it is cut
  // off (it reconnects and asks for the whole state again). One payload is
  // always let through to a phone that has nothing waiting.
  std::size_t payload_backlog = 128;
  std::size_t max_queue_bytes = 16 * 1024 * 1024;
  // Open connections, phones included, in all and from one address.
  std::size_t max_connections = 128;
  std::size_t max_connections_per_address = 32;
  // For a new connection to show the pairing token (a page request or the
  // WebSocket upgrade carrying it); without it the connection is closed then.
  std::chrono::milliseconds token_deadline{5000};
  WrongTokenRule wrong_tokens;
  // A phone gone from the network sends no Close; an unanswered ping finds it.
  std::chrono::milliseconds ping_interval{30000};
  int missed_pongs = 2;
  // For a plain HTTP request (and a WebSocket handshake) to arrive.
  std::chrono::milliseconds request_timeout{30000};
};

struct RemoteServerOptions {
  // Every interface, so that phones on the network reach it; tests use the loopback.
  std::string bind_address = "0.0.0.0";
  std::vector<ProbeTarget> probes = default_probe_targets();
  // Where the pairing token file lives; none keeps the token in memory.
  std::optional<std::filesystem::path> data_folder;
  int bind_attempts = 30;
  std::chrono::milliseconds bind_retry_delay{100};
  std::chrono::milliseconds graceful_window{2000};
  RemoteLimits limits;
  // The clock of the wrong-token waits.
  SteadyClock clock = std::chrono::steady_clock::now;
};

// A listening TCP socket on `endpoint`: address reuse on, backlog 128.
std::expected<boost::asio::ip::tcp::acceptor, boost::system::error_code> bind_tcp_listener(
    const boost::asio::any_io_executor& executor, const boost::asio::ip::tcp::endpoint& endpoint);

class RemoteServer {
 public:
  RemoteServer(commands::AppHandle& app, RemoteServerOptions options);
  ~RemoteServer();
  RemoteServer(const RemoteServer&) = delete;
  RemoteServer& operator=(const RemoteServer&) = delete;

  // Starts on `port` (11470 when none); a running server on another port is
  // stopped first. Blocks for the bind retries: call it off the main thread.
  // Answers the status, or the bind failure text.
  std::expected<commands::AnswerJson, std::string> start(std::optional<std::uint16_t> port);
  // Returns once the phones and the listener were told to stop; a background
  // check then confirms the port is free.
  void stop();
  // {running, port, local_ip, remote_url, all_urls, connected_clients, token}.
  commands::AnswerJson status();
  // To every connected phone, unchanged; dropped when no server runs.
  void broadcast(std::string payload);

  const std::string& pairing_token();
  // Server tasks spawned since the last stop.
  std::size_t tracked_tasks() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace zelmo::remote
