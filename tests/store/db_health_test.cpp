#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

#include "store/db_health.hpp"

namespace zelmo::store {
namespace {

class DbHealthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("zelmo-health-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(DbHealthTest, MissingFileIsAnErrorNotANewDatabase) {
  auto file = folder_ / "zelmo.db";
  auto result = check_database_health(file);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Failed to open database: ")) << result.error();
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(DbHealthTest, AnExistingDatabaseAnswers) {
  auto file = folder_ / "zelmo.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_TRUE(check_database_health(file).has_value());
  sqlite3_close(db);
}

TEST_F(DbHealthTest, AWriteLockHeldPastTheBusyTimeout) {
  auto file = folder_ / "zelmo.db";
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "CREATE TABLE t (x); BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto locked = check_database_health(file);
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(locked.error(), "database is locked");
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
}

TEST_F(DbHealthTest, NotADatabase) {
  auto file = folder_ / "zelmo.db";
  std::FILE* out = std::fopen(file.c_str(), "w");
  std::fputs("this is not a database file, just text that is long enough to have a header", out);
  std::fclose(out);
  auto result = check_database_health(file);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "file is not a database");
}

}  // namespace
}  // namespace zelmo::store
