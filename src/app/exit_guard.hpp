#pragma once
// How the desktop process ends. Every exit request (the window's close, the
// tray's Quit, the page's exit) passes `ExitGuard::request_exit`: the library
// database's log is folded back into its file, and while a recording runs the
// exit is held and the user is asked whether to keep recording with the
// application open, or to stop the recording and quit.

#include <functional>
#include <string>

#include "commands/app_handle.hpp"
#include "webview/window_control.hpp"

namespace zelmo::app {

inline constexpr std::string_view kExitDialogTitle = "Recording in progress";
inline constexpr std::string_view kExitDialogMessage =
    "A recording is currently in progress. Keep it running by staying open, or stop the recording and quit.";
inline constexpr std::string_view kKeepRecordingLabel = "Keep recording & stay open";
inline constexpr std::string_view kStopAndQuitLabel = "Stop recording & quit";

// A TRUNCATE checkpoint (PASSIVE when readers hold it) of the library
// database; nothing before the DVR start has registered it. A failure is
// logged and changes nothing for the caller. Blocks the calling thread.
void checkpoint_database_on_close(commands::AppHandle& app);

class ExitGuard {
 public:
  // `window` (none in runs without one) has its geometry saved before a held
  // exit goes ahead; `leave` ends the main loop. Both on the main thread.
  ExitGuard(commands::AppHandle& app, webview::WindowControl* window, std::function<void()> leave);

  // On the main thread, once per exit request: leaves the main loop, or holds
  // the exit and shows the question without waiting for it.
  void request_exit();

  // The answer to a shown question, on a worker thread: "Stop recording &
  // quit" stops the DVR system here, then saves the window geometry and asks
  // to exit again on the main thread; any other answer keeps the application.
  void dialog_answered(const std::string& label);

 private:
  commands::AppHandle& app_;
  webview::WindowControl* window_;
  std::function<void()> leave_;
};

}  // namespace zelmo::app
