#include "app/setup.hpp"

#include "app/guarded_settings_commands.hpp"

#include <boost/asio/post.hpp>

#include "app/logging.hpp"
#include "app/start_notices.hpp"
#include "base/log.hpp"
#include "platform/proxy_environment.hpp"
#include "store/db_health.hpp"
#include "store/dvr_database.hpp"
#include "store/settings_store.hpp"
#include "app/fullscreen_memory.hpp"
#include "app/window_state.hpp"
#include "platform/folders.hpp"
#include "jellyfin/jellyfin_embed_state.hpp"
#include "logo_cache/logo_cache_commands.hpp"
#include "dvr/dvr_state.hpp"
#include "shows/episode_refresh.hpp"
#include "external/external_player.hpp"
#include "multiview/canvas_state.hpp"
#include "popout/popout_state.hpp"
#include "remote/remote_commands.hpp"
#include "gamepad/gamepad_commands.hpp"
#include "discord/presence_worker.hpp"

namespace zelmo::app {

namespace {

// Manage-if-absent: the first registration of a type wins.
template <class S>
void manage_new(commands::AppHandle& app) {
  app.states().manage(std::make_shared<S>());
}

// What the player's full-screen toggle remembers of the window goes to the tracker.
void manage_window_memory(commands::AppHandle& app) {
  auto saved = platform::app_data_folder();
  app.states().manage<player::WindowMemory>(std::make_shared<TrackerWindowMemory>(
      app.states().try_get<WindowStateTracker>(),
      saved ? std::optional(*saved / "window_state.json") : std::nullopt));
}

void bring_up_main_window(SetupContext& context) {
  webview::MainWindow* window = context.main_window;
  if (!window) return;
  if (context.startup_tray && context.tray_ready) {
    window->hide();
    base::log_info("[Tray] Started via Windows startup; running hidden in the system tray.");
    return;
  }
  // Without a tray a hidden window could not be reached again: show it.
  if (context.startup_tray) base::log_info("[Tray] No system tray available; showing the window instead of starting hidden.");
  window->show();
  window->unminimize();
  window->focus();
}

// The user's proxy, from the stored settings, for every request and child
// process from here on. Reading the settings loads the store (its file and
// the keyring), so it happens on the pool; requests made meanwhile wait for
// the proxy rather than leave without it.
void apply_proxy(commands::AppHandle& app) {
  auto proxy = app.states().try_get<platform::ActiveProxy>();
  if (!proxy) return;
  proxy->await_apply();
  boost::asio::post(app.runtime().tasks(), [proxy, stores = app.states().try_get<store::StoreRegistry>()] {
    // The gate must open whatever happens to the read, or every request
    // after it would wait for good; a failed read means no proxy.
    nlohmann::json settings;
    try {
      if (stores) settings = store::read_setting(*stores, "settings").value_or(nullptr);
    } catch (const std::exception& error) {
      base::log_error(std::string("[Proxy] Cannot read the proxy settings: ") + error.what());
    }
    proxy->apply(settings);
  });
}

}  // namespace

std::expected<void, std::string> setup(SetupContext& context) {
  commands::AppHandle& app = context.app;
  manage_new<WindowStateTracker>(app);
  manage_window_memory(app);
  manage_new<jellyfin::JellyfinEmbedState>(app);
  bring_up_main_window(context);
  if (context.window_control)
    restore_window_state(app, *context.window_control, context.startup_tray && context.tray_ready);
  apply_proxy(app);
  manage_new<multiview::CanvasState>(app);
  manage_new<popout::PopoutMpvState>(app);
  manage_new<external::ExternalPlayerState>(app);
  boost::asio::post(app.runtime().tasks(),
                    [stores = app.states().try_get<store::StoreRegistry>()] { prune_old_logs(stores.get()); });
  boost::asio::post(app.runtime().tasks(), [stores = app.states().try_get<store::StoreRegistry>()] {
    if (stores) admit_chosen_backup_folder(*stores);
  });
  build_log_filter();
  // The DVR start opens the library database for the desktop side; commands
  // that need it answer "state not managed" until it has registered the
  // library database and DvrState. It logs its own failure.
  // A library file that fails to open because it is damaged is told to the
  // user (library_notice), who chooses between a new library and quitting.
  auto opening = std::make_shared<LibraryOpening>();
  app.states().manage(opening);
  boost::asio::post(app.runtime().tasks(),
                    [&app, opening, folder = context.data_folder] {
                      auto show_refresh = [&app](store::DvrDatabase) {
                        shows::start_tvmaze_background_sync(app, app.states().try_get<store::LibraryDatabase>());
                      };
                      if (dvr::start_dvr_database(app, folder, {}, show_refresh)) {
                        dvr::manage_dvr_shutdown(app);
                        opening->finish(std::nullopt);
                        return;
                      }
                      auto file = folder / store::kLibraryFileName;
                      auto damage = folder.empty() ? std::nullopt : store::library_damage(file);
                      if (damage) base::log_error("[Library] " + file.filename().string() + " is damaged: " + *damage);
                      opening->finish(damage ? std::optional(LibraryOpening::Damage{file, *damage}) : std::nullopt);
                    });
  // A controller thread that cannot start stops the program.
  if (auto started = gamepad::start_gamepad_listeners(app); !started) return started;
  logo_cache::manage_logo_cache_state(app, context.data_folder);
  discord::start_discord_presence(app, context.discord_application_id);
  remote::manage_remote_server(app, context.data_folder.empty() ? std::nullopt : std::optional(context.data_folder));
  install_remote_opening(app);
  remote::start_remote_server_at_launch(app);
  return {};
}

}  // namespace zelmo::app
