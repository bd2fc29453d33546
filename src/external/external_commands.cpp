/*
 * Registers the commands that start players, open links and folders, and report on or update
 * yt-dlp. Handlers gather settings, PATH, proxy environment and update endpoints at the moment of
 * the call, so a changed setting counts from the next command on. Checks on programs, arguments
 * and links are left to the functions the handlers call, and a refusal travels back as error text.
 * The reuse and kill commands are tied together by ExternalPlayerState, through which a later call
 * finds the player an earlier one started.
 */
#include "external/external_commands.hpp"

#include <cstdlib>

#include "config/test_endpoints.hpp"
#include "external/external_player.hpp"
#include "external/openers.hpp"
#include "external/ytdlp_update.hpp"
#include "net/network.hpp"
#include "net/player_fetch.hpp"
#include "platform/folders.hpp"
#include "platform/program_search.hpp"
#include "platform/proxy_environment.hpp"
#include "store/settings_store.hpp"

// POSIX defines this variable but leaves its declaration to the program.
extern char** environ;

namespace zelmo::external {

namespace {

using commands::AppArg;
using commands::AppHandle;
using commands::Arg;
using commands::CommandKind;
using commands::StateArg;

// Players inherit the desktop's environment with the user's proxy in force.
std::vector<std::string> player_environment(AppHandle& app) {
  // Without a registered ActiveProxy the child environment is built from a default
  // ProxyEnvironment, so a start does not depend on that state being there.
  auto proxy = app.states().try_get<platform::ActiveProxy>();
  return platform::child_environment(environ, proxy ? proxy->current() : platform::ProxyEnvironment{});
}

// The fallback serves only an unset PATH; one that is set but empty is returned as it is.
std::string search_path() {
  const char* path = std::getenv("PATH");
  return path ? path : "/bin:/usr/bin";
}

// A missing store, a failed or absent read and a value that is not a string all give the empty
// text. For the player path that leaves only the known players allowed; for the options it leaves
// no argument starting with "-" allowed.
std::string text_setting(AppHandle& app, std::string_view key) {
  auto stores = app.states().try_get<store::StoreRegistry>();
  if (!stores) return {};
  auto value = store::read_setting(*stores, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

// The user's player and options as stored, the desktop's PATH, and the
// address rules for the links the player fetches itself.
PlayerChoice player_choice(AppHandle& app) {
  // refuse_link captures `app` by reference, so the returned PlayerChoice must not outlive it. The
  // handlers below use it as a temporary within one call.
  return PlayerChoice{.chosen = unquoted_player_setting(text_setting(app, "externalPlayerPath")),
                      .options = text_setting(app, "externalPlayerArgs"),
                      .search_path = search_path(),
                      .refuse_link = [&app](std::string_view link) { return net::refuse_page_stream_fetch(app, link); }};
}

YtDlpUpdateSetup update_setup(AppHandle& app) {
  YtDlpUpdateSetup setup;
  setup.network = net::network_of(app);
  // When no data folder can be found, data_folder keeps its default value and the setup is still
  // returned.
  if (auto data = platform::app_data_folder()) setup.data_folder = *data;
  setup.api_base = config::endpoint_for(kYtdlpApiService, kYtdlpApiBase);
  setup.download_base = config::endpoint_for(kYtdlpDownloadService, kYtdlpDownloadBase);
  setup.search_path = search_path();
  setup.located = platform::find_ytdlp_binary();
  return setup;
}

}  // namespace

void register_external_commands(commands::CommandTable& table) {
  table.add(
      "spawn_external_player", CommandKind::Blocking,
      [](std::string player_path, std::string url, AppHandle& app) {
        return spawn_external_player(player_choice(app), player_path, url, player_environment(app));
      },
      Arg<std::string>{"playerPath"}, Arg<std::string>{"url"}, AppArg{});
  table.add(
      "spawn_external_player_with_args", CommandKind::Blocking,
      [](std::string player_path, std::vector<std::string> args, AppHandle& app) {
        return spawn_external_player_with_args(player_choice(app), player_path, std::move(args),
                                               player_environment(app));
      },
      Arg<std::string>{"playerPath"}, Arg<std::vector<std::string>>{"args"}, AppArg{});
  // The state arrives as a shared_ptr, so it stays alive for the whole call even while an old
  // player is being waited for.
  table.add(
      "spawn_external_player_reuse", CommandKind::Blocking,
      [](std::string player_path, std::string url, std::shared_ptr<ExternalPlayerState> state, AppHandle& app) {
        return spawn_external_player_reuse(*state, player_choice(app), player_path, url, player_environment(app));
      },
      Arg<std::string>{"playerPath"}, Arg<std::string>{"url"}, StateArg<ExternalPlayerState>{}, AppArg{});
  table.add("kill_external_player", CommandKind::Blocking,
            [](std::shared_ptr<ExternalPlayerState> state) { kill_external_player(*state); }, StateArg<ExternalPlayerState>{});

  table.add("open_file_location", CommandKind::Blocking,
            [](std::string file_path) { return open_file_location(file_path); }, Arg<std::string>{"filePath"});
  table.add("open_log_folder", CommandKind::Blocking, [] { return open_log_folder(); });
  table.add("open_external_url", CommandKind::Blocking, [](std::string url) { return open_external_url(url); },
            Arg<std::string>{"url"});

  table.add("ytdlp_info", CommandKind::Blocking,
            [] { return ytdlp_info(platform::find_ytdlp_binary()).to_json(); });
  table.add(
      "update_ytdlp", commands::Transfer{commands::TransferLane{"yt-dlp update", 1}},
      [](AppHandle& app) -> std::expected<nlohmann::ordered_json, std::string> {
        // The setup is built inside the handler, so yt-dlp is located again for each update.
        auto status = update_ytdlp(update_setup(app));
        if (!status) return std::unexpected(status.error());
        return status->to_json();
      },
      AppArg{});
}

}  // namespace zelmo::external
