// The tests' copy of the library tables (support/library_tables.hpp,
// store/library_schema.hpp) against the interface's own layout
// (ui/src/data/layout.ts), which creates them in the product. Both are built
// in memory and compared through SQLite's own description of each table and
// index, so spelling (quotes, spaces) does not matter and a changed column,
// type, default, key or index does.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "store/library_schema.hpp"
#include "store/sqlite.hpp"
#include "support/temp_folder.hpp"
#include "support/test_paths.hpp"

namespace zelmo::testing {
namespace {

using store::sqlite::Connection;

// Columns of the tests' copy that the interface adds in a version step
// (ui/src/data/migrations.ts) rather than in the layout.
const std::vector<std::pair<std::string, std::string>> kVersionStepColumns = {
    {"channels", "fav_order INTEGER"},
    {"channels", "display_order INTEGER"},
};

// The text of `export const NAME ... = {...};` or `[...];` in layout.ts.
std::string block_of(const std::string& source, const std::string& name) {
  auto start = source.find("export const " + name);
  if (start == std::string::npos) return {};
  auto end = source.find("\n};", start);
  if (end == std::string::npos) end = source.find("\n];", start);
  return end == std::string::npos ? std::string() : source.substr(start, end - start);
}

// Every quoted text of `text`, in order ('...' or "...").
std::vector<std::string> literals(const std::string& text) {
  static const std::regex literal(R"re('([^'\\]*)'|"([^"\\]*)")re");
  std::vector<std::string> out;
  for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it)
    out.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
  return out;
}

struct Layout {
  std::map<std::string, std::vector<std::string>> tables;
  std::vector<std::pair<std::string, std::string>> added_columns;
  std::map<std::string, std::string> indexes;
  std::set<std::string> unique_indexes;
};

Layout read_layout() {
  Layout layout;
  std::string source = read_text(zelmo::testing::ui_layout_file());
  static const std::regex entry(R"((\w+): \[([^\]]*)\])");
  std::string tables = block_of(source, "TABLES");
  for (std::sregex_iterator it(tables.begin(), tables.end(), entry), end; it != end; ++it)
    layout.tables[(*it)[1].str()] = literals((*it)[2].str());
  auto added = literals(block_of(source, "START_COLUMN_ADDITIONS"));
  for (std::size_t i = 0; i + 1 < added.size(); i += 2) layout.added_columns.emplace_back(added[i], added[i + 1]);
  static const std::regex index(R"re((\w+): ('[^']*'|"[^"]*"))re");
  std::string indexes = block_of(source, "INDEXES");
  for (std::sregex_iterator it(indexes.begin(), indexes.end(), index), end; it != end; ++it)
    layout.indexes[(*it)[1].str()] = literals((*it)[2].str()).at(0);
  auto unique = source.find("UNIQUE_INDEXES = new Set(");
  if (unique != std::string::npos) {
    auto list = literals(source.substr(unique, source.find(')', unique) - unique));
    layout.unique_indexes.insert(list.begin(), list.end());
  }
  return layout;
}

std::vector<std::string> column_rows(Connection& db, const std::string& sql) {
  std::vector<std::string> rows;
  auto query = db.prepare(sql);
  if (!query) return {"error: " + query.error().message};
  while (true) {
    auto row = query->step();
    if (!row) return {"error: " + row.error().message};
    if (!*row) break;
    std::string line;
    for (int c = 0; c < query->column_count(); ++c) {
      line += query->column_is_null(c) ? std::string("NULL") : query->column_text(c);
      line += '|';
    }
    rows.push_back(line);
  }
  return rows;
}

// SQLite's description of a table: its columns (name, type, not null,
// default, key position) and its indexes with their columns.
std::vector<std::string> description_of(Connection& db, const std::string& table) {
  auto rows = column_rows(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + table + "')");
  for (const auto& index : column_rows(db, "SELECT name, \"unique\" FROM pragma_index_list('" + table +
                                               "') WHERE origin = 'c' ORDER BY name")) {
    rows.push_back("index " + index);
    std::string name = index.substr(0, index.find('|'));
    for (const auto& column : column_rows(db, "SELECT name, \"desc\", coll FROM pragma_index_xinfo('" + name +
                                                  "') WHERE key = 1 ORDER BY seqno"))
      rows.push_back("  " + column);
  }
  return rows;
}

std::vector<std::string> names_of(Connection& db, const std::string& type) {
  std::vector<std::string> names;
  for (auto row : column_rows(db, "SELECT name FROM sqlite_master WHERE type = '" + type +
                                      "' AND name NOT LIKE 'sqlite_%' ORDER BY name")) {
    row.pop_back();
    names.push_back(row);
  }
  return names;
}

TEST(LibrarySchema, TheTestsCopyMatchesTheInterfaceLayout) {
  Layout layout = read_layout();
  ASSERT_FALSE(layout.tables.empty()) << "no tables read from " << zelmo::testing::ui_layout_file();
  ASSERT_FALSE(layout.added_columns.empty());
  ASSERT_FALSE(layout.indexes.empty());

  auto copy = Connection::open(":memory:");
  ASSERT_TRUE(copy.has_value());
  create_library_tables(*copy);
  ASSERT_TRUE(copy->exec(kInterfaceDvrTables).has_value());

  // The same tables as the interface makes them on a new database: the
  // layout, then the column additions of every start, then the version steps.
  auto interface = Connection::open(":memory:");
  ASSERT_TRUE(interface.has_value());
  auto copied_tables = names_of(*copy, "table");
  for (const auto& table : copied_tables) {
    auto columns = layout.tables.find(table);
    ASSERT_NE(columns, layout.tables.end()) << table << " is not a table of the interface's layout";
    std::string sql = "CREATE TABLE " + table + " (";
    for (std::size_t i = 0; i < columns->second.size(); ++i) sql += (i ? ", " : "") + columns->second[i];
    auto made = interface->exec(sql + ")");
    ASSERT_TRUE(made.has_value()) << sql << ": " << made.error().message;
  }
  auto add_columns = [&](const std::vector<std::pair<std::string, std::string>>& columns) {
    for (const auto& [table, column] : columns) {
      if (std::find(copied_tables.begin(), copied_tables.end(), table) == copied_tables.end()) continue;
      // Fails where the layout already has the column, as in the interface.
      (void)interface->exec("ALTER TABLE " + table + " ADD COLUMN " + column);
    }
  };
  add_columns(layout.added_columns);
  add_columns(kVersionStepColumns);
  // The copy leaves out indexes that its tests do not need; those it has
  // must be the interface's.
  for (const auto& name : names_of(*copy, "index")) {
    auto found = layout.indexes.find(name);
    ASSERT_NE(found, layout.indexes.end()) << name << " is not an index of the interface's layout";
    const std::string& target = found->second;
    bool unique = layout.unique_indexes.contains(name);
    auto made = interface->exec(std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + name + " ON " + target);
    ASSERT_TRUE(made.has_value()) << name << ": " << made.error().message;
  }

  for (const auto& table : copied_tables)
    EXPECT_EQ(description_of(*copy, table), description_of(*interface, table)) << table;
}

}  // namespace
}  // namespace zelmo::testing
