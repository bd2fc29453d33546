// Log retention: the days come from the settings, old log files go by name.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <limits>

#include "app/logging.hpp"
#include "app/setup.hpp"
#include "gamepad/gamepad_commands.hpp"
#include "base/log.hpp"
#include "platform/proxy_environment.hpp"
#include "store/dvr_database.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::app {
namespace {

// Checks how log retention picks its days and its files, how records reach the log files with
// their targets, and which events pass the filter. The fixture dates files against one stored now_
// and hands the same value to prune_old_logs, so a slow run cannot shift an age across the limit.
// Settings cases go through days_from, which writes a settings file and reads the days back
// through a new store. The later tests do without the fixture, and two of them change process-wide
// logging state.
class LogRetentionTest : public ::testing::Test {
 protected:
  using Clock = std::chrono::system_clock;

  // The folder must exist first: the stream does not create it, and dating a file that was never
  // made fails the assertion in set_age.
  void make_file(const std::string& name, int age_days) {
    auto path = logs_ / name;
    std::ofstream(path) << "x";
    set_age(path, age_days);
  }

  void set_age(const std::filesystem::path& path, int age_days) {
    // The extra minute puts the file just past its whole days: age 10 gives 10 days and 1 minute,
    // while age 6 stays under a limit of 7 days.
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
    // Clears what the previous case left, so a nullopt case really has no file. Removing an absent
    // file is no error.
    std::filesystem::remove(data / ".settings.dat");
    if (settings_file) std::ofstream(data / ".settings.dat") << *settings_file;
    store::StoreRegistry stores(data, [data] {
      return platform::open_secret_protection(data / ".settings.key", platform::KeyPlace::FileOnly);
    });
    return log_retention_days(stores);
  }

  testing::TempFolder temp_;
  // Built from temp_, so it must stay declared after it. The folder itself is not created here; a
  // test that puts files in it does that first.
  std::filesystem::path logs_ = temp_.path() / "logs";
  Clock::time_point now_ = Clock::now();
};

TEST_F(LogRetentionTest, DaysComeFromSettingsOnly) {
  // Zero is a real value and passes through, while wrong types, negatives and fractions fall back
  // to 7. The string "7" alone could not tell parsing from fallback; the string "2" giving 7 does.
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
  // Its last extension is .2, so a check of the ending alone would miss it.
  make_file("zelmo.log.2", 8);
  make_file("notes.txt", 10);
  make_file("noextension", 30);
  make_file("UPPER.LOG", 10);
  std::filesystem::create_directory(logs_ / "folder.log");
  // Dated after creation, with nothing put inside afterwards, since a new entry would refresh the
  // folder's time. Name and age both fit, so being a folder is what keeps it.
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
  // So many days do not fit in a clock duration; an overflow could turn the limit around and
  // delete the file.
  prune_old_logs(logs_, std::numeric_limits<std::uint64_t>::max(), now_);
  EXPECT_TRUE(std::filesystem::exists(logs_ / "ancient.log"));
  // The same file goes at 3650 days, which shows that the calls above spared it because of their
  // day counts.
  prune_old_logs(logs_, 3650, now_);
  EXPECT_FALSE(std::filesystem::exists(logs_ / "ancient.log"));
  prune_old_logs(temp_.path() / "missing", 7, now_);
}

TEST(LogTargets, RecordsOfTwoModulesCarryTheirTargetsIntoTheFiles) {
  testing::TempFolder temp;
  auto logs = temp.path() / "logs";
  std::filesystem::create_directories(logs);
  base::start_logging(logs, {"Vantrel.log", "zelmo.log"});
  platform::ActiveProxy().apply(nlohmann::json::object());
  ASSERT_TRUE(store::init_dvr_database(temp.path() / "data").has_value());
  base::log_record(base::LogLevel::info, "renderer", "page line");
  // Logging stops before the files are read. Both files must hold the same three records,
  // whichever module wrote them.
  base::stop_logging();

  for (const char* name : {"Vantrel.log", "zelmo.log"}) {
    std::string content = testing::read_text(logs / name);
    EXPECT_NE(content.find("][zelmo::platform::proxy_environment][INFO] [Proxy] SOCKS5 proxy disabled"),
              std::string::npos)
        << name;
    EXPECT_NE(content.find("][zelmo::store::desktop_tables][INFO] [DVR DB] initialize_schema starting..."),
              std::string::npos)
        << name;
    EXPECT_NE(content.find("][renderer][INFO] page line\n"), std::string::npos) << name;
    // Structured events go to the subscriber, not into the files.
    EXPECT_EQ(content.find("Initializing DVR database at"), std::string::npos) << name;
  }
}

TEST(EventFilterOfTheApplication, InfoForAllWarnForTheSqlLayer) {
  base::EventFilter filter = app_event_filter();
  struct Case {
    const char* target;
    base::LogLevel level;
    bool passes;
  } cases[] = {
      {"zelmo::store::dvr_database", base::LogLevel::info, true},
      {"zelmo::store::desktop_tables", base::LogLevel::debug, false},
      {"zelmo::store::sqlite", base::LogLevel::info, false},
      {"zelmo::store::sqlite", base::LogLevel::warn, true},
      {"zelmo::app::setup", base::LogLevel::error, true},
  };
  for (const auto& c : cases) EXPECT_EQ(filter.enabled(c.target, c.level), c.passes) << c.target;
}

// The subscriber is process-wide; each test runs in a process of its own.
TEST(SetupInstallsTheEventSubscriber, OnceAndASecondTryIsIgnored) {
  testing::TempFolder temp;
  // The retention task of the set-up looks at the log folder of the user's data folder.
  ::setenv("XDG_DATA_HOME", (temp.path() / "share").c_str(), 1);
  {
    // The harness ends with this block, before the variable is unset and the folder, declared
    // outside, is removed.
    testing::CommandHarness harness;
    SetupContext context{.app = harness.app, .data_folder = temp.path() / "data"};
    ASSERT_TRUE(setup(context).has_value());
    EXPECT_TRUE(base::event_subscriber_installed());
    EXPECT_FALSE(base::install_event_subscriber(app_event_filter()));
    build_log_filter();  // already installed: nothing happens, nothing fails
    // Joined while XDG_DATA_HOME still points into the temporary folder, which the retention task
    // depends on.
    harness.runtime.tasks().join();
    // As the program does before it ends: the controller threads emit into the harness's events.
    gamepad::join_gamepad_listeners(harness.app);
  }
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace zelmo::app
