// zelmo: the desktop side of Vantrel.
//
//   zelmo                 opens the main window with the interface
//   zelmo --test-bridge   serves the interface and the bridge on 127.0.0.1
//                         for end-to-end tests instead of opening the window

#include <gtk/gtk.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "app/commands.hpp"
#include "app/dispatcher.hpp"
#include "config/asset_table.hpp"
#include "platform/folders.hpp"
#include "webview/app_assets.hpp"
#include "webview/invoke_router.hpp"
#include "webview/plugins/plugins.hpp"
#include "webview/test_bridge.hpp"
#include "webview/window_host.hpp"

namespace {

using namespace zelmo;

struct Options {
  bool test_bridge = false;
};

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--test-bridge") options.test_bridge = true;
  }
  return options;
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "zelmo: %s\n", message.c_str());
  std::exit(1);
}

int run_test_bridge(app::Runtime& runtime, webview::InvokeRouter& router, app::EventHub& events,
                    webview::PageSource pages) {
  webview::TestBridge bridge(runtime.io(), router, events, std::move(pages));
  if (auto started = bridge.start(); !started) fatal(started.error());
  std::printf("TEST_BRIDGE %s\n", bridge.address().c_str());
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto quit = +[](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGINT, quit, loop);
  g_unix_signal_add(SIGTERM, quit, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  Options options = parse_options(argc, argv);

  auto data_folder = platform::app_data_folder();
  if (!data_folder) fatal("no data folder: " + data_folder.error());
  if (auto made = platform::ensure_private_folder(*data_folder); !made) fatal(made.error());
  auto cache_folder = platform::app_cache_folder().value_or(*data_folder / "cache");

  unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  app::Runtime runtime(/*task_threads=*/std::max(8u, cores * 2), /*io_threads=*/2);
  app::StateRegistry states;
  app::EventHub events;
  app::AppHandle handle(states, events, runtime);

  app::CommandTable commands;
  app::register_commands(commands);
  app::CommandTable plugins;
  webview::plugins::register_shell_plugins(plugins);
  app::Dispatcher dispatcher(commands, handle);
  webview::InvokeRouter router(dispatcher, plugins, handle);

  config::AssetProvider assets(config::embedded_asset_table());
  webview::PageSource pages = [&assets](std::string_view path) { return webview::serve_app_asset(assets, path); };

  int status = 0;
  if (options.test_bridge) {
    status = run_test_bridge(runtime, router, events, pages);
  } else {
    if (!gtk_init_check(&argc, &argv)) fatal("cannot open the display");
    webview::WindowOptions window;
    window.data_folder = *data_folder;
    window.cache_folder = cache_folder;
    window.trace_bridge = std::getenv("ZELMO_TRACE_BRIDGE") != nullptr;
    webview::WindowHost host(window, router, events, pages);
    host.open();
    gtk_main();
  }
  runtime.shutdown();
  return status;
}
