// The programme guide of one source, and probed channel facts.

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "store/bulk_writers.hpp"
#include "base/log.hpp"
#include "base/try.hpp"
#include "store/index_rebuild.hpp"
#include "store/programme_search.hpp"
#include "store/upsert_sql.hpp"

namespace zelmo::store {

namespace {

// All programmes of the source go, except those of channels whose guide is
// pinned to another feed; those stay until they ended more than a day ago
// (?2, a day before now).
// NOT EXISTS rather than NOT IN: one override row with a NULL stream_id
// would make NOT IN unknown for every programme and delete nothing.
constexpr const char* kOldProgramme = R"(source_id = ?1 AND (
  NOT EXISTS (SELECT 1 FROM epg_channel_overrides o
              WHERE o.stream_id = programs.stream_id
                AND o.epg_source_id IS NOT NULL AND TRIM(o.epg_source_id) != '' AND o.epg_source_id != ?1)
  OR COALESCE("end", '') < ?2))";
const std::string kDeletePrograms = std::string("DELETE FROM programs WHERE ") + kOldProgramme;
// The same rows the other way round: everything the delete above keeps.
const std::string kKeepPrograms =
    std::string("CREATE TEMP TABLE programs_kept AS SELECT * FROM programs WHERE (") + kOldProgramme + ") IS NOT TRUE";

// A day before now, in the guide's time form; worked out once rather than
// for every row.
DbResult<std::string> a_day_ago(sqlite::Connection& c) {
  auto now = ZELMO_TRY(c.prepare("SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 day')"));
  ZELMO_TRY(now.step());
  return now.column_text(0);
}

// How many rows of the table are the source's own and how many are not
// (other sources' and those without a source).
struct ProgramShare {
  std::int64_t own = 0;
  std::int64_t others = 0;
};

DbResult<ProgramShare> program_share(sqlite::Connection& c, const std::string& source_id) {
  auto count = ZELMO_TRY(c.prepare("SELECT count(*), coalesce(sum(source_id = ?1), 0) FROM programs"));
  ZELMO_TRY(count.bind_text(1, source_id));
  auto row = ZELMO_TRY(count.step());
  if (!row) return ProgramShare{};
  const auto own = count.column_int64(1);
  return ProgramShare{own, count.column_int64(0) - own};
}

// Whether this call touches at least as many rows as it leaves alone: then
// building the secondary indexes afresh after the writes is cheaper than
// keeping four of them up to date row by row (about 40% of a guide's
// replace). A small update next to other sources' guides keeps them.
bool worth_rebuilding_indexes(const ProgramShare& share, std::size_t incoming) {
  return share.own + static_cast<std::int64_t>(incoming) >= share.others;
}

// Whether any channel's guide is pinned to a feed other than this source:
// only then can a programme of the source outlive its replace.
DbResult<bool> pinned_to_other_feeds(sqlite::Connection& c, const std::string& source_id) {
  auto pinned = ZELMO_TRY(c.prepare(R"(SELECT EXISTS (SELECT 1 FROM epg_channel_overrides o
      WHERE o.stream_id IS NOT NULL AND o.epg_source_id IS NOT NULL AND TRIM(o.epg_source_id) != ''
        AND o.epg_source_id != ?1))"));
  ZELMO_TRY(pinned.bind_text(1, source_id));
  auto row = ZELMO_TRY(pinned.step());
  return row && pinned.column_int64(0) != 0;
}

// Removes the source's old programmes and answers how many went. When they
// are most of the table, the rows to keep are set aside and the table is
// emptied in one step: deleting row by row costs about as much as inserting.
// When the table holds the source alone and nothing of it can be kept, it is
// emptied straight away.
DbResult<std::uint64_t> delete_old_programs(sqlite::Connection& c, const std::string& source_id,
                                            const ProgramShare& share, bool most_of_table) {
  if (!most_of_table) return delete_replaced_programs_in(c, source_id);
  const std::string cutoff = ZELMO_TRY(a_day_ago(c));
  auto run = [&](const std::string& sql) -> DbResult<void> {
    auto statement = ZELMO_TRY(c.prepare(sql));
    if (statement.parameter_count() > 0) {
      if (auto bound = statement.bind_text(1, source_id); !bound) return bound;
      if (auto bound = statement.bind_text(2, cutoff); !bound) return bound;
    }
    if (auto ran = statement.run(); !ran) return ran;
    return statement.finalize();
  };
  if (share.others == 0) {
    auto pinned = ZELMO_TRY(pinned_to_other_feeds(c, source_id));
    if (!pinned) {
      ZELMO_TRY(run("DELETE FROM programs"));
      return static_cast<std::uint64_t>(share.own);
    }
  }
  auto before = ZELMO_TRY(count_rows(c, "programs"));
  for (const std::string& sql : {kKeepPrograms, std::string("DELETE FROM programs"),
                                 std::string("INSERT INTO programs SELECT * FROM temp.programs_kept"),
                                 std::string("DROP TABLE temp.programs_kept")})
    ZELMO_TRY(run(sql));
  auto after = ZELMO_TRY(count_rows(c, "programs"));
  return static_cast<std::uint64_t>(before - after);
}

}  // namespace

DbResult<std::uint64_t> delete_replaced_programs_in(sqlite::Connection& c, const std::string& source_id) {
  const std::string cutoff = ZELMO_TRY(a_day_ago(c));
  auto statement = ZELMO_TRY(c.prepare(kDeletePrograms));
  ZELMO_TRY(statement.bind_text(1, source_id));
  ZELMO_TRY(statement.bind_text(2, cutoff));
  ZELMO_TRY(statement.run());
  ZELMO_TRY(statement.finalize());
  return static_cast<std::uint64_t>(c.changes());
}

std::string utc_timestamp_now() {
  auto now = std::chrono::system_clock::now();
  auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(since_epoch / 1'000'000'000);
  long nanos = static_cast<long>(since_epoch % 1'000'000'000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[64];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out(text, n);
  if (nanos != 0) {
    char fraction[16];
    if (nanos % 1'000'000 == 0) {
      std::snprintf(fraction, sizeof fraction, ".%03ld", nanos / 1'000'000);
    } else if (nanos % 1000 == 0) {
      std::snprintf(fraction, sizeof fraction, ".%06ld", nanos / 1000);
    } else {
      std::snprintf(fraction, sizeof fraction, ".%09ld", nanos);
    }
    out += fraction;
  }
  return out + "+00:00";
}

// A large write touches more pages than a connection's cache usually
// holds; with room for them all none is written out and read back before
// the commit. The room is given back afterwards, and folding the log back
// into the file is left to a checkpoint after the commit rather than done on
// the writer's time.
DbResult<HeldWriteTransaction> HeldWriteTransaction::begin(const DvrDatabase& database) {
  auto connection = ZELMO_TRY(database.get_connection());
  HeldWriteTransaction held(database, std::move(connection));
  const Busy busy(held);
  sqlite::Connection& c = held.connection();
  (void)c.exec("PRAGMA cache_size = -262144");
  (void)c.exec("PRAGMA wal_autocheckpoint = 0");
  ZELMO_TRY(c.exec("BEGIN IMMEDIATE"));
  return held;
}

DbResult<void> HeldWriteTransaction::commit() {
  if (!connection_) return std::unexpected(DbError{"the write is no longer open"});
  if (auto committed = connection().exec("COMMIT"); !committed) {
    roll_back();
    return committed;
  }
  release();
  database_.checkpoint_soon();
  return {};
}

void HeldWriteTransaction::roll_back() {
  if (!connection_) return;
  if (connection().in_transaction()) (void)connection().exec("ROLLBACK");
  release();
}

void HeldWriteTransaction::release() {
  if (!connection_) return;
  sqlite::Connection& c = connection();
  (void)c.exec("PRAGMA wal_autocheckpoint = " + std::to_string(kWalAutocheckpointPages));
  (void)c.exec("PRAGMA cache_size = " + std::to_string(kCacheSizePragmaValue) + "; PRAGMA shrink_memory");
  connection_.reset();
}

ProgramReplaceWriter::ProgramReplaceWriter(const DvrDatabase& database, HeldWriteTransaction held,
                                           std::string source_id)
    : database_(database), held_(std::move(held)), source_id_(std::move(source_id)) {}

DbResult<std::unique_ptr<ProgramReplaceWriter>> ProgramReplaceWriter::begin(const DvrDatabase& database,
                                                                            std::string source_id,
                                                                            std::size_t expected_rows) {
  auto held = ZELMO_TRY(HeldWriteTransaction::begin(database));
  std::unique_ptr<ProgramReplaceWriter> writer(
      new ProgramReplaceWriter(database, std::move(held), std::move(source_id)));
  if (auto started = writer->start(expected_rows); !started) {
    writer->roll_back();
    return std::unexpected(std::move(started.error()));
  }
  return writer;
}

DbResult<void> ProgramReplaceWriter::start(std::size_t expected_rows) {
  const HeldWriteTransaction::Busy busy(held_);
  sqlite::Connection& c = held_.connection();
  auto share = ZELMO_TRY(program_share(c, source_id_));
  const bool rebuild = worth_rebuilding_indexes(share, expected_rows);
  if (rebuild) {
    dropped_ = ZELMO_TRY(drop_rebuildable_indexes(c, "programs"));
    // The search index follows after the commit, built whole on a thread of
    // its own, rather than row by row inside the write.
    search_set_aside_ = ZELMO_TRY(set_aside_programme_search(c));
  }
  counts_.deleted = ZELMO_TRY(delete_old_programs(c, source_id_, share, rebuild));
  static constexpr auto columns = detail::columns_of<BulkProgram>();
  static const std::string insert_sql = detail::insert_or_ignore_sql(description_of<BulkProgram>.table, columns);
  insert_ = ZELMO_TRY(c.prepare(insert_sql));
  return {};
}

DbResult<void> ProgramReplaceWriter::write(const std::vector<BulkProgram>& programs) {
  if (!held_.open()) return std::unexpected(DbError{"the replace is no longer open"});
  const HeldWriteTransaction::Busy busy(held_);
  sqlite::Connection& c = held_.connection();
  auto written = [&]() -> DbResult<void> {
    for (const BulkProgram* program : detail::in_key_order(programs)) {
      detail::Binder bind(insert_);
      detail::bind_fields(bind, *program);
      ZELMO_TRY(bind.result());
      ZELMO_TRY(insert_.run());
      if (c.changes() > 0) {
        ++counts_.inserted;
      } else {
        ++skipped_;
      }
    }
    return {};
  }();
  if (!written) roll_back();
  return written;
}

DbResult<BulkWriteResult> ProgramReplaceWriter::commit() {
  if (!held_.open()) return std::unexpected(DbError{"the replace is no longer open"});
  auto committed = [&]() -> DbResult<void> {
    const HeldWriteTransaction::Busy busy(held_);
    ZELMO_TRY(insert_.finalize());
    ZELMO_TRY(rebuild_indexes(held_.connection(), dropped_));
    return held_.commit();
  }();
  if (!committed) {
    roll_back();
    return std::unexpected(std::move(committed.error()));
  }
  if (search_set_aside_) {
    if (auto started = start_programme_search_build(database_); !started)
      base::log_error("Programme search index not built (built at the next start): " + started.error());
  }
  if (skipped_ > 0) base::log_info("Skipped " + std::to_string(skipped_) + " duplicate EPG programs");
  BulkWriteResult result = counts_;
  result.duration_ms = held_.busy_ms();
  base::log_info("Bulk replace programs for " + source_id_ + ": " + std::to_string(result.deleted) + " deleted, " +
                 std::to_string(result.inserted) + " inserted in " + std::to_string(result.duration_ms) + "ms");
  return result;
}

void ProgramReplaceWriter::roll_back() {
  (void)insert_.finalize();
  held_.roll_back();
}

ProgramReplaceWriter::~ProgramReplaceWriter() { roll_back(); }

DbResult<BulkWriteResult> bulk_replace_programs_db(const DvrDatabase& database, const std::string& source_id,
                                                   const std::vector<BulkProgram>& programs) {
  return retry_on_busy(database, [&]() -> DbResult<BulkWriteResult> {
    auto writer = ZELMO_TRY(ProgramReplaceWriter::begin(database, source_id, programs.size()));
    ZELMO_TRY(writer->write(programs));
    return writer->commit();
  });
}

DbResult<BulkWriteResult> bulk_upsert_channel_metadata_db(const DvrDatabase& database,
                                                          const std::vector<BulkChannelMetadata>& items) {
  return retry_on_busy(database, [&]() -> DbResult<BulkWriteResult> {
    auto start = std::chrono::steady_clock::now();
    auto connection = ZELMO_TRY(database.get_connection());
    const std::string timestamp = utc_timestamp_now();
    ZELMO_TRY(in_write_transaction(*connection, [&](sqlite::Connection& c) {
      return detail::upsert_each(c, detail::upsert_sql_of<BulkChannelMetadata>(), items,
                                 [&](detail::Binder& bind, const BulkChannelMetadata& m) {
                                   detail::bind_fields(bind, m, timestamp);
                                 });
    }));
    BulkWriteResult result{items.size(), 0, 0, detail::elapsed_ms(start)};
    base::log_info("[DB] Bulk upserted " + std::to_string(items.size()) + " channelMetadata rows in " +
                               std::to_string(result.duration_ms) + "ms");
    return result;
  });
}

}  // namespace zelmo::store
