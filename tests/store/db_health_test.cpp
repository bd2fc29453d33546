/*
 * Runs check_database_health on a missing file, a usable database, one locked by a second
 * connection and a plain text file, and matches failures by their error text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "store/db_health.hpp"
#include "store/sqlite.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::store {
namespace {

class DbHealthTest : public ::testing::Test {
 protected:
  testing::TempFolder temp_;
  // Initialised from temp_, so it has to stay declared after it.
  const std::filesystem::path folder_ = temp_.path();
};

TEST_F(DbHealthTest, MissingFileIsAnErrorNotANewDatabase) {
  auto file = folder_ / "zelmo.db";
  auto result = check_database_health(file);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Failed to open database: ")) << result.error();
  // SQLite's default open creates a missing file, so the error alone would not prove that nothing
  // was left behind.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(DbHealthTest, AnExistingDatabaseAnswers) {
  auto file = folder_ / "zelmo.db";
  auto db = sqlite::Connection::open(file);
  ASSERT_TRUE(db.has_value());
  ASSERT_TRUE(db->exec("PRAGMA journal_mode=WAL; CREATE TABLE t (x)").has_value());
  EXPECT_TRUE(check_database_health(file).has_value());
}

TEST_F(DbHealthTest, AWriteLockHeldPastTheBusyTimeout) {
  auto file = folder_ / "zelmo.db";
  auto holder = sqlite::Connection::open(file);
  ASSERT_TRUE(holder.has_value());
  // BEGIN EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first
  // statement; the CREATE has already committed by itself.
  ASSERT_TRUE(holder->exec("CREATE TABLE t (x); BEGIN EXCLUSIVE").has_value());
  auto locked = check_database_health(file);
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(locked.error(), "database is locked");
  (void)holder->exec("ROLLBACK");
}

TEST_F(DbHealthTest, NotADatabase) {
  auto file = folder_ / "zelmo.db";
  std::FILE* out = std::fopen(file.c_str(), "w");
  std::fputs("this is not a database file, just text that is long enough to have a header", out);
  std::fclose(out);
  auto result = check_database_health(file);
  ASSERT_FALSE(result.has_value());
  // SQLite reads the header on first access, not on opening, so the missing file's "Failed to open
  // database: " prefix is absent here.
  EXPECT_EQ(result.error(), "file is not a database");
}

}  // namespace
}  // namespace zelmo::store
