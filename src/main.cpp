// zelmo: the desktop side of Vantrel.
//
//   zelmo                  opens the main window with the interface
//   zelmo --startup-tray   starts hidden when a tray can show the window later
//   zelmo --test-bridge    serves the interface and the bridge on 127.0.0.1 for
//                          end-to-end tests instead of opening the window
//
// The run sequence: settings pre-read and web-view switches (before any other
// thread exists), the application context on its own thread, the command
// table and plugins, the window (or the test bridge), then the set-up routine
// inside the main loop.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/browser_switches.hpp"
#include "app/commands.hpp"
#include "app/exit_guard.hpp"
#include "app/window_events.hpp"
#include "app/window_state.hpp"
#include "app/logging.hpp"
#include "commands/dispatcher.hpp"
#include "commands/page_channels.hpp"
#include "base/log.hpp"
#include "app/setup.hpp"
#include "cast/cast_commands.hpp"
#include "cast/cast_manager.hpp"
#include "config/app_context.hpp"
#include "config/test_endpoints.hpp"
#include "downloads/download_manager.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/recordings.hpp"
#include "epg/epg_timing.hpp"
#include "gamepad/gamepad_commands.hpp"
#include "local_media/library_folders.hpp"
#include "net/player_fetch.hpp"
#include "platform/address_rules.hpp"
#include "platform/folders.hpp"
#include "platform/fs_scope.hpp"
#include "platform/gtk/single_instance.hpp"
#include "platform/huge_pages.hpp"
#include "platform/http_client.hpp"
#include "platform/process_control.hpp"
#include "platform/proxy_environment.hpp"
#include "probe/batch_probe.hpp"
#include "player/audio_capture.hpp"
#include "player/mpv_core.hpp"
#include "player/mpv_sidecar.hpp"
#include "player/player_window.hpp"
#include "player/video_output.hpp"
#include "popout/popout_state.hpp"
#include "popout/popout_windows.hpp"
#include "store/settings_store.hpp"
#include "torrent/torrent_commands.hpp"
#include "webview/app_assets.hpp"
#include "webview/gtk_window_control.hpp"
#include "webview/invoke_router.hpp"
#include "webview/main_player_window.hpp"
#include "webview/main_thread.hpp"
#include "webview/plugins/gtk_dialogs.hpp"
#include "webview/popout_window_search.hpp"
#include "webview/plugins/plugins.hpp"
#include "webview/plugins/updater_plugin.hpp"
#include "webview/plugins/scripted_dialogs.hpp"
#include "webview/test_bridge.hpp"
#include "webview/tray.hpp"
#include "webview/window_commands.hpp"
#include "webview/window_host.hpp"
#include "webview/window_registry.hpp"

namespace {

using namespace zelmo;

struct Options {
  bool test_bridge = false;
  bool startup_tray = false;
};

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--test-bridge") options.test_bridge = true;
    if (arg == "--startup-tray") options.startup_tray = true;
  }
  return options;
}

// Switches of black-box tests of the whole program, for what such a test
// cannot bring about otherwise (the README lists them).
struct TestSwitches {
  bool fail_context = false;                     // ZELMO_TEST_FAIL_CONTEXT: the context fails to build
  bool tray_ready = false;                       // ZELMO_TEST_TRAY_READY: a tray could show the window later
  std::optional<std::string> dialog_answers;     // ZELMO_TEST_DIALOG_ANSWERS: answers instead of dialogs
  std::optional<std::string> endpoints;          // ZELMO_TEST_ENDPOINTS: outside services on loopback
  bool running_recording = false;                // ZELMO_TEST_RUNNING_RECORDING: one recording runs
  std::optional<std::string> discord_app_id;     // ZELMO_TEST_DISCORD_APP_ID: rich presence in a test run
};

TestSwitches read_test_switches() {
  TestSwitches switches;
  switches.fail_context = std::getenv("ZELMO_TEST_FAIL_CONTEXT") != nullptr;
  switches.tray_ready = std::getenv("ZELMO_TEST_TRAY_READY") != nullptr;
  if (const char* file = std::getenv("ZELMO_TEST_DIALOG_ANSWERS"); file && *file) switches.dialog_answers = file;
  if (const char* file = std::getenv("ZELMO_TEST_ENDPOINTS"); file && *file) switches.endpoints = file;
  switches.running_recording = std::getenv("ZELMO_TEST_RUNNING_RECORDING") != nullptr;
  if (const char* id = std::getenv("ZELMO_TEST_DISCORD_APP_ID"); id && *id) switches.discord_app_id = id;
  return switches;
}

// Until the recorder exists nothing records; a test of the exit guard has
// one recording that runs until the DVR system is stopped.
class TestRecording final : public dvr::RecordingManager {
 public:
  std::vector<std::string> active_recordings() const override {
    if (stopped_) return {};
    return {"test-recording"};
  }
  void stop_dvr_system(dvr::DvrStopCause) override {
    stopped_ = true;
    base::log_info("[DVR] Test recording stopped.");
  }

 private:
  std::atomic<bool> stopped_{false};
};

// The window icon as a PNG file for the tray, which takes icons by file.
std::filesystem::path tray_icon_file(const std::optional<config::IconImage>& icon) {
  std::filesystem::path file = platform::app_runtime_folder() / "tray-icon.png";
  if (!icon) return file;
  (void)platform::ensure_private_folder(file.parent_path());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(icon->width), static_cast<int>(icon->height),
                                               static_cast<int>(icon->width * 4), nullptr, nullptr);
  gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return file;
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "zelmo: %s\n", message.c_str());
  std::exit(1);
}

// Must run while the process has a single thread: setenv is not safe later.
void apply_browser_switches(const std::optional<std::filesystem::path>& data_folder) {
  bool accelerated = data_folder ? app::hardware_acceleration_from_file(*data_folder / ".settings.dat") : true;
  const char* existing = std::getenv(app::kBrowserArgumentsVariable.data());
  if (auto value = app::browser_switches(existing ? std::optional<std::string_view>(existing) : std::nullopt,
                                         accelerated))
    setenv(app::kBrowserArgumentsVariable.data(), value->c_str(), 1);
}

// Builds the application context on a thread with an 8 MiB stack and waits
// for it. A failure there ends the process with status 101, before any window.
config::AppContext build_context(bool forced_failure) {
  struct Job {
    bool forced_failure = false;
    std::optional<config::AppContext> context;
  } job{forced_failure, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
  pthread_t thread;
  int error = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* job = static_cast<Job*>(data);
        try {
          if (job->forced_failure) throw std::runtime_error("failure forced by a test");
          job->context = config::generate_app_context(config::embedded_asset_table());
        } catch (const std::exception& e) {
          std::fprintf(stderr, "zelmo: the generated application context failed during creation: %s\n", e.what());
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  pthread_setname_np(thread, "generate-context");
  pthread_join(thread, nullptr);
  if (!job.context) std::exit(101);
  return std::move(*job.context);
}

// The GTK dialogs, or the scripted answers a test asked for.
std::shared_ptr<webview::plugins::DialogBackend> dialog_backend(const TestSwitches& switches) {
  if (!switches.dialog_answers) return std::make_shared<webview::plugins::GtkDialogs>();
  auto scripted = webview::plugins::ScriptedDialogs::from_file(*switches.dialog_answers);
  if (!scripted) fatal(scripted.error());
  return *scripted;
}

void run_setup_in_loop(app::SetupContext& setup_context) {
  g_idle_add(
      [](gpointer data) -> gboolean {
        if (auto done = app::setup(*static_cast<app::SetupContext*>(data)); !done)
          fatal("Failed to setup app: " + done.error());
        return G_SOURCE_REMOVE;
      },
      &setup_context);
}

void quit_on_signals(GSourceFunc quit, gpointer data) {
  g_unix_signal_add(SIGINT, quit, data);
  g_unix_signal_add(SIGTERM, quit, data);
}

// Every way out of the window's main loop: the embedded player's redraws stop
// first, while the loop still runs, so that none is asked of GTK from the
// player's threads once no loop owns the main context.
void end_window_loop(webview::WindowHost& host) {
  host.stop_video_updates();
  gtk_main_quit();
}

// A Cast session says goodbye to its receiver (STOP, CLOSE) before the
// program goes; a receiver that does not answer is not waited for longer.
constexpr std::chrono::milliseconds kCastSessionEndLimit{2000};

// Right after the main loop, before anything else is taken down: a loop ended
// by a signal (logout, system shutdown, `kill`) has asked nobody, so the
// recordings still running stop here as "Stop recording & quit" stops them,
// within about 5 seconds; the runtime's end below waits for their tasks.
// Downloads pause, keeping what they fetched; a channel scan stops after the
// probes in flight.
void stop_recordings_and_downloads(commands::AppHandle& app) {
  if (app.states().try_get<dvr::DvrState>())
    if (auto recordings = app.states().try_get<dvr::RecordingManager>();
        recordings && !recordings->active_recordings().empty()) {
      base::log_info("[Shutdown] Stopping the recordings still running");
      recordings->stop_dvr_system(dvr::DvrStopCause::shutdown);
    }
  downloads::DownloadRegistry::instance().pause_all();
  probe::ChannelProbeControl::instance().cancel();
}

// After the main loop: exit with the code the page asked for, or start again.
int finish(commands::Runtime& runtime) {
  runtime.shutdown();
  base::log_info("[Shutdown] The tasks have ended");
  auto request = platform::exit_request();
  if (!request) return 0;
  if (request->kind == platform::ExitRequest::Kind::Restart) {
    auto restarted = platform::restart_process();
    fatal("restart failed: " + restarted.error());
  }
  return request->code;
}

}  // namespace

int main(int argc, char** argv) {
  platform::set_up_heap();
  std::signal(SIGPIPE, SIG_IGN);
  platform::set_process_arguments(argc, argv);
  Options options = parse_options(argc, argv);
  TestSwitches test_switches = read_test_switches();
  // ZELMO_EPG_TIMING, with any value: each guide parse appends its figures to epg_timings.jsonl.
  epg::decide_epg_timing(std::getenv("ZELMO_EPG_TIMING"));
  // "1" or "true" in any case: the controller readers' debug lines.
  gamepad::decide_gamepad_debug(std::getenv("ZELMO_GAMEPAD_DEBUG"), std::getenv("ZELMO_HID_DEBUG"));
  // Before the context is built: its updater address is one of the services.
  if (test_switches.endpoints) {
    auto endpoints = config::read_test_endpoints(*test_switches.endpoints);
    if (!endpoints) fatal(endpoints.error());
    config::set_test_endpoints(std::move(*endpoints));
  }

  auto data_folder = platform::app_data_folder();
  apply_browser_switches(data_folder ? std::optional(*data_folder) : std::nullopt);
  const char* switches = std::getenv(app::kBrowserArgumentsVariable.data());
  bool software_rendering = switches && app::software_rendering(switches);
  if (software_rendering) {
    // Still a single thread: setenv is safe here.
    const char* gl = std::getenv(app::kGdkGlVariable.data());
    setenv(app::kGdkGlVariable.data(),
           app::gdk_gl_with_software_draw(gl ? std::optional<std::string_view>(gl) : std::nullopt).c_str(), 1);
  }

  config::AppContext context = build_context(test_switches.fail_context);
  app::start_app_logging();

  if (!data_folder) fatal("no data folder: " + data_folder.error());
  if (auto made = platform::ensure_private_folder(*data_folder); !made) fatal(made.error());
  auto cache_folder = platform::app_cache_folder().value_or(*data_folder / "cache");

  unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  // Each kind of transfer sizes its own lane.
  commands::Runtime runtime(/*task_threads=*/std::max(8u, cores * 2), /*io_threads=*/2);
  // The hub outlives the managed state: the recorder's event queue hands
  // on what it still holds as it ends.
  commands::EventHub events;
  commands::StateRegistry states;
  commands::AppHandle handle(states, events, runtime);
  // What the commands share, from the first call on.
  states.manage(store::application_stores(*data_folder));
  states.manage(std::make_shared<platform::HttpClient>());
  states.manage(std::make_shared<platform::ActiveProxy>());
  auto own_ports = std::make_shared<platform::OwnListeningPorts>();
  states.manage(own_ports);
  states.manage(std::make_shared<net::DesktopStreamUrls>());
  auto windows = std::make_shared<webview::WindowRegistry>();
  states.manage(windows);
  states.manage(std::make_shared<player::MpvCoreState>());
  states.manage(std::make_shared<player::SidecarState>());
  states.manage(std::make_shared<player::AudioCaptureState>());
  states.manage(std::make_shared<cast::CastManager>());
  torrent::manage_torrent_states(states);
  // The video library's folders join the file scope before the first call.
  states.manage(std::make_shared<local_media::LibraryFolders>(*data_folder / platform::kLibraryFoldersFileName,
                                                              platform::app_fs_scope()));

  commands::CommandTable app_commands;
  app::register_commands(app_commands);
  webview::register_window_commands(app_commands, {&context.assets, *data_folder, context.config.windows.front().min_width,
                                                   context.config.windows.front().min_height});
  commands::CommandTable plugins;
  auto dialogs = dialog_backend(test_switches);
  webview::plugins::register_shell_plugins(plugins, dialogs);
  auto updater = webview::plugins::updater_options(context.config.updater);
  // A test run reaches no release server but the one its test names.
  if (options.test_bridge && !updater.test_base) updater.manifest_url.clear();
  // ZELMO_TEST_UPDATER_PUBKEY: the key of the test's own release server, which
  // signs with a key pair made for the test; only for that server.
  if (const char* key = std::getenv("ZELMO_TEST_UPDATER_PUBKEY"); key && options.test_bridge && updater.test_base)
    updater.pubkey = key;
  webview::plugins::register_updater_plugin(plugins, std::move(updater));
  states.manage<webview::plugins::DialogBackend>(dialogs);
  auto tray_state = std::make_shared<webview::TrayState>();
  states.manage(tray_state);
  states.manage(std::make_shared<app::PendingClose>());
  if (test_switches.running_recording) states.manage<dvr::RecordingManager>(std::make_shared<TestRecording>());
  commands::Dispatcher dispatcher(app_commands, handle);
  webview::InvokeRouter router(dispatcher, plugins, handle, context.permissions);
  // The byte channels pages pass to commands (the multiview's frames).
  auto page_channels = std::make_shared<commands::PageChannels>();
  states.manage(page_channels);
  router.add_local_origin(std::string(config::kAppOrigin));

  webview::PageSource pages = [&assets = context.assets](std::string_view path) {
    return webview::serve_app_asset(assets, path);
  };
  // A test can say that a tray is ready (to check the hidden start where no
  // tray host runs).
  app::SetupContext setup_context{handle, nullptr, options.startup_tray, test_switches.tray_ready, *data_folder};
  // Only a test-bridge run takes another application id: the build's is the product's.
  if (options.test_bridge) setup_context.discord_application_id = test_switches.discord_app_id;

  if (options.test_bridge) {
    // Beside a window or another test bridge on the same data, both would
    // write one library and one settings file.
    auto data_lock = platform::DataFolderLock::acquire(*data_folder);
    if (!data_lock) fatal(data_lock.error());
    // No window to draw into: the player runs without picture and sound.
    states.manage<player::VideoOutput>(std::make_shared<player::NullVideoOutput>());
    webview::TestBridge bridge(runtime.io(), router, events, pages, context.config.content_security_policy);
    bridge.serve_channels(page_channels);
    bridge.set_trace(std::getenv("ZELMO_TRACE_BRIDGE") != nullptr);
    if (auto started = bridge.start(); !started) fatal(started.error());
    own_ports->add(bridge.port());
    router.add_local_origin(bridge.origin());
    std::printf("TEST_BRIDGE %s\n", bridge.address().c_str());
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    quit_on_signals(
        +[](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop);
    app::ExitGuard exit_guard(handle, nullptr, [loop] { g_main_loop_quit(loop); });
    platform::set_main_loop_quit([&exit_guard] { exit_guard.request_exit(); });
    run_setup_in_loop(setup_context);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    stop_recordings_and_downloads(handle);
    gamepad::join_gamepad_listeners(handle);
    cast::end_cast_sessions(handle, kCastSessionEndLimit);
    torrent::stop_torrent_helpers(states);
    popout::end_popout_at_exit(handle);
    states.try_get<player::SidecarState>()->reset();
    player::core_destroy(handle);
    return finish(runtime);
  }

  webview::mark_main_thread();
  if (!gtk_init_check(&argc, &argv)) fatal("cannot open the display");
  std::unique_ptr<webview::WindowHost> host;
  auto instance =
      platform::SingleInstance::acquire(platform::app_runtime_folder() / "instance.sock", *data_folder, [&host] {
        if (!host) return;
        host->show();
        host->unminimize();
        host->focus();
      });
  if (!instance) fatal(instance.error());
  if (instance->first == platform::SingleInstance::Role::Notified) return 0;

  webview::WindowOptions window;
  window.window = context.config.windows.front();
  window.icon = context.default_window_icon;
  window.content_security_policy = context.config.content_security_policy;
  window.software_rendering = software_rendering;
  window.data_folder = *data_folder;
  window.cache_folder = cache_folder;
  window.trace_bridge = std::getenv("ZELMO_TRACE_BRIDGE") != nullptr;
  window.channels = page_channels;
  host = std::make_unique<webview::WindowHost>(window, router, events, pages, runtime.tasks(), windows);
  host->open();
  states.manage(host->video_output());
  states.manage(host->external_video_window());
  states.manage(host->jellyfin_embed());
  states.manage<popout::PopoutWindows>(std::make_shared<webview::X11PopoutWindows>(gdk_display_get_default()));
  states.manage<player::PlayerWindow>(std::make_shared<webview::MainPlayerWindow>(windows));
  webview::GtkWindowControl window_control(windows, window.window.label);
  app::ExitGuard exit_guard(handle, &window_control, [&host] { end_window_loop(*host); });
  app::MainWindowEvents window_events(handle, exit_guard);
  window_control.route_events(window_events);
  // The tray lives until the process ends; without one the run goes on.
  std::unique_ptr<webview::Tray> tray;
  auto built = webview::setup_tray({[&] { app::show_main_window_from_tray(handle, window_control); },
                                    [&] {
                                      app::track_window_state(handle, window_control);
                                      exit_guard.request_exit();
                                    }},
                                   tray_icon_file(context.default_window_icon));
  if (built)
    tray = std::move(*built);
  else
    base::log_error("[Tray] Failed to set up system tray: " + built.error());
  setup_context.tray_ready = test_switches.tray_ready || (tray && webview::tray_host_available());
  tray_state->shown = setup_context.tray_ready;
  setup_context.main_window = host.get();
  setup_context.window_control = &window_control;
  quit_on_signals(
      +[](gpointer host) -> gboolean {
        end_window_loop(*static_cast<webview::WindowHost*>(host));
        return G_SOURCE_REMOVE;
      },
      host.get());
  platform::set_main_loop_quit([&exit_guard] { exit_guard.request_exit(); });
  run_setup_in_loop(setup_context);
  gtk_main();
  webview::mark_main_loop_ended();
  // The steps of the end are logged: a program that goes on after its window
  // has closed shows in the log which of them it is still in.
  base::log_info("[Shutdown] The main loop has ended; stopping the background work");
  stop_recordings_and_downloads(handle);
  gamepad::join_gamepad_listeners(handle);
  cast::end_cast_sessions(handle, kCastSessionEndLimit);
  torrent::stop_torrent_helpers(states);
  popout::end_popout_at_exit(handle);
  // The render context goes with the window's GL context, before the core.
  states.try_get<player::SidecarState>()->reset();
  player::core_destroy(handle);
  base::log_info("[Shutdown] The player has ended; closing the web view");
  host.reset();
  base::log_info("[Shutdown] Waiting for the tasks still running");
  return finish(runtime);
}
