#include "epg/bulk_load.hpp"

#include "base/detached_thread.hpp"
#include "base/log.hpp"
#include "base/try.hpp"
#include "epg/epg_writes.hpp"
#include "store/programme_search.hpp"

namespace zelmo::epg {

using store::DbResult;
using store::sqlite::Connection;

namespace {

constexpr const char* kDroppedIndexes[] = {"idx_programs_time", "idx_programs_source", "idx_programs_title"};

// The four indexes the library keeps on `programs`, as its schema makes them.
const std::vector<store::IndexStatement>& programs_indexes() {
  static const std::vector<store::IndexStatement> indexes = {
      {"idx_programs_stream", "CREATE INDEX IF NOT EXISTS idx_programs_stream ON programs(stream_id)"},
      {"idx_programs_time", "CREATE INDEX IF NOT EXISTS idx_programs_time ON programs(start, end)"},
      {"idx_programs_source", "CREATE INDEX IF NOT EXISTS idx_programs_source ON programs(source_id)"},
      {"idx_programs_title", "CREATE INDEX IF NOT EXISTS idx_programs_title ON programs(title COLLATE NOCASE)"},
  };
  return indexes;
}

}  // namespace

DbResult<void> drop_programs_secondary_indexes(const store::DvrDatabase& database) {
  std::string batch;
  for (const char* name : kDroppedIndexes) {
    if (!batch.empty()) batch += ";";
    batch += std::string("DROP INDEX IF EXISTS ") + name;
  }
  return with_epg_write_retry(database, [&](Connection& c) -> DbResult<void> {
    auto dropped = c.exec(batch);
    if (dropped)
      base::log_info("[EPG] Dropped " + std::to_string(std::size(kDroppedIndexes)) +
                     " secondary indexes on programs for bulk load (kept idx_programs_stream)");
    if (!dropped) return dropped;
    // The search index is built again with the others at the end of the load.
    auto set_aside = store::set_aside_programme_search(c);
    if (!set_aside) return std::unexpected(std::move(set_aside.error()));
    return {};
  });
}

IndexBuildSettings::IndexBuildSettings(Connection& connection) : connection_(connection) {
  // SQLite sorts with helper threads only when its temporary storage is in
  // files; the sorted runs then stay in the system's file cache.
  (void)connection_.exec("PRAGMA temp_store = FILE; PRAGMA threads = " + std::to_string(kIndexSortThreads));
}

IndexBuildSettings::~IndexBuildSettings() {
  (void)connection_.exec("PRAGMA temp_store = MEMORY; PRAGMA threads = 0");
}

DbResult<void> build_programs_indexes_in(Connection& connection, const std::vector<store::IndexStatement>& indexes) {
  // Each helper sorts runs of at most the page cache's size: a smaller cache
  // while sorting keeps four of them from holding four times the memory.
  ZELMO_TRY(connection.exec("PRAGMA cache_size = " + std::to_string(kIndexSortCachePragmaValue)));
  auto made = store::rebuild_indexes(connection, indexes);
  (void)connection.exec("PRAGMA cache_size = " + std::to_string(store::kCacheSizePragmaValue));
  return made;
}

DbResult<void> rebuild_programs_indexes(const store::DvrDatabase& database) {
  return with_epg_write_retry(database, [&](Connection& c) -> DbResult<void> {
    IndexBuildSettings settings(c);
    // The indexes of 2,000,000 rows are some 15,000 pages: folding them back
    // into the file at the commit took a further 0.4-1.4 s before the guide
    // had them; the checkpoint thread does it afterwards instead.
    auto made = store::in_large_write_transaction(
        database, c, [&](Connection& tx) { return build_programs_indexes_in(tx, programs_indexes()); });
    if (!made) return made;
    base::log_info("[EPG] Recreated secondary indexes on programs (all 4 present)");
    auto searched = store::in_large_write_transaction(database, c, store::build_programme_search);
    if (searched) base::log_info("[EPG] Programme search index in step");
    return searched;
  });
}

void epg_index_rebuild_thread(store::DvrDatabase database) {
  if (auto rebuilt = rebuild_programs_indexes(database); rebuilt) {
    base::log_info("[EPG] Background programs index rebuild complete");
  } else {
    base::log_error("[EPG] Background programs index rebuild failed (recreated on next app start): " +
                    rebuilt.error().text());
  }
}

std::expected<void, std::string> start_epg_index_rebuild(const store::DvrDatabase& database) {
  return base::start_detached_thread("epg-idx-rebuild", [database] { epg_index_rebuild_thread(database); });
}

}  // namespace zelmo::epg
