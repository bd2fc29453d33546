/*
 * Builds SQL texts for the bulk writers from a table name and a column list. Placeholder numbers
 * follow the list's order, so values must be bound in that same order, as bind_fields does.
 */
#include "store/upsert_sql.hpp"

namespace zelmo::store::detail {

std::string upsert_sql(std::string_view table, std::span<const UpsertColumn> columns) {
  std::string names, values, updates, changed, key;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string quoted = std::string("\"") + columns[i].name + "\"";
    const std::string stored = "\"" + std::string(table) + "\"." + quoted;
    const std::string incoming = "excluded." + quoted;
    names += (i ? ", " : "") + quoted;
    values += (i ? ", ?" : "?") + std::to_string(i + 1);
    std::string assignment;
    switch (columns[i].rule) {
      // The key is named and bound but skips SET and WHERE. A later key column would overwrite
      // this one, so the conflict target is a single column.
      case OnConflict::key: key = quoted; continue;
      case OnConflict::replace: assignment = incoming; break;
      case OnConflict::new_unless_null: assignment = "COALESCE(" + incoming + ", " + stored + ")"; break;
      case OnConflict::stored_unless_null: assignment = "COALESCE(" + stored + ", " + incoming + ")"; break;
    }
    updates += (updates.empty() ? "" : ", ") + quoted + " = " + assignment;
    // IS NOT treats null as a value: null against 'a' counts as a change, null against null does
    // not, whereas <> would yield null for both. A null arriving under new_unless_null compares
    // the stored value with itself, so it forces no rewrite.
    changed += (changed.empty() ? "" : " OR ") + stored + " IS NOT " + assignment;
  }
  return "INSERT INTO \"" + std::string(table) + "\" (" + names + ") VALUES (" + values + ") ON CONFLICT(" + key +
         ") DO UPDATE SET " + updates +
         " WHERE " + changed;
}

// Ignores each column's rule, since a stored row is never updated here.
std::string insert_or_ignore_sql(std::string_view table, std::span<const UpsertColumn> columns) {
  std::string names, values;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    names += std::string(i ? ", " : "") + "\"" + columns[i].name + "\"";
    values += (i ? ", ?" : "?") + std::to_string(i + 1);
  }
  return "INSERT OR IGNORE INTO \"" + std::string(table) + "\" (" + names + ") VALUES (" + values + ")";
}

}  // namespace zelmo::store::detail
