// The page's log records: levels, the debug switch, redaction, one line per record.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "store/settings_store.hpp"
#include "support/temp_folder.hpp"
#include "webview/plugin_harness.hpp"
#include "webview/plugins/log_plugin.hpp"

namespace zelmo {
namespace {

using testing::read_text;

// Drives the plugin through to a real log file: records are sent with the switch unset, then with
// it set, and the file is read back once logging has stopped. Levels 1 to 5 stand for trace,
// debug, info, warn and error.
TEST(LogPlugin, PageRecordsJoinTheTargetsAndDebugLinesNeedDebugLogging) {
  testing::TempFolder temp;
  auto data = temp.path() / "data";
  auto stores = std::make_shared<store::StoreRegistry>(
      data, [data] { return platform::open_secret_protection(data / ".settings.key", platform::KeyPlace::FileOnly); });
  plugin_testing::PluginHarness page;
  // The plugin finds the debug switch through this registry, so the test's later write to the same
  // stores object is what it sees.
  page.states().manage(stores);
  webview::plugins::register_log_plugin(page.plugins());
  std::filesystem::create_directories(temp.path() / "logs");
  base::start_logging(temp.path() / "logs", {"zelmo.log"});
  // Nothing has written debugLoggingEnabled yet; a missing setting counts as off.
  page.ok("plugin:log|log", {{"level", 2}, {"message", "debug while off"}});
  page.ok("plugin:log|log", {{"level", 1}, {"message", "trace while off"}});
  page.ok("plugin:log|log", {{"level", 3}, {"message", "info line"}, {"location", "App.tsx:10"}});
  page.ok("plugin:log|log", {{"level", 4}, {"message", "warn line token=abc"}});
  page.ok("plugin:log|log", {{"level", 5}, {"message", "error line"}});
  // Set while logging runs and without registering the plugin again: the very next debug record
  // must already get through.
  stores->load(store::kSettingsStoreName)->second->set("settings", {{"debugLoggingEnabled", true}});
  page.ok("plugin:log|log", {{"level", 2}, {"message", "debug while on"}});
  // Logging ends before the file is read, so the checks don't depend on what is still waiting to
  // be written.
  base::stop_logging();

  std::string content = read_text(temp.path() / "logs" / "zelmo.log");
  // Both dropped messages end in "while off", so one search covers the debug and the trace record.
  EXPECT_EQ(content.find("while off"), std::string::npos);
  // Each fragment starts at the bracket that closes the field before it, leaving the changing
  // start of the line out of the comparison, and its newline pins the end of the record. The debug
  // record is expected under INFO.
  for (const char* line : {"][renderer][INFO] info line\n", "][renderer][WARN] warn line token=***\n",
                           "][renderer][ERROR] error line\n", "][renderer][INFO] debug while on\n"})
    EXPECT_NE(content.find(line), std::string::npos) << line;
}

TEST(LogPlugin, ControlCharactersOfThePageAreEscapedOnItsOneLine) {
  using namespace std::string_literals;
  plugin_testing::PluginHarness page;
  webview::plugins::register_log_plugin(page.plugins());
  std::vector<std::string> records;
  // The sink holds a reference to the local records, so the previous one is put back before the
  // first ASSERT can leave the test.
  auto previous = base::set_log_sink([&records](base::LogLevel, std::string_view text) { records.emplace_back(text); });
  struct Case {
    std::string message;
    std::string written;
  } cases[] = {
      {"ok\n[2026-03-01][18:04:59][zelmo][ERROR] [DVR DB] forged", "ok\\n[2026-03-01][18:04:59][zelmo][ERROR] [DVR DB] forged"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {"nul\0 bell\a esc\x1b[31m del\x7f"s, "nul\\x00 bell\\x07 esc\\x1b[31m del\\x7f"},
      {"next line \xc2\x85 csi \xc2\x9b" " end", "next line \\u{85} csi \\u{9b} end"},
      {"caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x93\xba \xc2\xa0 \\n as typed", "caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x93\xba \xc2\xa0 \\n as typed"},
  };
  for (const auto& c : cases) page.ok("plugin:log|log", {{"level", 3}, {"message", c.message}});
  base::set_log_sink(previous);

  // The loop below indexes cases by record number, so the counts must match first; this also shows
  // that a message with line breaks still gives one record.
  ASSERT_EQ(records.size(), std::size(cases));
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i], cases[i].written) << i;
}

// A page record past the bound keeps its start, never half a character, and
// says how much was cut; the passes after the cut (escaping, redaction) see
// the kept part alone, so a record of many megabytes costs what one of the
// bound does.
TEST(LogPlugin, ALongRecordIsCutWithAMark) {
  using webview::plugins::kMaxPageLogLineBytes;
  plugin_testing::PluginHarness page;
  webview::plugins::register_log_plugin(page.plugins());
  std::vector<std::string> records;
  auto previous = base::set_log_sink([&records](base::LogLevel, std::string_view text) { records.emplace_back(text); });
  // Three bytes long. Placed one byte before the bound it doesn't fit, so it is dropped whole and
  // counted with "tail": 3 + 4 = 7 bytes cut.
  const std::string euro = "\xe2\x82\xac";
  struct Case {
    const char* name;
    std::string message;
    std::string written;
  } cases[] = {
      {"exactly the bound", std::string(kMaxPageLogLineBytes, 'a'), std::string(kMaxPageLogLineBytes, 'a')},
      {"one byte more", std::string(kMaxPageLogLineBytes + 1, 'a'),
       std::string(kMaxPageLogLineBytes, 'a') + " [... 1 more bytes cut]"},
      {"a character across the bound", std::string(kMaxPageLogLineBytes - 1, 'a') + euro + "tail",
       std::string(kMaxPageLogLineBytes - 1, 'a') + " [... 7 more bytes cut]"},
      {"many megabytes with secrets", "token=abc " + std::string(32u << 20, 'x') + " password=p",
       "token=*** " + std::string(kMaxPageLogLineBytes - 10, 'x') + " [... " +
           std::to_string((32u << 20) - (kMaxPageLogLineBytes - 10) + 11) + " more bytes cut]"},
  };
  // In the last case "token=abc " takes 10 bytes of the bound, and " password=p" adds 11 to the
  // cut count. The mask is as long as the secret it replaces, so the kept part still fills the
  // bound exactly.
  for (const auto& c : cases) page.ok("plugin:log|log", {{"level", 3}, {"message", c.message}});
  base::set_log_sink(previous);

  ASSERT_EQ(records.size(), std::size(cases));
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(records[i].size(), cases[i].written.size());
    // Compared as a bool so that a mismatch prints only the two ends of a record, not all of it.
    EXPECT_TRUE(records[i] == cases[i].written) << records[i].substr(0, 40) << "..." << records[i].substr(records[i].size() - 40);
  }
  EXPECT_EQ(webview::plugins::cut_page_log_line(std::string(100, 'b')), std::string(100, 'b'));
}

}  // namespace
}  // namespace zelmo
