#pragma once
// The state a running server shares with its phone connections, and one
// phone's WebSocket connection: the relay between the phone and the
// interface.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "commands/app_handle.hpp"
#include "remote/remote_server.hpp"

namespace zelmo::remote {

class PhoneSession;

// Made afresh at every start; every connection of that server holds a copy.
class RemoteServerState {
 public:
  RemoteServerState(commands::AppHandle& app, RemoteLimits limits, std::string token,
                    std::shared_ptr<std::atomic<std::uint64_t>> next_client_id,
                    std::shared_ptr<WrongTokenGate> wrong_tokens)
      : app(app),
        limits(limits),
        token(std::move(token)),
        next_client_id(std::move(next_client_id)),
        wrong_tokens(std::move(wrong_tokens)),
        budget(std::make_shared<ConnectionBudget>(limits.max_connections, limits.max_connections_per_address)) {}

  commands::AppHandle& app;
  const RemoteLimits limits;
  const std::string token;
  // Kept across restarts: stopping and starting again forgives no address.
  const std::shared_ptr<WrongTokenGate> wrong_tokens;
  const std::shared_ptr<ConnectionBudget> budget;
  // Never reset while the program runs, so a phone's id is never reused.
  const std::shared_ptr<std::atomic<std::uint64_t>> next_client_id;

  enum class Join { joined, full, stopped };
  // Takes the next client id and registers the phone, unless the server has
  // stopped or is full.
  Join join(const std::shared_ptr<PhoneSession>& phone, std::uint64_t& id);
  void leave(std::uint64_t id);
  // In call order to every registered phone.
  void broadcast(std::string payload);
  // Every open connection ends; later ones are turned away.
  void shutdown();
  std::size_t connected_clients() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::weak_ptr<PhoneSession>> phones_;
  bool stopped_ = false;
};

using UpgradeRequest = boost::beast::http::request<boost::beast::http::string_body>;

// Accepts the upgrade on "/api/remote" and runs the connection to its end
// (`slot` is held as long). An Origin other than this server's is answered
// 403, an address that must still wait after wrong tokens 429 (its token not
// judged); a request without the pairing token is answered with Close 4001
// "not paired".
boost::asio::awaitable<void> serve_remote_socket(std::shared_ptr<RemoteServerState> state,
                                                 boost::beast::tcp_stream stream, UpgradeRequest request,
                                                 std::string peer, std::shared_ptr<ConnectionBudget::Slot> slot);

// Whether the request target carries the pairing token.
bool shows_token(const UpgradeRequest& request, const std::string& token);

}  // namespace zelmo::remote
