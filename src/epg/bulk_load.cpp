#include "epg/bulk_load.hpp"

#include "base/detached_thread.hpp"
#include "base/log.hpp"
#include "epg/epg_writes.hpp"
#include "store/programme_search.hpp"

namespace zelmo::epg {

using store::DbResult;
using store::sqlite::Connection;

namespace {

constexpr const char* kDroppedIndexes[] = {"idx_programs_time", "idx_programs_source", "idx_programs_title"};

constexpr const char* kCreateIndexes =
    "CREATE INDEX IF NOT EXISTS idx_programs_stream ON programs(stream_id);\n"
    "             CREATE INDEX IF NOT EXISTS idx_programs_time ON programs(start, end);\n"
    "             CREATE INDEX IF NOT EXISTS idx_programs_source ON programs(source_id);\n"
    "             CREATE INDEX IF NOT EXISTS idx_programs_title ON programs(title COLLATE NOCASE);";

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

DbResult<void> rebuild_programs_indexes(const store::DvrDatabase& database) {
  return with_epg_write_retry(database, [&](Connection& c) -> DbResult<void> {
    auto made = c.exec(kCreateIndexes);
    if (!made) return made;
    base::log_info("[EPG] Recreated secondary indexes on programs (all 4 present)");
    auto searched = store::in_write_transaction(c, store::build_programme_search);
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
