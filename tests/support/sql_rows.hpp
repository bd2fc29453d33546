#pragma once
// Every row a query answers, as one text: values joined by "|", rows by ";",
// NULL as "NULL". For comparing table contents in one assertion.

#include <gtest/gtest.h>

#include <string>

#include "store/dvr_database.hpp"

namespace zelmo::testing {

inline std::string sql_rows(const store::DvrDatabase& database, const std::string& sql) {
  auto connection = database.get_connection();
  EXPECT_TRUE(connection.has_value());
  if (!connection) return {};
  auto statement = (*connection)->prepare(sql);
  EXPECT_TRUE(statement.has_value()) << statement.error().message;
  if (!statement) return {};
  std::string out;
  while (*statement->step()) {
    if (!out.empty()) out += ";";
    for (int c = 0; c < statement->column_count(); ++c) {
      if (c > 0) out += "|";
      out += statement->column_is_null(c) ? "NULL" : statement->column_text(c);
    }
  }
  return out;
}

}  // namespace zelmo::testing
