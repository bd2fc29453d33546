// Log records: the line format, the 40000-byte restart of the log files,
// redaction of secrets, and log retention.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/log.hpp"
#include "app/redaction.hpp"
#include "store/db_log.hpp"
#include "store/settings_store.hpp"
#include "store/temp_folder.hpp"
#include "webview/plugin_harness.hpp"
#include "webview/plugins/log_plugin.hpp"

namespace zelmo::app {
namespace {

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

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
      {at(2026, 3, 1, 18, 4, 59), "zelmo", LogLevel::Error, "[Tray] Failed to set up system tray: no tray",
       "[2026-03-01][18:04:59][zelmo][ERROR] [Tray] Failed to set up system tray: no tray\n"},
      {at(2026, 12, 31, 0, 0, 0), "renderer", LogLevel::Warn, "w", "[2026-12-31][00:00:00][renderer][WARN] w\n"},
      {at(987, 1, 9, 9, 9, 9), "zelmo", LogLevel::Info, "", "[0987-01-09][09:09:09][zelmo][INFO] \n"},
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
  start_logging(logs);
  log_record(LogLevel::Debug, "zelmo", "debug line must not appear");
  log_warn("[EPG] fetching http://alice:s3cret@example.test/xmltv.php?username=alice&password=s3cret");
  log_record(LogLevel::Info, "renderer", "page line");
  store::db_log(store::LogLevel::error, "[DVR DB] failed");
  stop_logging();

  for (const char* name : {"Vantrel.log", "zelmo.log"}) {
    std::string content = read_text(logs / name);
    EXPECT_EQ(content.find("debug line"), std::string::npos) << name;
    EXPECT_EQ(content.find("s3cret"), std::string::npos) << name;
    EXPECT_NE(
        content.find("][zelmo][WARN] [EPG] fetching http://***@example.test/xmltv.php?username=alice&password=***\n"),
        std::string::npos)
        << name;
    EXPECT_NE(content.find("][renderer][INFO] page line\n"), std::string::npos) << name;
    EXPECT_NE(content.find("][ERROR] [DVR DB] failed\n"), std::string::npos) << name;
  }
}

TEST(LogPlugin, PageRecordsJoinTheTargetsAndDebugLinesNeedDebugLogging) {
  testing::TempFolder temp;
  auto data = temp.path() / "data";
  store::StoreRegistry stores(
      data, [data] { return platform::open_secret_protection(data / ".settings.key", platform::KeyPlace::FileOnly); });
  plugin_testing::PluginHarness page;
  webview::plugins::register_log_plugin(page.plugins(), [&] { return &stores; });
  start_logging(temp.path() / "logs");
  page.ok("plugin:log|log", {{"level", 2}, {"message", "debug while off"}});
  page.ok("plugin:log|log", {{"level", 1}, {"message", "trace while off"}});
  page.ok("plugin:log|log", {{"level", 3}, {"message", "info line"}, {"location", "App.tsx:10"}});
  page.ok("plugin:log|log", {{"level", 4}, {"message", "warn line token=abc"}});
  page.ok("plugin:log|log", {{"level", 5}, {"message", "error line"}});
  stores.load(store::kSettingsStoreName)->second->set("settings", {{"debugLoggingEnabled", true}});
  page.ok("plugin:log|log", {{"level", 2}, {"message", "debug while on"}});
  stop_logging();

  std::string content = read_text(temp.path() / "logs" / "zelmo.log");
  EXPECT_EQ(content.find("while off"), std::string::npos);
  for (const char* line : {"][renderer][INFO] info line\n", "][renderer][WARN] warn line token=***\n",
                           "][renderer][ERROR] error line\n", "][renderer][INFO] debug while on\n"})
    EXPECT_NE(content.find(line), std::string::npos) << line;
}

TEST(Redaction, TakesSecretsOutOfText) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"socks5h://bob:p%40ss@10.0.0.1:1080", "socks5h://***@10.0.0.1:1080"},
      {"GET https://user@host.test/a", "GET https://***@host.test/a"},
      {"mail me at a@b.test, see https://host.test/x@y", "mail me at a@b.test, see https://host.test/x@y"},
      {"player_api.php?username=u&password=abc123&action=x", "player_api.php?username=u&password=***&action=x"},
      {"?access_token=AAA&Token=BBB&api_key=CCC", "?access_token=***&Token=***&api_key=***"},
      {"PASSWORD=Secret value", "PASSWORD=*** value"},
      {"empty password= stays", "empty password= stays"},
      {"http://h.test:8080/live/joe/pw99/1234.ts", "http://h.test:8080/live/***/***/1234.ts"},
      {"http://h.test/movie/joe/pw99/77.mkv and /series/a/b/1.mp4",
       "http://h.test/movie/***/***/77.mkv and /series/***/***/1.mp4"},
      {"the /live/ folder and /live/only-one", "the /live/ folder and /live/only-one"},
      {"nothing secret here", "nothing secret here"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_secrets(c.text), c.expected) << c.text;
}

TEST(Redaction, RememberedSecretIsScrubbedUntilReplaced) {
  remember_secret("test-proxy", "Xyz-proxy-pass");
  EXPECT_EQ(redact_secrets("connect failed for Xyz-proxy-pass twice Xyz-proxy-pass"),
            "connect failed for *** twice ***");
  remember_secret("test-proxy", "other-pass");
  EXPECT_EQ(redact_secrets("Xyz-proxy-pass other-pass"), "Xyz-proxy-pass ***");
  remember_secret("test-proxy", "");
  EXPECT_EQ(redact_secrets("other-pass"), "other-pass");
}

// --- retention -------------------------------------------------------------------

class LogRetentionTest : public ::testing::Test {
 protected:
  using Clock = std::chrono::system_clock;

  void make_file(const std::string& name, int age_days) {
    auto path = logs_ / name;
    std::ofstream(path) << "x";
    set_age(path, age_days);
  }

  void set_age(const std::filesystem::path& path, int age_days) {
    auto when = now_ - std::chrono::hours(24 * age_days) - std::chrono::minutes(1);
    auto since = when.time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = secs.count();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }

  std::uint64_t days_from(const std::optional<std::string>& settings_file) {
    auto data = temp_.path() / "data";
    std::filesystem::create_directories(data);
    std::filesystem::remove(data / ".settings.dat");
    if (settings_file) std::ofstream(data / ".settings.dat") << *settings_file;
    store::StoreRegistry stores(data, [data] {
      return platform::open_secret_protection(data / ".settings.key", platform::KeyPlace::FileOnly);
    });
    return log_retention_days(stores);
  }

  testing::TempFolder temp_;
  std::filesystem::path logs_ = temp_.path() / "logs";
  Clock::time_point now_ = Clock::now();
};

TEST_F(LogRetentionTest, DaysComeFromSettingsOnly) {
  struct Case {
    std::optional<std::string> file;
    std::uint64_t days;
  } cases[] = {
      {std::nullopt, 7},
      {R"({"settings": {}})", 7},
      {R"({"settings": {"logRetentionDays": 0}})", 0},
      {R"({"settings": {"logRetentionDays": 30}})", 30},
      {R"({"settings": {"logRetentionDays": "7"}})", 7},
      {R"({"settings": {"logRetentionDays": "2"}})", 7},
      {R"({"settings": {"logRetentionDays": -1}})", 7},
      {R"({"settings": {"logRetentionDays": 1.5}})", 7},
      {R"({"settings": {"logRetentionDays": true}})", 7},
      {R"({"logRetentionDays": 2})", 7},
      {"not json", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(days_from(c.file), c.days) << c.file.value_or("(no file)");
}

TEST_F(LogRetentionTest, DeletesOldCandidatesByNameOnly) {
  // The folder's own path holds ".log": that must not make notes.txt a candidate.
  logs_ = temp_.path() / "app.logs";
  std::filesystem::create_directories(logs_);
  make_file("old.log", 10);
  make_file("new.log", 6);
  make_file("old.bak", 10);
  make_file("zelmo.log.2", 8);
  make_file("notes.txt", 10);
  make_file("noextension", 30);
  make_file("UPPER.LOG", 10);
  std::filesystem::create_directory(logs_ / "folder.log");
  set_age(logs_ / "folder.log", 10);

  prune_old_logs(logs_, 7, now_);

  struct Expect {
    const char* name;
    bool kept;
  } expected[] = {
      {"old.log", false},  {"new.log", true},     {"old.bak", false},  {"zelmo.log.2", false},
      {"notes.txt", true}, {"noextension", true}, {"UPPER.LOG", true}, {"folder.log", true},
  };
  for (const auto& e : expected) EXPECT_EQ(std::filesystem::exists(logs_ / e.name), e.kept) << e.name;
}

TEST_F(LogRetentionTest, ZeroOrHugeDaysKeepEverythingAndAMissingFolderIsQuiet) {
  std::filesystem::create_directories(logs_);
  make_file("ancient.log", 4000);
  prune_old_logs(logs_, 0, now_);
  EXPECT_TRUE(std::filesystem::exists(logs_ / "ancient.log"));
  prune_old_logs(logs_, std::numeric_limits<std::uint64_t>::max(), now_);
  EXPECT_TRUE(std::filesystem::exists(logs_ / "ancient.log"));
  prune_old_logs(logs_, 3650, now_);
  EXPECT_FALSE(std::filesystem::exists(logs_ / "ancient.log"));
  prune_old_logs(temp_.path() / "missing", 7, now_);
}

}  // namespace
}  // namespace zelmo::app
