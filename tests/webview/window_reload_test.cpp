// The real window (WebKitGTK) reloading its page while that page has a guide
// replace open across calls: the replace holds the library's write lock, and
// the next page of the same web view must not find it still held. Needs a
// display (the suite runs under Xvfb).

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "config/permissions.hpp"
#include "dvr/dvr_state.hpp"
#include "store/bulk_commands.hpp"
#include "store/library_database.hpp"
#include "store/library_schema.hpp"
#include "store/sqlite.hpp"
#include "support/command_harness.hpp"
#include "support/temp_folder.hpp"
#include "webview/invoke_router.hpp"
#include "webview/plugins/plugins.hpp"
#include "webview/window_host.hpp"
#include "webview/window_registry.hpp"

namespace zelmo::webview::window_reload_test {
namespace {

using namespace std::chrono_literals;

// The first page opens a replace, says so, and reloads when the desktop asks;
// the second page says it is there. sessionStorage tells the two loads apart.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Vantrel</title></head><body><script>
const { invoke, transformCallback } = window.__SHELL_INTERNALS__;
if (sessionStorage.getItem('begun') === null) {
  invoke('bulk_replace_programs_begin', { sourceId: 'a', rows: 10 }).then(
    async () => {
      sessionStorage.setItem('begun', '1');
      await invoke('plugin:event|listen', {
        event: 'test://reload', target: { kind: 'Any' }, handler: transformCallback(() => location.reload()),
      });
      return invoke('test_page_says', { what: 'begun' });
    },
    (error) => invoke('test_page_says', { what: 'failed: ' + String(error) }));
} else {
  invoke('test_page_says', { what: 'reloaded' });
}
</script></body></html>
)";

struct PageWords {
  std::atomic<bool> begun = false;
  std::atomic<bool> reloaded = false;
  std::mutex mutex;
  std::string failure;
};

class WindowReload : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    auto started = dvr::start_dvr_database(harness_.app, folder_.path());
    ASSERT_TRUE(started.has_value()) << started.error();
    zelmo::testing::create_library_tables(**database().get_connection());
    store::register_store_commands(harness_.table);
    harness_.table.add(
        "test_page_says", commands::CommandKind::Sync,
        [this](std::string what) {
          if (what == "begun") words_.begun = true;
          if (what == "reloaded") words_.reloaded = true;
          if (what.starts_with("failed")) {
            std::lock_guard lock(words_.mutex);
            words_.failure = what;
          }
        },
        commands::Arg<std::string>{"what"});
    plugins::register_event_plugin(plugins_);
    router_.add_local_origin(std::string(config::kAppOrigin));
    harness_.states.manage(windows_);
    WindowOptions options;
    options.window.label = "main";
    options.window.title = "Vantrel";
    options.window.width = 640;
    options.window.height = 400;
    options.data_folder = folder_.path() / "data";
    options.cache_folder = folder_.path() / "cache";
    options.software_rendering = true;
    PageSource page = [](std::string_view path) -> std::expected<AppAsset, std::string> {
      if (path != "/" && path != "/index.html") return std::unexpected("asset not found: " + std::string(path));
      std::string_view html = kPage;
      return AppAsset{{html.begin(), html.end()}, "text/html", "index.html"};
    };
    host_ = std::make_unique<WindowHost>(options, router_, harness_.events, page, harness_.runtime.tasks(), windows_);
    host_->open();
    host_->show();
  }

  const store::DvrDatabase& database() { return harness_.states.try_get<store::LibraryDatabase>()->database; }

  // Whether a writer of its own gets the write lock now.
  bool desktop_can_write() {
    auto connection = store::sqlite::Connection::open(folder_.path() / "zelmo.db");
    if (!connection || !connection->set_busy_timeout(20)) return false;
    if (!connection->exec("BEGIN IMMEDIATE")) return false;
    return static_cast<bool>(connection->exec("ROLLBACK"));
  }

  // Runs the main loop until `done` answers true or the time is up.
  template <class Done>
  static bool run_until(Done done, std::chrono::milliseconds limit) {
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
      if (done()) return true;
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    return done();
  }

  zelmo::testing::TempFolder folder_;
  zelmo::testing::CommandHarness harness_;
  commands::CommandTable plugins_;
  config::CommandPermissionTable permissions_ = config::build_command_permission_table();
  InvokeRouter router_{harness_.dispatcher, plugins_, harness_.app, permissions_};
  std::shared_ptr<WindowRegistry> windows_ = std::make_shared<WindowRegistry>();
  PageWords words_;
  std::unique_ptr<WindowHost> host_;
};

TEST_F(WindowReload, AReloadMidReplaceFreesTheWriteLockWithinASecond) {
  // The first page's replace is open: nobody else may write.
  ASSERT_TRUE(run_until([&] { return words_.begun.load(); }, 60s)) << [&] {
    std::lock_guard lock(words_.mutex);
    return words_.failure;
  }();
  ASSERT_FALSE(desktop_can_write());
  harness_.events.emit("test://reload", nullptr);
  ASSERT_TRUE(run_until([&] { return words_.reloaded.load(); }, 60s));
  const auto reloaded = std::chrono::steady_clock::now();
  EXPECT_TRUE(run_until([&] { return desktop_can_write(); }, 1s))
      << "the write lock was still held "
      << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - reloaded).count()
      << " ms after the reload";
}

}  // namespace
}  // namespace zelmo::webview::window_reload_test
