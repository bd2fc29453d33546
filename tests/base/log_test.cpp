// Log records: the line format, the 40000-byte restart of the log files and
// redaction on the way to the files (the redaction itself: redaction_test.cpp).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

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

}  // namespace
}  // namespace zelmo::base
