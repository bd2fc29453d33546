// set_launch_at_startup {enabled, tray}: writes or removes the autostart
//   entry; answers the `enabled` it applied.
// set_minimize_to_tray {enabled}: the window's close hides it from now on
//   (or not); answers the value stored. Kept in memory only: the interface
//   sends the stored setting at every start.
// save_opensubtitles_credentials {username, password}, get_ (the pair
//   [user name, password] or null), delete_: the subtitle service's login.
// get_service_endpoints: the services a test run (ZELMO_TEST_ENDPOINTS)
//   moved to this machine, service name to base URL; {} in a normal run.

#include "app/shell_commands.hpp"

#include <optional>

#include "app/window_events.hpp"
#include "config/test_endpoints.hpp"
#include "platform/autostart.hpp"
#include "platform/credentials.hpp"
#include "webview/tray.hpp"

namespace zelmo::app {

void register_shell_commands(commands::CommandTable& table) {
  using commands::Arg;
  using commands::CommandKind;

  table.add("set_launch_at_startup", CommandKind::Sync,
            [](bool enabled, bool tray) { return platform::apply_launch_at_startup(enabled, tray); },
            Arg<bool>{"enabled"}, Arg<bool>{"tray"});

  table.add(
      "set_minimize_to_tray", CommandKind::Sync,
      [](std::shared_ptr<webview::TrayState> tray, bool enabled) {
        tray->minimize_to_tray = enabled;
        return enabled;
      },
      commands::StateArg<webview::TrayState>{}, Arg<bool>{"enabled"});

  // The Secret Service answers over D-Bus: off the main thread.
  table.add(
      "save_opensubtitles_credentials", CommandKind::Blocking,
      [](std::string username, std::string password) {
        return platform::store_subtitle_credentials(username, password);
      },
      Arg<std::string>{"username"}, Arg<std::string>{"password"});

  table.add("get_opensubtitles_credentials", CommandKind::Blocking,
            []() -> std::expected<nlohmann::json, std::string> {
              auto login = platform::load_subtitle_credentials();
              if (!login) return std::unexpected(login.error());
              if (!*login) return nlohmann::json(nullptr);
              return nlohmann::json::array({(*login)->first, (*login)->second});
            });

  table.add("delete_opensubtitles_credentials", CommandKind::Blocking,
            [] { return platform::delete_subtitle_credentials(); });

  table.add("get_service_endpoints", CommandKind::Sync,
            [] { return nlohmann::json(config::test_endpoints()); });

  register_close_commands(table);
}

}  // namespace zelmo::app
