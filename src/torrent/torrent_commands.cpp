#include "torrent/torrent_commands.hpp"

#include <memory>
#include <optional>

#include "net/player_fetch.hpp"
#include "platform/address_rules.hpp"
#include "platform/http_client.hpp"
#include "platform/proxy_environment.hpp"
#include "torrent/sidecars.hpp"
#include "torrent/torrent_engine.hpp"

extern char** environ;

namespace zelmo::torrent {

namespace {

// What a helper starts with: this process's environment with the user's
// proxy in force.
std::vector<std::string> helper_environment(commands::AppHandle& app) {
  auto proxy = app.states().try_get<platform::ActiveProxy>();
  return platform::child_environment(environ, proxy ? proxy->current() : platform::ProxyEnvironment{});
}

}  // namespace

void register_torrent_commands(commands::CommandTable& table) {
  using commands::AppArg;
  using commands::AppHandle;
  using commands::Arg;
  using commands::CommandKind;
  using commands::StateArg;

  // Waits on the server for up to a minute and a half: its own lane. A
  // malformed info hash is refused before that wait.
  constexpr commands::TransferLane kTorrentLane{"torrent", 2};
  auto hash_check = [](const auto&, const auto&, const auto&, const std::string& info_hash,
                       const auto&) -> std::expected<void, std::string> {
    if (auto hash = normalize_info_hash(info_hash); !hash) return std::unexpected(std::move(hash.error()));
    return {};
  };
  table.add(
      "torrent_engine_prepare", commands::Transfer{kTorrentLane, hash_check},
      [](AppHandle& app, std::shared_ptr<TorrentEngine> engine, std::shared_ptr<platform::HttpClient> http,
         std::string info_hash,
         std::optional<std::uint64_t> file_index) -> std::expected<nlohmann::ordered_json, std::string> {
        auto prepared = engine->prepare(*http, helper_environment(app), info_hash, file_index);
        if (!prepared) return std::unexpected(prepared.error());
        // The page plays this link of the server on this machine, which no
        // other page link may reach.
        if (auto own = app.states().try_get<net::DesktopStreamUrls>()) own->add(prepared->url);
        return prepared->to_json();
      },
      AppArg{}, StateArg<TorrentEngine>{}, StateArg<platform::HttpClient>{}, Arg<std::string>{"infoHash"},
      Arg<std::optional<std::uint64_t>>{"fileIndex"});

  table.add(
      "torrent_engine_start", commands::Transfer{kTorrentLane},
      [](AppHandle& app, std::shared_ptr<TorrentEngine> engine, std::shared_ptr<platform::HttpClient> http) {
        return engine->ensure_running(*http, helper_environment(app));
      },
      AppArg{}, StateArg<TorrentEngine>{}, StateArg<platform::HttpClient>{});

  // The caller waits for the answer, but the stop may take the server's
  // grace time: off the main thread.
  table.add("torrent_engine_stop", CommandKind::Blocking,
            [](std::shared_ptr<TorrentEngine> engine) { engine->stop(); }, StateArg<TorrentEngine>{});

  table.add(
      "sidecar_up", CommandKind::Async,
      [](AppHandle& app, std::shared_ptr<SidecarRegistry> sidecars) {
        return sidecars->up(helper_environment(app));
      },
      AppArg{}, StateArg<SidecarRegistry>{});

  table.add("sidecar_down", CommandKind::Blocking,
            [](std::shared_ptr<SidecarRegistry> sidecars) { sidecars->down(); }, StateArg<SidecarRegistry>{});
}

void manage_torrent_states(commands::StateRegistry& states) {
  auto engine_settings = default_torrent_engine_settings();
  SidecarPlan plan;
  plan.torrserver_port = engine_settings.port;
  // The torrent server and the helper scripts listen on this machine for the
  // desktop alone: no page fetch reaches them, whoever started them.
  if (auto own_ports = states.try_get<platform::OwnListeningPorts>()) {
    for (std::uint16_t port : {plan.torrserver_port, plan.vod_script_port, plan.yap_script_port}) own_ports->add(port);
  }
  states.manage(std::make_shared<TorrentEngine>(std::move(engine_settings)));
  states.manage(std::make_shared<SidecarRegistry>(std::move(plan)));
}

void stop_torrent_helpers(commands::StateRegistry& states) {
  if (auto engine = states.try_get<TorrentEngine>()) engine->stop();
  if (auto sidecars = states.try_get<SidecarRegistry>()) sidecars->down();
}

}  // namespace zelmo::torrent
