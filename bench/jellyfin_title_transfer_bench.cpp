// A play hand-off of the embedded Jellyfin client in the real window: the
// embed (WebKitGTK) with the built hook, on the fake Jellyfin server of
// tests/fixtures/fake_jellyfin (127.0.0.1), an episode of a series of 150
// episodes with long overviews, so that the play payload is about 150 KB.
// Each round clicks Play in the embed and measures until the desktop emits
// jellyfin:play: the hook's metadata requests, the payload's title pieces
// (each one a title change and a script run) and the decoding. Counters: the
// time (ms), the payload's size (KB) and its number of pieces.
// Needs a display: `scripts/bench` runs it under Xvfb when none is set; run
// from the checkout's root (as `make bench` does) for the fixture's path.

#include <benchmark/benchmark.h>

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "config/permissions.hpp"
#include "jellyfin/jellyfin_commands.hpp"
#include "jellyfin/jellyfin_embed_state.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/main_loop.hpp"
#include "support/page_window.hpp"
#include "support/python_fixture_server.hpp"
#include "support/temp_folder.hpp"
#include "webview/invoke_router.hpp"
#include "webview/jellyfin_embed_view.hpp"

namespace {

using namespace zelmo;
using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr const char* kServer = "tests/fixtures/fake_jellyfin/server.py";
constexpr const char* kRunServer =
    "import runpy, sys; sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')";

struct TransferWindow {
  testing::TempFolder home;
  testing::PythonFixtureServer server{kRunServer, {kServer}};
  testing::CommandHarness harness;
  commands::CommandTable plugins;
  config::CommandPermissionTable permissions = config::build_command_permission_table();
  webview::InvokeRouter router{harness.dispatcher, plugins, harness.app, permissions};
  std::unique_ptr<testing::PageWindow> page;
  std::shared_ptr<jellyfin::JellyfinEmbedState> state = std::make_shared<jellyfin::JellyfinEmbedState>();
  std::shared_ptr<webview::JellyfinEmbedView> embed;
  std::atomic<int> plays = 0;
  std::atomic<std::size_t> payload_bytes = 0;

  bool has(const std::string& start) const {
    for (const std::string& line : server.lines())
      if (line.starts_with(start)) return true;
    return false;
  }

  // Opens the embed on the fake client, signs in and shows the episode.
  bool start() {
    if (!server.started()) return false;
    std::ofstream(home.path() / ".settings.dat") << Json{{"settings", {{"allowLanSources", true}}}}.dump();
    harness.states.manage(std::make_shared<store::StoreRegistry>(home.path(), [key = home.path() / ".key"] {
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    }));
    page = std::make_unique<testing::PageWindow>("<html><body style='margin:0'></body></html>");
    gtk_window_resize(GTK_WINDOW(page->window), 1100, 800);
    if (!page->loaded()) return false;
    harness.states.manage(state);
    jellyfin::register_jellyfin_commands(harness.table);
    embed = std::make_shared<webview::JellyfinEmbedView>(webview::JellyfinEmbedSetup{
        page->area.overlay(), GTK_WIDGET(page->view), &router, home.path() / "data", home.path() / "cache", false});
    harness.states.manage<jellyfin::EmbedHost>(embed);
    harness.events.listen_desktop("jellyfin:play", [this](const Json& payload) {
      payload_bytes = payload.dump().size();
      ++plays;
    });
    auto opened = testing::call(harness, "jellyfin_embed_open",
                                {{"url", server.url("/web/hook.html")}, {"x", 0}, {"y", 0}, {"width", 900},
                                 {"height", 700}, {"debugLogging", false}});
    if (!opened) return false;
    const bool hooked = testing::pump_until(
        [&] {
          embed->evaluate("window.__zelmoJfHooked && fetch('/record?kind=hooked&text=')");
          return testing::pump_until([&] { return has("record hooked "); }, 300ms);
        },
        30s);
    if (!hooked) return false;
    embed->evaluate(
        "login('viewer', 'pw-viewer').then(() => { showDetails('be000001'); fetch('/record?kind=shown&text=') })");
    return testing::pump_until([&] { return has("record shown "); }, 30s);
  }
};

void BM_WindowJellyfinTitleTransfer(benchmark::State& bench) {
  if (!gtk_init_check(nullptr, nullptr)) {
    bench.SkipWithError("no display (scripts/bench runs this case under Xvfb)");
    return;
  }
  if (!std::filesystem::exists(kServer)) {
    bench.SkipWithError("run from the checkout's root: the fake Jellyfin server is missing");
    return;
  }
  // This thread owns the main loop, so that the embed's work that commands
  // queue from the task pool waits for it (the engine is bound to this thread).
  static const bool owner = g_main_context_acquire(nullptr);
  if (!owner) {
    bench.SkipWithError("the main loop belongs to another thread");
    return;
  }
  static TransferWindow window;
  static const bool ready = window.start();
  if (!ready) {
    bench.SkipWithError("the embedded client did not get ready");
    return;
  }
  double total_ms = 0;
  for (auto _ : bench) {
    const int before = window.plays;
    const auto started = std::chrono::steady_clock::now();
    // Each round is a new hand-off: the re-enable gives playback back to the client first.
    window.embed->evaluate("window.__zelmoJfReenable(); document.querySelector('.btnPlay').click()");
    if (!testing::pump_until([&] { return window.plays > before; }, 30s)) {
      bench.SkipWithError("no jellyfin:play");
      break;
    }
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  }
  std::size_t pieces = 0;
  {
    std::lock_guard lock(window.state->title_chunks_lock);
    pieces = window.state->title_chunks.size();
  }
  bench.counters["transfer_ms"] = total_ms / static_cast<double>(std::max<benchmark::IterationCount>(bench.iterations(), 1));
  bench.counters["payload_KB"] = static_cast<double>(window.payload_bytes) / 1000.0;
  bench.counters["pieces"] = static_cast<double>(pieces);
}

BENCHMARK(BM_WindowJellyfinTitleTransfer)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
