#pragma once
// The real window (WebKitGTK) as the program builds it, on one page of a
// bench served by the app scheme: the window host with its page bridge, the
// router with the application's permission table, the event plugin and the
// commands the bench registers. Lives until the process ends: the window
// host leaves its widgets to GTK. Needs a display and gtk_init.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bench_support.hpp"
#include "config/permissions.hpp"
#include "webview/invoke_router.hpp"
#include "webview/plugins/plugins.hpp"
#include "webview/window_host.hpp"
#include "webview/window_registry.hpp"

namespace zelmo::bench {

struct BenchPageWindow {
  BenchLibrary library;
  commands::CommandTable plugins;
  config::CommandPermissionTable permissions = config::build_command_permission_table();
  webview::InvokeRouter router{library.dispatcher, plugins, library.app, permissions};
  std::shared_ptr<webview::WindowRegistry> windows = std::make_shared<webview::WindowRegistry>();
  std::unique_ptr<webview::WindowHost> host;

  BenchPageWindow(const std::function<void(commands::CommandTable&)>& register_commands, std::string_view html)
      : library(register_commands) {
    webview::plugins::register_event_plugin(plugins);
    router.add_local_origin(std::string(config::kAppOrigin));
    library.states.manage(windows);
    webview::WindowOptions options;
    options.window.label = "main";
    options.window.title = "Vantrel";
    options.window.width = 1280;
    options.window.height = 800;
    options.data_folder = library.path() / "data";
    options.cache_folder = library.path() / "cache";
    webview::PageSource page = [html](std::string_view path) -> std::expected<webview::AppAsset, std::string> {
      if (path != "/" && path != "/index.html") return std::unexpected("asset not found: " + std::string(path));
      return webview::AppAsset{{html.begin(), html.end()}, "text/html", "index.html"};
    };
    host = std::make_unique<webview::WindowHost>(options, router, library.events, page, library.runtime.tasks(),
                                                 windows);
    host->open();
    host->show();
  }
};

}  // namespace zelmo::bench
