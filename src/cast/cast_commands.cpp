/*
 * Puts the page's Cast commands into the command table and carries out connecting and
 * disconnecting. Connecting checks the address against the discovery list, opens the connection,
 * installs the sending end of a command channel in the shared CastManager, then gives the
 * connection and the receiving end to a session thread. The media commands check or clamp their
 * arguments and pass one command to the manager's send, whose result is their answer. The
 * remaining functions let the program's shutdown end sessions and discovery, and do nothing when
 * no manager is registered.
 */
#include "cast/cast_commands.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "base/log.hpp"
#include "base/stream_url.hpp"
#include "base/url_log_form.hpp"
#include "cast/cast_resolve.hpp"
#include "cast/cast_session.hpp"
#include "net/player_fetch.hpp"

namespace zelmo::cast {

using commands::AppArg;
using commands::AppHandle;
using commands::Arg;
using commands::CommandKind;
using commands::StateArg;
using Result = std::expected<void, std::string>;

namespace {

// std::to_chars gives the shortest text that reads back as the same float, whatever the locale:
// 0.1f becomes "0.1", where std::to_string gives "0.100000". Such a text always fits in 32
// characters, so the error code is not looked at.
std::string number_text(float value) {
  std::array<char, 32> buffer{};
  auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  return std::string(buffer.data(), end);
}

}  // namespace

// Blocks its caller through the connect, the handshake and the status request. Up to
// install_session a failure only has to return, as the local unique_ptr destroys the connection;
// after it, a failure must also take the session out of the manager again.
Result cast_connect(const std::string& ip, std::uint16_t port, const std::string& name,
                    const std::shared_ptr<CastManager>& manager, AppHandle& app) {
  // The name is the one the receiver announced on the LAN.
  base::log_info("[Cast] Connecting to Chromecast: " + base::escape_control_characters(name) + " at " + ip + ":" + std::to_string(port));
  // The page names the address: only a receiver discovery found, on the port
  // it announced, so the connection is no way into any other service.
  const auto devices = manager->discovery().devices();
  // The address is compared as text, so it must be exactly what address_text made, scope included:
  // "fe80::1" does not match a listed "fe80::1%3". A listed address with another port is refused
  // too.
  if (std::ranges::none_of(devices, [&](const CastDeviceInfo& device) { return device.ip == ip && device.port == port; })) {
    base::log_warn("[Cast] Refused to connect to " + base::escape_control_characters(ip) + ":" + std::to_string(port) +
                   ": no receiver discovery found");
    return std::unexpected("Failed to connect to " + name + ": " + ip + ":" + std::to_string(port) +
                           " is not a Cast receiver that discovery found");
  }
  // Taken once, before the slow work, and passed to every later manager call of this attempt and
  // to the thread, so that all of them speak for the same connect.
  const std::uint64_t generation = manager->begin_connect();
  const CastTimings& timings = manager->timings();

  CastConnectOptions options;
  options.read_timeout = timings.read_timeout;
  options.clock = timings.clock;
  auto opened = open_cast_connection(ip, port, std::move(options));
  if (!opened) return std::unexpected("Failed to connect to " + name + ": " + opened.error().text());
  std::unique_ptr<CastConnection> connection = std::move(*opened);
  // The first message sent, so the TLS handshake completes here: a handshake failure is reported
  // as a failed receiver connection, not as a failure to open.
  if (auto sent = connection->connect_virtual(kReceiverId); !sent)
    return std::unexpected("Failed receiver connection: " + sent.error().text());
  if (auto sent = connection->ping(); !sent) return std::unexpected("Failed heartbeat: " + sent.error().text());

  // The interface takes its volume slider from the status; a receiver that
  // does not say keeps the neutral full volume.
  VolumeState volume;
  // A request also gives up when nothing arrives for the read time-out. Lifting it leaves the
  // status request its full 5 s; it is put back afterwards for the session thread's
  // receive_message calls.
  connection->set_read_timeout(std::nullopt);
  // A failed status request does not fail the connect: the session starts with the default volume.
  if (auto status = connection->get_receiver_status(); status && status->volume) volume.update(*status->volume);
  connection->set_read_timeout(timings.read_timeout);

  // The manager keeps the sending end and the session thread the receiving end; this pair is how
  // commands reach the thread that alone uses the connection.
  auto [sender, receiver] = CommandChannel::make();
  manager->install_session(generation, CastSessionInfo{name, ip, std::nullopt, std::nullopt, std::nullopt, port},
                           std::move(sender));
  // Before the thread starts, so its first report cannot come first.
  CastStatusPayload connected;
  connected.connected = true;
  connected.device_name = name;
  connected.volume = volume.level;
  connected.muted = volume.muted;
  manager->emit_if_current(generation, app.events(), connected);
  try {
    // The connection moves into the thread's start data and must not be used here afterwards. The
    // event hub goes as a plain pointer, so it has to outlive the session thread.
    start_session_thread(SessionStart{std::move(connection), ip, port, name, std::move(receiver), manager,
                                      &app.events(), generation, volume});
  } catch (const std::system_error& error) {
    // The page may already have been told that it is connected, so a disconnected status has to
    // follow once the session is cleared.
    manager->clear_session(generation);
    manager->emit_if_newest(generation, app.events(), CastStatusPayload::disconnected());
    return std::unexpected("Failed to start the cast session: " + std::string(error.what()));
  }
  base::log_info("[Cast] Connected successfully to device: " + base::escape_control_characters(name));
  return {};
}

// Passes the event hub along, unlike stop_cast_session, which ends the session without giving the
// manager one.
void cast_disconnect(CastManager& manager, AppHandle& app) {
  base::log_info("[Cast] Disconnect requested by client");
  manager.end_current_session(&app.events());
}

void stop_cast_session(AppHandle& app) {
  if (auto manager = app.states().try_get<CastManager>()) manager->end_current_session();
}

void end_cast_sessions(AppHandle& app, std::chrono::milliseconds limit) {
  if (auto manager = app.states().try_get<CastManager>()) manager->stop_sessions(limit);
}

// The running check keeps an idle discovery from logging a stop and clearing its list; a browse
// that ended by itself counts as idle too.
void stop_cast_discovery(AppHandle& app) {
  if (auto manager = app.states().try_get<CastManager>(); manager && manager->discovery().running())
    manager->discovery().stop();
}

namespace {

// The descriptors after each lambda supply its parameters in the same order, so a parameter added
// or moved needs its descriptor added or moved with it.
void register_lan_commands(commands::CommandTable& table) {
  // Opening the socket and ending the browse thread may take a moment.
  table.add("cast_start_discovery", CommandKind::Blocking,
            [](std::shared_ptr<CastManager> manager, AppHandle& app) { return manager->discovery().start(app.events()); },
            StateArg<CastManager>{}, AppArg{});
  table.add("cast_stop_discovery", CommandKind::Blocking,
            [](std::shared_ptr<CastManager> manager) { manager->discovery().stop(); }, StateArg<CastManager>{});
  // Only copies the stored list under a mutex, so it can run as a Sync command. The page can ask
  // for it at any time, without waiting for the next devices event.
  table.add("cast_get_devices", CommandKind::Sync,
            [](std::shared_ptr<CastManager> manager) { return devices_json(manager->discovery().devices()); },
            StateArg<CastManager>{});
  // Follows a stream's redirects on a server that may be slow: a lane of its own.
  table.add(
      "cast_resolve_url", commands::Transfer{commands::TransferLane{"cast resolve", 2}},
      [](std::string url, std::optional<std::string> user_agent,
         AppHandle& app) -> std::expected<std::string, std::string> {
        net::Network network = net::network_of(app);
        // Answers with an error here, since the resolver is handed this network and needs its
        // client.
        if (!network.http) return std::unexpected(std::string("Failed to build HTTP client: no HTTP client"));
        return resolve_cast_url(network, url, CastResolveOptions{.user_agent = std::move(user_agent)});
      },
      Arg<std::string>{"url"}, Arg<std::optional<std::string>>{"userAgent"}, AppArg{});
}

}  // namespace

void register_cast_commands(commands::CommandTable& table) {
  register_lan_commands(table);
  // Opening the connection blocks for up to the connect limit.
  table.add("cast_connect", CommandKind::Blocking,
            [](std::string ip, std::uint16_t port, std::string name, std::shared_ptr<CastManager> manager,
               AppHandle& app) { return cast_connect(ip, port, name, manager, app); },
            Arg<std::string>{"ip"}, Arg<std::uint16_t>{"port"}, Arg<std::string>{"name"}, StateArg<CastManager>{},
            AppArg{});
  table.add("cast_disconnect", CommandKind::Async,
            [](std::shared_ptr<CastManager> manager, AppHandle& app) { cast_disconnect(*manager, app); },
            StateArg<CastManager>{}, AppArg{});

  // The link is logged and checked in place and moved into the command only at the end; moving it
  // earlier would leave the checks an empty or unspecified string.
  table.add("cast_load_media", CommandKind::Async,
            [](std::string url, std::string title, std::string subtitle, std::string mime_type,
               std::shared_ptr<CastManager> manager, AppHandle& app) {
              // Stream links carry account credentials and tokens.
              base::log_info("[Cast] Load media requested: url=\"" + base::url_log_form(url) + "\", title=\"" +
                             base::escape_control_characters(title) + "\"");
              // The page names the link: the receiver is sent only what it can
              // fetch from the web, never a path or a service of this machine.
              if (!base::is_web_stream_url(url)) {
                base::log_warn("[Cast] Refused to cast a link that is not http or https");
                return Result(std::unexpected(std::string(kLocalFileCastError)));
              }
              // The receiver fetches it: the address rules of the desktop's own requests.
              if (auto refused = net::refuse_page_stream_fetch(app, url)) {
                // Logged before the text is moved into the answer.
                base::log_warn("[Cast] Refused to cast the link: " + *refused);
                return Result(std::unexpected(std::move(*refused)));
              }
              return manager->send(command::Load{std::move(url), std::move(title), std::move(subtitle),
                                                 std::move(mime_type), {}});
            },
            Arg<std::string>{"url"}, Arg<std::string>{"title"}, Arg<std::string>{"subtitle"},
            Arg<std::string>{"mimeType"}, StateArg<CastManager>{}, AppArg{});
  table.add("cast_play", CommandKind::Async,
            [](std::shared_ptr<CastManager> manager) {
              base::log_info("[Cast] Play command received");
              return manager->send(command::Play{});
            },
            StateArg<CastManager>{});
  table.add("cast_pause", CommandKind::Async,
            [](std::shared_ptr<CastManager> manager) {
              base::log_info("[Cast] Pause command received");
              return manager->send(command::Pause{});
            },
            StateArg<CastManager>{});
  table.add("cast_stop", CommandKind::Async,
            [](std::shared_ptr<CastManager> manager) {
              base::log_info("[Cast] Stop command received");
              return manager->send(command::Stop{});
            },
            StateArg<CastManager>{});
  table.add("cast_seek", CommandKind::Async,
            [](float seconds, std::shared_ptr<CastManager> manager) {
              // Logs the number as the page sent it: for -3.5 the log shows -3.5 and the session
              // gets 0.
              base::log_info("[Cast] Seek command received (seconds=" + number_text(seconds) + ")");
              // No position before the start.
              return manager->send(command::Seek{std::max(seconds, 0.0f), {}});
            },
            Arg<float>{"seconds"}, StateArg<CastManager>{});
  table.add("cast_set_volume", CommandKind::Async,
            [](float level, std::shared_ptr<CastManager> manager) {
              // As with seeking, the log has the raw number: a slider at 1.5 is logged as 1.5 and
              // sent as 1.
              base::log_info("[Cast] Set volume command received (level=" + number_text(level) + ")");
              // A receiver's volume runs from 0 to 1; the interface's own slider
              // goes up to 2.
              return manager->send(command::SetVolume{std::clamp(level, 0.0f, 1.0f), {}});
            },
            Arg<float>{"level"}, StateArg<CastManager>{});
  table.add("cast_toggle_mute", CommandKind::Async,
            [](std::shared_ptr<CastManager> manager) {
              base::log_info("[Cast] Toggle mute command received");
              // Carries no wanted state, so whoever handles it must know the present one.
              return manager->send(command::ToggleMute{});
            },
            StateArg<CastManager>{});
}

}  // namespace zelmo::cast
