#include "app/window_events.hpp"

#include <boost/asio/steady_timer.hpp>

#include "app/window_state.hpp"
#include "base/log.hpp"
#include "cast/cast_commands.hpp"
#include "discord/presence_worker.hpp"
#include "gamepad/gamepad_commands.hpp"
#include "remote/remote_server.hpp"
#include "store/settings_store.hpp"
#include "webview/main_thread.hpp"
#include "webview/tray.hpp"

namespace zelmo::app {

std::uint64_t PendingClose::begin(std::function<void()> done) {
  std::lock_guard lock(mutex_);
  current_ = ++next_;
  done_ = std::move(done);
  return current_;
}

bool PendingClose::settle(std::uint64_t id) {
  std::function<void()> done;
  {
    std::lock_guard lock(mutex_);
    if (id != current_ || !done_) return false;
    done = std::move(done_);
    done_ = nullptr;
  }
  webview::on_main_thread(std::move(done));
  return true;
}

bool read_minimize_to_tray_setting(commands::AppHandle& app) {
  auto stores = app.states().try_get<store::StoreRegistry>();
  if (!stores) return false;
  auto loaded = stores->load(store::kSettingsStoreName);
  if (!loaded) return false;
  auto settings = loaded->second->get("settings");
  if (!settings || !settings->is_object()) return false;
  auto it = settings->find("minimizeToTray");
  return it != settings->end() && *it == true;
}

MainWindowEvents::MainWindowEvents(commands::AppHandle& app, ExitGuard& exit_guard,
                                   std::chrono::milliseconds answer_wait)
    : app_(app), exit_guard_(exit_guard), answer_wait_(answer_wait) {}

void MainWindowEvents::geometry_changed(webview::WindowControl& window) { note_window_geometry(app_, window); }

void MainWindowEvents::close_requested(webview::WindowControl& window) {
  // A second click while the page is still saving changes nothing.
  if (closing_) return;
  auto pending = app_.states().try_get<PendingClose>();
  if (!pending) {
    finish_close(window);
    return;
  }
  closing_ = true;
  // Each step of a close is logged: a window that stays, or a program that
  // goes on after its window has gone, shows in the log where the close stopped.
  base::log_info("[Window] Close requested; the page has " + std::to_string(answer_wait_.count()) +
                 " ms to save what it holds back");
  std::uint64_t id = pending->begin([this, &window] { finish_close(window); });
  auto timer = std::make_shared<boost::asio::steady_timer>(app_.runtime().io(), answer_wait_);
  timer->async_wait([pending, id, timer, wait = answer_wait_](const boost::system::error_code&) {
    if (pending->settle(id))
      base::log_warn("[Window] The page did not answer the close request in " + std::to_string(wait.count()) +
                     " ms; closing without it");
  });
  app_.events().emit(kCloseRequestedEvent, {{"id", id}});
}

void MainWindowEvents::finish_close(webview::WindowControl& window) {
  closing_ = false;
  auto tray = app_.states().try_get<webview::TrayState>();
  bool to_tray = (tray && tray->minimize_to_tray) || read_minimize_to_tray_setting(app_);
  if (to_tray && tray && tray->shown) {
    base::log_info("[Tray] Minimize-to-tray enabled; hiding window instead of closing.");
    window.hide();
    return;
  }
  // A window hidden with no tray to bring it back would leave the program
  // running out of the user's reach.
  if (to_tray) base::log_warn("[Tray] Minimize-to-tray is on but no tray is shown; closing the window.");
  // Phones lose the remote with the window, and the port is let go at once.
  if (auto remote = app_.states().try_get<remote::RemoteServer>()) remote->stop();
  gamepad::stop_gamepad_listeners(app_);
  discord::discord_disable_on_window_event(app_);
  track_window_state(app_, window);
  cast::stop_cast_session(app_);
  cast::stop_cast_discovery(app_);
  checkpoint_database_on_close(app_);
  // The window goes now; the exit follows through the guard, which may keep
  // the application (and the tray) running while a recording goes on.
  base::log_info("[Window] Closing the window and asking to exit");
  window.hide();
  exit_guard_.request_exit();
}

void MainWindowEvents::focus_changed(webview::WindowControl&, bool) {}

void register_close_commands(commands::CommandTable& table) {
  table.add("close_request_handled", commands::CommandKind::Sync,
            [](std::uint64_t id, std::shared_ptr<PendingClose> pending) {
              if (pending->settle(id)) base::log_info("[Window] The page answered the close request");
            },
            commands::Arg<std::uint64_t>{"id"}, commands::StateArg<PendingClose>{});
}

}  // namespace zelmo::app
