#pragma once
// A test on a real `zelmo.db` made by `init_dvr_database`, with the library
// tables the desktop expects, in a temporary folder.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "store/dvr_database.hpp"
#include "support/library_tables.hpp"
#include "support/sql_rows.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::testing {

class DvrLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::init_dvr_database(folder_.path(), {.max_connections = 2});
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    database_.emplace(std::move(*opened));
    exec(kLibraryTables);
  }

  const store::DvrDatabase& db() const { return *database_; }

  void exec(const std::string& sql) {
    auto connection = db().get_connection();
    ASSERT_TRUE(connection.has_value());
    auto done = (*connection)->exec(sql);
    ASSERT_TRUE(done.has_value()) << done.error().message << "\n" << sql;
  }

  std::string rows(const std::string& sql) const { return sql_rows(db(), sql); }

  TempFolder folder_;
  std::optional<store::DvrDatabase> database_;
};

}  // namespace zelmo::testing
