/*
 * Offers the phone remote as commands, puts its one server into the application's states and
 * decides at launch whether it comes up. The command handlers get the server from those states, so
 * manage_remote_server has to run before start_remote_server_at_launch, which returns without
 * effect when it finds no server. Both ways to a listener end in RemoteServer::start, one behind
 * the user's yes, the other behind a stored setting.
 */
#include "remote/remote_commands.hpp"

#include <boost/asio/post.hpp>

#include "base/log.hpp"
#include "platform/address_rules.hpp"
#include "remote/remote_server.hpp"
#include "store/settings_store.hpp"

namespace zelmo::remote {

using commands::Arg;
using commands::CommandKind;
using commands::StateArg;

void register_remote_commands(commands::CommandTable& table) {
  // Waits for the user's answer: never on the thread that delivers the call.
  table.add(
      "web_serve_start", CommandKind::Async,
      [](std::optional<std::uint16_t> port, std::shared_ptr<RemoteServer> server,
         commands::AppHandle& app) -> std::expected<commands::AnswerJson, std::string> {
        auto opening = app.states().try_get<RemoteOpening>();
        // No managed RemoteOpening, or one with an empty function, counts as a no. A question that
        // fails keeps its own error text and is not turned into kRemoteNotAllowed.
        auto allowed = opening && opening->allowed ? opening->allowed() : std::expected<bool, std::string>(false);
        if (!allowed) return std::unexpected(allowed.error());
        if (!*allowed) {
          base::log_info("[remote-server] start refused: the user did not allow the phone remote");
          return std::unexpected(std::string(kRemoteNotAllowed));
        }
        return server->start(port);
      },
      Arg<std::optional<std::uint16_t>>{"port"}, StateArg<RemoteServer>{}, commands::AppArg{});
  table.add(
      "web_serve_stop", CommandKind::Sync, [](std::shared_ptr<RemoteServer> server) { server->stop(); },
      StateArg<RemoteServer>{});
  table.add(
      "web_serve_status", CommandKind::Sync, [](std::shared_ptr<RemoteServer> server) { return server->status(); },
      StateArg<RemoteServer>{});
  table.add(
      "remote_ws_broadcast", CommandKind::Sync,
      [](std::string payload, std::shared_ptr<RemoteServer> server) { server->broadcast(std::move(payload)); },
      Arg<std::string>{"payload"}, StateArg<RemoteServer>{});
}

void manage_remote_server(commands::AppHandle& app, std::optional<std::filesystem::path> data_folder) {
  // The phone remote's port is the desktop's own before the user turns it on.
  if (auto own_ports = app.states().try_get<platform::OwnListeningPorts>()) own_ports->add(kDefaultRemotePort);
  RemoteServerOptions options;
  options.data_folder = std::move(data_folder);
  app.states().manage(std::make_shared<RemoteServer>(app, std::move(options)));
}

void start_remote_server_at_launch(commands::AppHandle& app) {
  auto server = app.states().try_get<RemoteServer>();
  if (!server) return;
  // Posted because start sleeps between bind attempts and would hold up the launch. The lambda
  // owns shared pointers to what it needs and does not touch `app`.
  boost::asio::post(app.runtime().tasks(), [server, stores = app.states().try_get<store::StoreRegistry>(),
                                            own_ports = app.states().try_get<platform::OwnListeningPorts>()] {
    std::optional<nlohmann::json> enabled;
    std::optional<nlohmann::json> configured_port;
    // A read that throws leaves its value unset: if the first one fails the server stays off, if
    // only the port fails it may still start.
    try {
      if (stores) enabled = store::read_setting(*stores, "remoteControlEnabled");
      if (stores) configured_port = store::read_setting(*stores, "remoteControlPort");
    } catch (const std::exception& error) {
      base::log_error(std::string("[remote-server] Cannot read the settings: ") + error.what());
    }
    // The port the user set for the phone remote is the desktop's own too.
    if (own_ports && configured_port && configured_port->is_number_integer()) {
      // Checked in 64 bits before narrowing: 70000 is dropped here, where a direct cast to 16 bits
      // would give 4464.
      auto port = configured_port->get<std::int64_t>();
      if (port > 0 && port <= 65535) own_ports->add(static_cast<std::uint16_t>(port));
    }
    // Only the boolean: a text "true" left by some other writer is not a yes.
    if (!enabled || !enabled->is_boolean() || !enabled->get<bool>()) {
      base::log_info("[remote-server] Phone Remote disabled in settings; not starting server");
      return;
    }
    auto started = server->start(kDefaultRemotePort);
    if (!started) base::log_error("[remote-server] Failed to start Phone Remote server at launch: " + started.error());
  });
}

}  // namespace zelmo::remote
