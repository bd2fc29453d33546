/*
 * Makes the pop-out player callable by adding its commands to the command table. Each entry pairs
 * a name with a lambda and argument descriptors, which stand in the same order as the lambda's
 * parameters. Opening, closing and keep-above go to functions that work on the shared
 * PopoutMpvState and the app; the playback commands become one mpv command each, passed to
 * popout_send. URLs and properties are checked before they are sent.
 */
#include "popout/popout_commands.hpp"

#include <expected>
#include <memory>
#include <string>

#include "base/player_option_rule.hpp"
#include "base/stream_url.hpp"
#include "net/player_fetch.hpp"
#include "popout/popout_args.hpp"
#include "popout/popout_state.hpp"
#include "store/settings_store.hpp"

namespace zelmo::popout {

namespace {

using commands::AppArg;
using commands::Arg;
using commands::CommandKind;
using commands::StateArg;
using Json = nlohmann::json;
using State = std::shared_ptr<PopoutMpvState>;

}  // namespace

void register_popout_commands(commands::CommandTable& table) {
  table.add(
      "popout_open", CommandKind::Async,
      [](std::string url, bool always_on_top, std::string custom_params, State state, commands::AppHandle& app) {
        return popout_open(app, *state, url, always_on_top, custom_params);
      },
      Arg<std::string>{"url"}, Arg<bool>{"alwaysOnTop"}, Arg<std::string>{"customParams"}, StateArg<PopoutMpvState>{},
      AppArg{});
  table.add(
      "popout_close", CommandKind::Async,
      [](State state, commands::AppHandle& app) { terminate_popout(app, *state); }, StateArg<PopoutMpvState>{},
      AppArg{});
  // Asks only whether an instance is registered, so a pop-out still being opened answers false
  // until popout_open has registered it.
  table.add("popout_is_running", CommandKind::Sync, [](State state) { return state->running(); },
            StateArg<PopoutMpvState>{});
  table.add(
      "popout_load", CommandKind::Async,
      [](std::string url, State state, commands::AppHandle& app) -> std::expected<void, std::string> {
        // The same two checks as in popout_open, so that a later load cannot bring in a URL the
        // open would refuse.
        if (auto refusal = base::refuse_network_stream_url(url)) return std::unexpected(*refusal);
        if (auto refusal = net::refuse_page_stream_fetch(app, url)) return std::unexpected(*refusal);
        if (!popout_send(*state, "loadfile", Json::array({url}))) return std::unexpected(std::string("Popout not running"));
        return {};
      },
      Arg<std::string>{"url"}, StateArg<PopoutMpvState>{}, AppArg{});
  // The result is dropped, since stopping without a pop-out needs no error. The player runs with
  // --idle=yes and stays open without a file.
  table.add("popout_stop", CommandKind::Async, [](State state) { (void)popout_send(*state, "stop", Json::array()); },
            StateArg<PopoutMpvState>{});
  // mpv flips the property itself, so no copy of the pause state is kept here that could go stale.
  table.add(
      "popout_toggle_pause", CommandKind::Async,
      [](State state) { (void)popout_send(*state, "cycle", Json::array({"pause"})); }, StateArg<PopoutMpvState>{});
  table.add(
      "popout_toggle_fullscreen", CommandKind::Async,
      [](State state) { (void)popout_send(*state, "cycle", Json::array({"fullscreen"})); },
      StateArg<PopoutMpvState>{});
  // With "absolute" the seconds count from the start of the file, so 90 jumps to 1:30; without it
  // mpv would seek from the current position.
  table.add(
      "popout_seek", CommandKind::Async,
      [](double seconds, State state) { (void)popout_send(*state, "seek", Json::array({seconds, "absolute"})); },
      Arg<double>{"seconds"}, StateArg<PopoutMpvState>{});
  table.add(
      "popout_set_property", CommandKind::Async,
      [](std::string property, Json value, State state) -> std::expected<void, std::string> {
        // Both checks see the name and the value, and the first refusal is returned with nothing
        // sent.
        if (auto refused = base::refuse_page_player_property(property, value)) return std::unexpected(*refused);
        if (auto refused = net::refuse_header_property(property, value)) return std::unexpected(std::move(*refused));
        (void)popout_send(*state, "set_property", Json::array({property, value}));
        return {};
      },
      Arg<std::string>{"property"}, Arg<Json>{"value"}, StateArg<PopoutMpvState>{});
  table.add(
      "popout_set_always_on_top", CommandKind::Async,
      [](bool on_top, State state, commands::AppHandle& app) { return popout_set_always_on_top(app, *state, on_top); },
      Arg<bool>{"onTop"}, StateArg<PopoutMpvState>{}, AppArg{});
  table.add(
      "popout_get_params_debug", CommandKind::Async,
      [](commands::AppHandle& app) {
        // Stays empty without a store registry, which popout_params_debug reports as disabled with
        // no lines.
        std::optional<Json> settings;
        if (auto stores = app.states().try_get<store::StoreRegistry>()) settings = store::read_setting(*stores, "settings");
        return popout_params_debug(settings);
      },
      AppArg{});
}

}  // namespace zelmo::popout
