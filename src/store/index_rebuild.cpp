/*
 * Takes the plain indexes off a table and puts them back later from their saved SQL. After the
 * drop, the returned vector holds the statements that rebuild_indexes needs, so the caller must
 * keep it.
 */
#include "store/index_rebuild.hpp"

#include "base/try.hpp"

namespace zelmo::store {

namespace {

std::string quoted_name(std::string_view name) {
  std::string quoted = "\"";
  // Doubles an inner quote, as SQL asks: a"b becomes "a""b".
  for (char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return quoted + "\"";
}

}  // namespace

DbResult<std::vector<IndexStatement>> drop_rebuildable_indexes(sqlite::Connection& connection, std::string_view table) {
  std::vector<IndexStatement> dropped;
  {
    // Origin 'c' means made by CREATE INDEX; SQLite won't drop those behind UNIQUE or PRIMARY KEY
    // constraints. Unique indexes stay because they enforce a rule: idx_tv_episodes_airdate would
    // go, idx_tv_episodes_tvmaze_ep_id would not.
    auto list = ZELMO_TRY(connection.prepare(
        R"(SELECT m.name, m.sql FROM pragma_index_list(?1) l JOIN sqlite_master m ON m.name = l.name
           WHERE m.type = 'index' AND l.origin = 'c' AND l."unique" = 0 AND l.partial = 0 AND m.sql IS NOT NULL)"));
    ZELMO_TRY(list.bind_text(1, table));
    // Reads all rows before the first drop, as SQLite refuses DROP INDEX while a query is still
    // running.
    for (;;) {
      auto row = ZELMO_TRY(list.step());
      if (!row) break;
      dropped.push_back({list.column_text(0), list.column_text(1)});
    }
  }
  // The names come from the schema itself; quoted all the same.
  for (const auto& index : dropped)
    ZELMO_TRY(connection.exec("DROP INDEX " + quoted_name(index.name)));
  return dropped;
}

DbResult<void> rebuild_indexes(sqlite::Connection& connection, const std::vector<IndexStatement>& indexes) {
  for (const auto& index : indexes)
    ZELMO_TRY(connection.exec(index.sql));
  return {};
}

DbResult<std::int64_t> count_rows(sqlite::Connection& connection, std::string_view table) {
  auto count = ZELMO_TRY(connection.prepare("SELECT count(*) FROM " + quoted_name(table)));
  auto row = ZELMO_TRY(count.step());
  return row ? count.column_int64(0) : 0;
}

}  // namespace zelmo::store
