#include "epg/bulk_load.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "base/log.hpp"
#include "epg/epg_writes.hpp"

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
    return dropped;
  });
}

DbResult<void> rebuild_programs_indexes(const store::DvrDatabase& database) {
  return with_epg_write_retry(database, [&](Connection& c) -> DbResult<void> {
    auto made = c.exec(kCreateIndexes);
    if (made) base::log_info("[EPG] Recreated secondary indexes on programs (all 4 present)");
    return made;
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
  try {
    std::thread thread(epg_index_rebuild_thread, database);
    // The system's name is limited to 15 bytes; the log lines keep the long one.
    pthread_setname_np(thread.native_handle(), "epg-idx-rebuild");
    thread.detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

}  // namespace zelmo::epg
