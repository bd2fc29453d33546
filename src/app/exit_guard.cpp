/*
 * Decides whether an exit request ends the main loop or waits for the user. `request_exit` leaves
 * at once when no recording is active; otherwise a worker shows the question and passes the chosen
 * label to `dialog_answered`. Choosing to stop ends the DVR work on that worker, then returns to
 * the main thread and runs `request_exit` again from the top.
 */
#include "app/exit_guard.hpp"

#include <boost/asio/post.hpp>

#include "app/window_state.hpp"
#include "base/log.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/recordings.hpp"
#include "webview/main_thread.hpp"
#include "webview/plugins/dialog_backend.hpp"

namespace zelmo::app {

void checkpoint_database_on_close(commands::AppHandle& app) {
  auto state = app.states().try_get<dvr::DvrState>();
  if (!state || !state->library) return;
  if (auto done = state->library->database.checkpoint_wal(); !done)
    base::log_warn("[DB] WAL checkpoint on close failed: " + done.error().message);
}

ExitGuard::ExitGuard(commands::AppHandle& app, webview::WindowControl* window, std::function<void()> leave)
    : app_(app), window_(window), leave_(std::move(leave)) {}

void ExitGuard::request_exit() {
  // Runs on every request, even one that is then held; after a stop, the second pass checkpoints
  // again, taking in what was written since.
  checkpoint_database_on_close(app_);
  auto recordings = app_.states().try_get<dvr::RecordingManager>();
  if (!app_.states().try_get<dvr::DvrState>() || !recordings || recordings->active_recordings().empty()) {
    leave_();
    return;
  }
  base::log_info("[ExitGuard] Recording in progress; asking user before quitting.");
  auto dialogs = app_.states().try_get<webview::plugins::DialogBackend>();
  if (!dialogs) {
    // Without a way to ask, keeping the recording is the answer that loses nothing.
    base::log_error("[ExitGuard] No dialog to ask with; the application stays open.");
    return;
  }
  using webview::plugins::ButtonRole;
  webview::plugins::MessageDialog dialog{
      std::string(kExitDialogMessage), std::string(kExitDialogTitle), webview::plugins::MessageKind::Warning,
      {{{ButtonRole::Primary, std::string(kKeepRecordingLabel)}, {ButtonRole::Cancel, std::string(kStopAndQuitLabel)}}}};
  // The dialog waits on a worker; the main thread goes on running.
  boost::asio::post(app_.runtime().tasks(), [this, dialogs, dialog = std::move(dialog)] {
    auto role = dialogs->choose_button(dialog);
    // When no button comes back the label is empty, which counts as keeping the recording.
    dialog_answered(role ? dialog.buttons.label(*role) : std::string());
  });
}

void ExitGuard::dialog_answered(const std::string& label) {
  if (label != kStopAndQuitLabel) {
    base::log_info("[ExitGuard] The recording goes on; the application stays open.");
    return;
  }
  if (app_.states().try_get<dvr::DvrState>())
    if (auto recordings = app_.states().try_get<dvr::RecordingManager>()) recordings->stop_dvr_system(dvr::DvrStopCause::user_quit);
  webview::on_main_thread([this] {
    if (window_) track_window_state(app_, *window_);
    // Recordings are checked anew here, so one still active brings the question up again instead
    // of being cut off.
    request_exit();
  });
}

}  // namespace zelmo::app
