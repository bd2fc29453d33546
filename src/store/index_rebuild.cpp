#include "store/index_rebuild.hpp"

namespace zelmo::store {

namespace {

std::string quoted_name(std::string_view name) {
  std::string quoted = "\"";
  for (char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return quoted + "\"";
}

}  // namespace

DbResult<std::vector<IndexStatement>> drop_rebuildable_indexes(sqlite::Connection& connection, std::string_view table) {
  std::vector<IndexStatement> dropped;
  {
    auto list = connection.prepare(
        R"(SELECT m.name, m.sql FROM pragma_index_list(?1) l JOIN sqlite_master m ON m.name = l.name
           WHERE m.type = 'index' AND l.origin = 'c' AND l."unique" = 0 AND l.partial = 0 AND m.sql IS NOT NULL)");
    if (!list) return std::unexpected(std::move(list.error()));
    if (auto bound = list->bind_text(1, table); !bound) return std::unexpected(std::move(bound.error()));
    for (;;) {
      auto row = list->step();
      if (!row) return std::unexpected(std::move(row.error()));
      if (!*row) break;
      dropped.push_back({list->column_text(0), list->column_text(1)});
    }
  }
  // The names come from the schema itself; quoted all the same.
  for (const auto& index : dropped)
    if (auto done = connection.exec("DROP INDEX " + quoted_name(index.name)); !done)
      return std::unexpected(std::move(done.error()));
  return dropped;
}

DbResult<void> rebuild_indexes(sqlite::Connection& connection, const std::vector<IndexStatement>& indexes) {
  for (const auto& index : indexes)
    if (auto made = connection.exec(index.sql); !made) return std::unexpected(std::move(made.error()));
  return {};
}

DbResult<std::int64_t> count_rows(sqlite::Connection& connection, std::string_view table) {
  auto count = connection.prepare("SELECT count(*) FROM " + quoted_name(table));
  if (!count) return std::unexpected(std::move(count.error()));
  auto row = count->step();
  if (!row) return std::unexpected(std::move(row.error()));
  return *row ? count->column_int64(0) : 0;
}

}  // namespace zelmo::store
