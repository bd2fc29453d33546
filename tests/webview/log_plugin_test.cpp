// The page's log records: levels, the debug switch, redaction.

#include <gtest/gtest.h>

#include <fstream>

#include "base/log.hpp"
#include "store/settings_store.hpp"
#include "support/temp_folder.hpp"
#include "webview/plugin_harness.hpp"
#include "webview/plugins/log_plugin.hpp"

namespace zelmo {
namespace {

using testing::read_text;

TEST(LogPlugin, PageRecordsJoinTheTargetsAndDebugLinesNeedDebugLogging) {
  testing::TempFolder temp;
  auto data = temp.path() / "data";
  auto stores = std::make_shared<store::StoreRegistry>(
      data, [data] { return platform::open_secret_protection(data / ".settings.key", platform::KeyPlace::FileOnly); });
  plugin_testing::PluginHarness page;
  page.states().manage(stores);
  webview::plugins::register_log_plugin(page.plugins());
  std::filesystem::create_directories(temp.path() / "logs");
  base::start_logging(temp.path() / "logs", {"zelmo.log"});
  page.ok("plugin:log|log", {{"level", 2}, {"message", "debug while off"}});
  page.ok("plugin:log|log", {{"level", 1}, {"message", "trace while off"}});
  page.ok("plugin:log|log", {{"level", 3}, {"message", "info line"}, {"location", "App.tsx:10"}});
  page.ok("plugin:log|log", {{"level", 4}, {"message", "warn line token=abc"}});
  page.ok("plugin:log|log", {{"level", 5}, {"message", "error line"}});
  stores->load(store::kSettingsStoreName)->second->set("settings", {{"debugLoggingEnabled", true}});
  page.ok("plugin:log|log", {{"level", 2}, {"message", "debug while on"}});
  base::stop_logging();

  std::string content = read_text(temp.path() / "logs" / "zelmo.log");
  EXPECT_EQ(content.find("while off"), std::string::npos);
  for (const char* line : {"][renderer][INFO] info line\n", "][renderer][WARN] warn line token=***\n",
                           "][renderer][ERROR] error line\n", "][renderer][INFO] debug while on\n"})
    EXPECT_NE(content.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace zelmo
