/*
 * Registers the Jellyfin commands and carries each to the embed host, the log or the playback
 * hand-off. Handlers look the host up on every call, so the same commands work with and without a
 * window. Opening does the most: it replaces the old embed, attaches the player's status listener,
 * stores the server's origin, then builds the page with its start script and title callback. The
 * shared `JellyfinEmbedState` links the parts, holding the debug switch, the origin and the
 * listener flag.
 */
#include "jellyfin/jellyfin_commands.hpp"

#include <charconv>
#include <optional>

#include "base/log.hpp"
#include "base/try.hpp"
#include "config/app_config.hpp"
#include "jellyfin/embed_host.hpp"
#include "jellyfin/embed_script.hpp"
#include "jellyfin/jellyfin_embed_state.hpp"
#include "jellyfin/jellyfin_log.hpp"
#include "jellyfin/title_signal.hpp"
#include "platform/absolute_url.hpp"

namespace zelmo::jellyfin {

namespace {

using commands::AppArg;
using commands::AppHandle;
using commands::Arg;
using commands::CommandKind;
using commands::StateArg;
using State = std::shared_ptr<JellyfinEmbedState>;
using Done = std::expected<void, std::string>;
using Json = nlohmann::json;

// The shortest decimal form that reads back the same: 1280, 0.5.
std::string number(double value) {
  // The shortest form of a double needs at most 24 characters, so 32 are enough and no error is
  // checked. `to_chars` writes no terminator, hence the length taken from `end`.
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

const char* truth(bool value) { return value ? "true" : "false"; }

// Callers test the result for null. The shared pointer keeps the host alive for the length of the
// command.
std::shared_ptr<EmbedHost> embed_host(AppHandle& app) { return app.states().try_get<EmbedHost>(); }

// Keeps the host's error and drops its bool, so false ("no embed") counts as success here. A
// command that must refuse in that case tests the bool itself, as resize does.
Done check_shell(const EmbedHost::Result<bool>& done) {
  if (!done) return std::unexpected(done.error());
  return {};
}

using Wiring = std::shared_ptr<const JellyfinWiring>;

PlaybackContext playback_context(AppHandle& app, const Wiring& wiring) {
  return {app, wiring->clock ? wiring->clock : system_playback_clock(), wiring->fill_video};
}

// The player's status reaches the hand-off from the first open until exit,
// also while no embed is open.
void listen_to_player(AppHandle& app, const State& state, const Wiring& wiring) {
  // The exchange lets exactly one caller through, even when two opens run at once; a second
  // listener would handle every status twice. The listener holds `state` by shared pointer and so
  // keeps it alive.
  if (state->status_listener_registered.exchange(true)) return;
  app.events().listen_desktop("mpv-status", [context = playback_context(app, wiring), state](const Json& status) {
    handle_mpv_status_for_jellyfin(context, *state, status);
  });
}

// Kept even when no window can show the server: the interface's own player
// still plays its items (the test bridge), and their reports go there.
void remember_server(JellyfinEmbedState& state, const std::string& url) {
  auto parsed = platform::parse_absolute_url(url);
  std::lock_guard lock(state.server_origin_lock);
  // An address that does not parse or has another scheme stores an empty origin, so the one from
  // an earlier open does not linger. Parsing is done before the lock is taken.
  state.server_origin = parsed && (parsed->scheme == "http" || parsed->scheme == "https") ? parsed->origin : "";
}

// The steps before the window check take effect even when the open is then refused: the old embed
// is closed, the debug switch set, the player's listener attached and the origin replaced. Moving
// the check up would leave the hand-off without a listener and an origin when there is no window.
Done open_embed(AppHandle& app, const State& shared, const Wiring& wiring, const std::string& url, EmbedRect rect,
                bool debug_logging) {
  JellyfinEmbedState& state = *shared;
  auto host = embed_host(app);
  if (host) host->close();
  state.debug_logging_enabled = debug_logging;
  listen_to_player(app, shared, wiring);
  remember_server(state, url);
  if (!host || !host->has_main_window()) return std::unexpected(std::string("main window not found"));
  // Parsed again because `remember_server` keeps no error text, and the caller gets the parser's
  // own message here.
  auto parsed = platform::parse_absolute_url(url);
  if (!parsed) return std::unexpected(parsed.error());
  if (parsed->scheme != "http" && parsed->scheme != "https")
    return std::unexpected(std::string("Jellyfin URL must use http:// or https://"));
  format_jellyfin_log_line(state, "INFO",
                           "Opening embedded webview: url=" + url + ", bounds=(" + number(rect.x) + ", " +
                               number(rect.y) + ", " + number(rect.width) + ", " + number(rect.height) +
                               "), debug_logging=" + truth(debug_logging));
  // The title callback is handed to the host inside the page, so it holds the host weakly: a
  // strong pointer could make the host keep itself alive. The state is held strongly, while the
  // event hub is held by reference and must outlive the callback.
  EmbedPage page{parsed->href, parsed->origin,
                 embed_init_script(debug_logging, config::kVersion, machine_name(), hook_script()),
                 [weak = std::weak_ptr<EmbedHost>(host), shared, &events = app.events()](const std::string& title) {
                   if (auto view = weak.lock()) handle_jellyfin_title_signal({*view, *shared, events}, title);
                 }};
  ZELMO_TRY(host->open(page, rect));
  base::log_info("[Jellyfin] Embed opened at " + number(rect.width) + "x" + number(rect.height) + " @ (" +
                 number(rect.x) + ", " + number(rect.y) + ")");
  return {};
}

// "blur" moves the keyboard to the interface before the event tells it, with an empty string when
// no direction came. "focus" only emits its event. Any other kind does nothing and still succeeds.
Done focus_signal(AppHandle& app, const std::string& kind, const std::optional<std::string>& direction) {
  auto host = embed_host(app);
  if (!host || !host->has_main_window()) return std::unexpected(std::string("Main window not found"));
  if (kind == "blur") {
    host->focus_main_window();
    app.events().emit("jellyfin:nav-blur", direction.value_or(""));
  } else if (kind == "focus") {
    app.events().emit("jellyfin:nav-focus-child", nullptr);
  }
  return {};
}

// The descriptors after each handler follow the order of its parameters: the sixth,
// "debugLogging", fills `debug_logging`. A parameter added or moved in one list must be changed in
// the other too.
void register_embed_commands(commands::CommandTable& table, const Wiring& wiring) {
  table.add(
      "jellyfin_embed_open", CommandKind::Async,
      [wiring](std::string url, double x, double y, double width, double height, std::optional<bool> debug_logging,
               State state, AppHandle& app) {
        return open_embed(app, state, wiring, url, {x, y, width, height}, debug_logging.value_or(false));
      },
      Arg<std::string>{"url"}, Arg<double>{"x"}, Arg<double>{"y"}, Arg<double>{"width"}, Arg<double>{"height"},
      Arg<std::optional<bool>>{"debugLogging"}, StateArg<JellyfinEmbedState>{}, AppArg{});
  table.add(
      "jellyfin_embed_resize", CommandKind::Async,
      [](double x, double y, double width, double height, AppHandle& app) -> Done {
        auto host = embed_host(app);
        // A missing host is treated as a host without an embed, so both give the "not open" error
        // below. An error from the host itself passes on through `check_shell`.
        auto placed = host ? host->place({x, y, width, height}) : EmbedHost::Result<bool>(false);
        if (placed && !*placed) return std::unexpected(std::string("Jellyfin embed not open"));
        return check_shell(placed);
      },
      Arg<double>{"x"}, Arg<double>{"y"}, Arg<double>{"width"}, Arg<double>{"height"}, AppArg{});
  table.add(
      "jellyfin_embed_close", CommandKind::Async,
      [](State state, AppHandle& app) {
        if (auto host = embed_host(app)) host->close();
        // Written whether or not an embed was open; closing nothing is not an error.
        format_jellyfin_log_line(*state, "INFO", "Embedded webview closed");
      },
      StateArg<JellyfinEmbedState>{}, AppArg{});
  table.add(
      "jellyfin_embed_set_visible", CommandKind::Async,
      [](bool visible, AppHandle& app) -> Done {
        auto host = embed_host(app);
        // Unlike resize, showing or hiding succeeds when there is no host or no embed.
        if (!host) return {};
        auto done = host->set_visible(visible);
        // Hidden, the embed gives the keyboard back to the interface.
        if (done && *done && !visible) host->focus_main_window();
        return check_shell(done);
      },
      Arg<bool>{"visible"}, AppArg{});
  table.add(
      "jellyfin_embed_is_open", CommandKind::Async,
      [](AppHandle& app) {
        auto host = embed_host(app);
        return host && host->is_open();
      },
      AppArg{});
  table.add(
      "jellyfin_embed_nav", CommandKind::Async,
      [](std::string action, AppHandle& app) {
        auto host = embed_host(app);
        // True means only that the script was handed over. It has no effect while the hook is not
        // loaded, and that is not reported.
        return host && host->evaluate(nav_script(action));
      },
      Arg<std::string>{"action"}, AppArg{});
  table.add(
      "jellyfin_embed_focus_signal", CommandKind::Async,
      [](std::string kind, std::optional<std::string> direction, AppHandle& app) {
        return focus_signal(app, kind, direction);
      },
      Arg<std::string>{"kind"}, Arg<std::optional<std::string>>{"direction"}, AppArg{});
  table.add(
      "jellyfin_embed_reenable", CommandKind::Async,
      [](AppHandle& app) {
        // The result is dropped, so the command succeeds without an embed too.
        if (auto host = embed_host(app)) host->evaluate(std::string(kReenableScript));
      },
      AppArg{});
  table.add(
      "jellyfin_embed_open_devtools", CommandKind::Async,
      [](State state, AppHandle& app) -> Done {
        auto host = embed_host(app);
        if (!host || !host->open_devtools()) return std::unexpected(std::string("Jellyfin window is not open"));
        format_jellyfin_log_line(*state, "INFO", "DevTools opened via command");
        return {};
      },
      StateArg<JellyfinEmbedState>{}, AppArg{});
  table.add("jellyfin_machine_name", CommandKind::Sync, [] { return machine_name(); });
}

void register_log_commands(commands::CommandTable& table) {
  table.add(
      "jellyfin_append_logs", CommandKind::Async,
      [](std::vector<std::string> lines, State state) {
        // With the switch off the batch is dropped and the command still succeeds, so the sender
        // sees no difference.
        if (state->debug_logging_enabled) append_jellyfin_log_lines(*state, join_log_batch(lines));
      },
      Arg<std::vector<std::string>>{"lines"}, StateArg<JellyfinEmbedState>{});
  table.add(
      "jellyfin_set_debug_logging", CommandKind::Async,
      [](bool enabled, State state, AppHandle& app) {
        // The switch changes first, so batches arriving from here on already follow it; an open
        // embed is told last. The next open overwrites the value with its own "debugLogging", or
        // false when that is left out.
        state->debug_logging_enabled = enabled;
        format_jellyfin_log_line(*state, "INFO", std::string("Debug logging changed: ") + truth(enabled));
        if (auto host = embed_host(app)) host->evaluate(debug_logging_script(enabled));
      },
      Arg<bool>{"enabled"}, StateArg<JellyfinEmbedState>{}, AppArg{});
  table.add(
      "jellyfin_clear_log_file", CommandKind::Async, [](State state) { return clear_jellyfin_log(*state); },
      StateArg<JellyfinEmbedState>{});
  table.add("jellyfin_open_log_file", CommandKind::Async, [] { return open_jellyfin_log_file(); });
  table.add("jellyfin_open_log_dir", CommandKind::Async, [] { return open_jellyfin_log_folder(); });
}

void register_playback_commands(commands::CommandTable& table, const Wiring& wiring) {
  table.add(
      "jellyfin_confirm_playback", CommandKind::Async,
      [wiring](std::string url, State state, AppHandle& app) {
        // Passes the shared pointer itself, where the call for the end of playback below gets a
        // plain reference to the state.
        jellyfin_confirm_playback(playback_context(app, wiring), state, url);
      },
      Arg<std::string>{"url"}, StateArg<JellyfinEmbedState>{}, AppArg{});
  table.add(
      "jellyfin_embed_notify_playback_ended", CommandKind::Async,
      [wiring](std::optional<std::uint64_t> position_ticks, std::optional<std::string> target_item_id, State state,
               AppHandle& app) {
        // Both values may be absent and are passed on as they came; no default is put in here.
        jellyfin_embed_notify_playback_ended(playback_context(app, wiring), *state, position_ticks, target_item_id);
      },
      Arg<std::optional<std::uint64_t>>{"positionTicks"}, Arg<std::optional<std::string>>{"targetItemId"},
      StateArg<JellyfinEmbedState>{}, AppArg{});
}

}  // namespace

void register_jellyfin_commands(commands::CommandTable& table, JellyfinWiring wiring) {
  // The handlers outlive this call, so the wiring moves into one shared, constant object. Those
  // that need it hold a pointer to it and so use the same clock and geometry function.
  auto shared = std::make_shared<const JellyfinWiring>(std::move(wiring));
  register_embed_commands(table, shared);
  register_log_commands(table);
  register_playback_commands(table, shared);
}

}  // namespace zelmo::jellyfin
