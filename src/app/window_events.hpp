#pragma once
// `handle_window_event` of the main window: keeps the geometry tracker
// current on resize and move, and turns a close into hiding (minimise-to-tray)
// or into an orderly end. Before either, the page is told
// (`zelmo://close-requested` with an id) and given a bounded time to save what
// it holds back (its debounced settings, the watch position); it answers with
// `close_request_handled {id}`.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "app/exit_guard.hpp"
#include "commands/app_handle.hpp"
#include "commands/command_table.hpp"
#include "webview/window_control.hpp"

namespace zelmo::app {

inline constexpr std::string_view kCloseRequestedEvent = "zelmo://close-requested";
inline constexpr std::chrono::milliseconds kCloseAnswerWait{2000};

// The close request the page has not answered yet (managed state). `done`
// runs once on the main thread: when the page answers or the wait is over.
class PendingClose {
 public:
  std::uint64_t begin(std::function<void()> done);
  // The page's answer, or the end of the wait, from any thread: true when it
  // settled the request (the first of the two for the current one).
  bool settle(std::uint64_t id);

 private:
  std::mutex mutex_;
  std::uint64_t next_ = 0;
  std::uint64_t current_ = 0;
  std::function<void()> done_;
};

// `minimizeToTray` of the stored settings: true only as the boolean true.
bool read_minimize_to_tray_setting(commands::AppHandle& app);

class MainWindowEvents final : public webview::WindowEventHandler {
 public:
  MainWindowEvents(commands::AppHandle& app, ExitGuard& exit_guard,
                   std::chrono::milliseconds answer_wait = kCloseAnswerWait);

  void geometry_changed(webview::WindowControl& window) override;
  void close_requested(webview::WindowControl& window) override;
  void focus_changed(webview::WindowControl& window, bool focused) override;

 private:
  void finish_close(webview::WindowControl& window);

  commands::AppHandle& app_;
  ExitGuard& exit_guard_;
  std::chrono::milliseconds answer_wait_;
  bool closing_ = false;  // main thread only
};

// close_request_handled {id}: the page's answer to a close request.
void register_close_commands(commands::CommandTable& table);

}  // namespace zelmo::app
