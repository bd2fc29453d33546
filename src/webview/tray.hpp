#pragma once
// The tray icon (an Ayatana application indicator, shown by the desktop's
// StatusNotifier host) with its menu "Show Zelmo" and "Quit". It lives from
// set-up until the process exits; what the items do is handed in.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace zelmo::webview {

// Minimise-to-tray as the interface last set it (`set_minimize_to_tray`);
// false at every start.
struct TrayState {
  std::atomic<bool> minimize_to_tray{false};
  // A tray is shown that can bring a hidden window back.
  std::atomic<bool> shown{false};
};

struct TrayActions {
  std::function<void()> show;  // "Show Zelmo" (also the icon's activation)
  std::function<void()> quit;  // "Quit"
};

class Tray {
 public:
  virtual ~Tray() = default;
};

// Whether a StatusNotifier host is there to show an indicator (asked on the
// session bus); without one a window hidden to the tray could not come back.
bool tray_host_available();

// Builds the indicator with `icon_file` (a PNG) as its icon. Main thread.
std::expected<std::unique_ptr<Tray>, std::string> setup_tray(TrayActions actions,
                                                             const std::filesystem::path& icon_file);

}  // namespace zelmo::webview
