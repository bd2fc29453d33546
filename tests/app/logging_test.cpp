// Log retention: the days come from the settings, old log files go by name.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <limits>

#include "app/logging.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::app {
namespace {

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
