#pragma once
// Secondary indexes set aside for a large write and made again after it:
// sorting all keys once is much cheaper than keeping several indexes up to
// date row by row when a write brings about as many rows as the table keeps.
// Both halves run inside the writer's transaction, so a failed write puts the
// indexes back with everything else.

#include <string>
#include <string_view>
#include <vector>

#include "store/dvr_database.hpp"

namespace zelmo::store {

struct IndexStatement {
  std::string name;
  std::string sql;
};

// Drops the indexes of `table` that can be made again from their own
// statement (made by CREATE INDEX, not unique, not partial) and answers them.
// A unique index stays: made again it could fail where INSERT OR IGNORE skips.
DbResult<std::vector<IndexStatement>> drop_rebuildable_indexes(sqlite::Connection& connection, std::string_view table);

// Makes the dropped indexes again.
DbResult<void> rebuild_indexes(sqlite::Connection& connection, const std::vector<IndexStatement>& indexes);

// The number of rows in `table` (a name of our own, not outside input).
DbResult<std::int64_t> count_rows(sqlite::Connection& connection, std::string_view table);

}  // namespace zelmo::store
