// Log records: the line format, the 40000-byte restart of the log files and
// redaction on the way to the files (the redaction itself: redaction_test.cpp).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "base/log.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::base {
namespace {

using testing::read_text;

std::tm at(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(LogLine, Format) {
  struct Case {
    std::tm time;
    const char* target;
    LogLevel level;
    const char* text;
    const char* expected;
  } cases[] = {
      {at(2026, 3, 1, 18, 4, 59), "zelmo", LogLevel::error, "[Tray] Failed to set up system tray: no tray",
       "[2026-03-01][18:04:59][zelmo][ERROR] [Tray] Failed to set up system tray: no tray\n"},
      {at(2026, 12, 31, 0, 0, 0), "renderer", LogLevel::warn, "w", "[2026-12-31][00:00:00][renderer][WARN] w\n"},
      {at(987, 1, 9, 9, 9, 9), "zelmo", LogLevel::info, "", "[0987-01-09][09:09:09][zelmo][INFO] \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_log_line(c.time, c.target, c.level, c.text), c.expected);
}

TEST(LogFileCap, DeletesAndRestartsRatherThanPassFortyThousandBytes) {
  struct Case {
    const char* name;
    std::size_t existing;  // bytes in the file before it is opened
    std::size_t record;
    bool old_content_kept;
    std::size_t size_after;
  } cases[] = {
      {"full file at start is deleted first", 40000, 50, false, 50},
      {"larger file at start too", 45000, 50, false, 50},
      {"fits exactly", 39950, 50, true, 40000},
      {"one byte over restarts", 39951, 50, false, 50},
      {"empty file takes an over-long record whole", 0, 41000, false, 41000},
  };
  for (const auto& c : cases) {
    testing::TempFolder temp;
    auto path = temp.path() / "zelmo.log";
    if (c.existing) std::ofstream(path) << std::string(c.existing, 'o');
    {
      LogFile file(path);
      ASSERT_TRUE(file.is_open()) << c.name;
      file.write(std::string(c.record - 1, 'n') + "\n");
    }
    std::string content = read_text(path);
    EXPECT_EQ(content.size(), c.size_after) << c.name;
    EXPECT_EQ(content.starts_with('o'), c.old_content_kept) << c.name;
    EXPECT_TRUE(content.ends_with("n\n")) << c.name;
  }
}

TEST(LogFileCap, ManyRecordsNeverPassTheCap) {
  testing::TempFolder temp;
  auto path = temp.path() / "zelmo.log";
  LogFile file(path);
  std::string line = std::string(99, 'x') + "\n";
  for (int i = 0; i < 1000; ++i) {
    file.write(line);
    ASSERT_LE(std::filesystem::file_size(path), kMaxLogFileBytes);
  }
  // 100000 bytes written in 100-byte lines: 400 fit, so two restarts leave 200.
  EXPECT_EQ(std::filesystem::file_size(path), 20000u);
}

TEST(Logging, RecordsReachBothFilesRedactedAndDebugIsDropped) {
  testing::TempFolder temp;
  auto logs = temp.path() / "logs";
  std::filesystem::create_directories(logs);
  start_logging(logs, {"Vantrel.log", "zelmo.log"});
  log_record(LogLevel::debug, "zelmo", "debug line must not appear");
  log_warn("[EPG] fetching http://alice:s3cret@example.test/xmltv.php?username=alice&password=s3cret");
  log_record(LogLevel::info, "renderer", "page line");
  base::log_error("[DVR DB] failed");
  stop_logging();

  for (const char* name : {"Vantrel.log", "zelmo.log"}) {
    std::string content = read_text(logs / name);
    EXPECT_EQ(content.find("debug line"), std::string::npos) << name;
    EXPECT_EQ(content.find("s3cret"), std::string::npos) << name;
    EXPECT_NE(
        content.find("][zelmo][WARN] [EPG] fetching http://***@example.test/xmltv.php?username=***&password=***\n"),
        std::string::npos)
        << name;
    EXPECT_NE(content.find("][renderer][INFO] page line\n"), std::string::npos) << name;
    EXPECT_NE(content.find("][ERROR] [DVR DB] failed\n"), std::string::npos) << name;
  }
}

TEST(LogTarget, IsTheModuleOfTheSourceFile) {
  struct Case {
    const char* file;
    const char* target;
  } cases[] = {
      {"/work/tree/src/store/dvr_database.cpp", "zelmo::store::dvr_database"},
      {"src/platform/proxy_environment.cpp", "zelmo::platform::proxy_environment"},
      {"/home/u/src/zelmo/src/webview/plugins/log_plugin.cpp", "zelmo::webview::plugins::log_plugin"},
      {"/b/src/store/upsert_sql.hpp", "zelmo::store::upsert_sql"},
      {"/work/tree/tests/base/log_test.cpp", "zelmo"},
      {"", "zelmo"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_target_of(c.file), c.target) << c.file;
}

TEST(EventFilter, PerTargetLevelCoversTheModuleAndItsSubmodules) {
  EventFilter filter{.level = LogLevel::info,
                     .targets = {{"zelmo::store::sqlite", LogLevel::warn}, {"zelmo::store::sqlite::trace", LogLevel::debug}}};
  struct Case {
    const char* target;
    LogLevel level;
    bool passes;
  } cases[] = {
      {"zelmo::store::dvr_database", LogLevel::info, true},
      {"zelmo::store::dvr_database", LogLevel::debug, false},
      {"zelmo::store::sqlite", LogLevel::info, false},
      {"zelmo::store::sqlite", LogLevel::warn, true},
      {"zelmo::store::sqlite::pool", LogLevel::info, false},
      {"zelmo::store::sqlite_extra", LogLevel::info, true},
      {"zelmo::store::sqlite::trace", LogLevel::debug, true},  // the longest name decides
      {"zelmo", LogLevel::error, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(filter.enabled(c.target, c.level), c.passes) << c.target << " " << static_cast<int>(c.level);
}

TEST(EventLine, Format) {
  using namespace std::chrono;
  auto when = system_clock::time_point(seconds(1772388299) + microseconds(123456));  // 2026-03-01 18:04:59 UTC
  EXPECT_EQ(format_event_line(when, "zelmo::store::dvr_database", LogLevel::info, "Initializing DVR database at: /d"),
            "2026-03-01T18:04:59.123456Z  INFO zelmo::store::dvr_database: Initializing DVR database at: /d\n");
  EXPECT_EQ(format_event_line(system_clock::time_point(seconds(0)), "zelmo", LogLevel::error, "e"),
            "1970-01-01T00:00:00.000000Z ERROR zelmo: e\n");
  EXPECT_EQ(format_event_line(when, "t", LogLevel::warn, "w"), "2026-03-01T18:04:59.123456Z  WARN t: w\n");
}

// The subscriber is process-wide and installed once: another test of this
// program may already have installed one (the set-up does), and the one
// installed here writes to a pipe closed at the end. So the events are
// written and read in a fresh run of this program (the death-test child is
// started anew, not forked), which tells what it found on its standard error
// and exits with 0 only when every check held.
[[noreturn]] void write_and_read_events_in_a_fresh_process() {
  std::string failures;
  auto check = [&](bool held, std::string_view what) {
    if (!held) failures.append(what).append("\n");
  };
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) std::_Exit(2);
  check(!event_subscriber_installed(), "a subscriber before the first install");
  event_info("dropped: no subscriber yet");
  check(install_event_subscriber({.level = LogLevel::info}, pipe_ends[1]), "the first install was refused");
  check(!install_event_subscriber({.level = LogLevel::debug}, STDOUT_FILENO), "a second install was taken");
  check(event_subscriber_installed(), "no subscriber after the install");

  event_debug("below the filter");
  event_info("fetching http://alice:s3cret@example.test/list");
  log_info("a plain record is no event");
  event_warn("last");
  ::close(pipe_ends[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, got);
  ::close(pipe_ends[0]);

  check(out.find("dropped") == std::string::npos, "an event before the install was written");
  check(out.find("below the filter") == std::string::npos, "an event below the filter was written");
  check(out.find("plain record") == std::string::npos, "a plain record was written as an event");
  check(out.find("s3cret") == std::string::npos, "a password was written");
  check(out.find("Z  INFO zelmo: fetching http://***@example.test/list\n") != std::string::npos,
        "no redacted info event");
  check(out.ends_with("Z  WARN zelmo: last\n"), "the warning is not the last line");
  if (!failures.empty()) {
    std::fputs((failures + "--- written ---\n" + out).c_str(), stderr);
    std::_Exit(1);
  }
  std::_Exit(0);
}

TEST(EventSubscriber, WritesFilteredRedactedEventsOnceInstalled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(write_and_read_events_in_a_fresh_process(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zelmo::base
