/*
 * Stores guide channels and programmes in the library database, in one of two ways. Small loads go
 * batch by batch, each in a transaction of its own under a write lock shared by the process, with
 * pauses and retries on conflicts. A SourceGuideTransaction instead keeps the lock and one
 * connection from begin to commit: it sets indexes aside, clears a target's old rows before its
 * first batch, upserts, and rebuilds the indexes before COMMIT. Its calls run begin, then writes,
 * then commit, and a failed write rolls everything back. Guide share counts help decide whether a
 * load is large.
 */
#include "epg/epg_writes.hpp"
#include "epg/epg_timing.hpp"

#include <algorithm>
#include <set>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/try.hpp"
#include "store/bulk_writers.hpp"
#include "store/index_rebuild.hpp"
#include "store/programme_search.hpp"

namespace zelmo::epg {

using store::DbError;
using store::DbResult;
using store::sqlite::Connection;

namespace {

constexpr const char* kInsertEpgChannel = R"(INSERT OR REPLACE INTO epg_channels (id, display_name, icon_url, source_id)
             VALUES (?1, ?2, ?3, ?4))";

// A known id gets new texts and times but keeps the stream_id and source_id of its first insert.
// "end" is quoted because END is an SQL keyword.
constexpr const char* kUpsertProgram = R"(INSERT INTO programs (
            id, stream_id, title, subtitle, description, start, "end", source_id
        ) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)
        ON CONFLICT(id) DO UPDATE SET
            title = excluded.title,
            subtitle = excluded.subtitle,
            description = excluded.description,
            start = excluded.start,
            "end" = excluded."end")";

// One row per channel of source ?1 that is pinned to another feed; blank pins and pins to the
// source itself are left out. The reader below takes columns 1 and 2 by number, so their places
// must not shift.
constexpr const char* kPinKeptPrograms =
    "SELECT c.name, eco.epg_source_id, (SELECT COUNT(*) FROM programs p WHERE p.stream_id = eco.stream_id), "
    "(SELECT MAX(p.\"end\") FROM programs p WHERE p.stream_id = eco.stream_id) FROM epg_channel_overrides eco "
    "JOIN channels c ON c.stream_id = eco.stream_id WHERE c.source_id = ?1 AND eco.epg_source_id IS NOT NULL "
    "AND TRIM(eco.epg_source_id) != '' AND eco.epg_source_id != ?1";

// Put back after each step that ran with a timeout of 0, so the connection's next user waits for
// locks again.
constexpr int kPoolBusyTimeoutMs = 30'000;

// Binds an optional text as the empty text when absent: the guide tables
// never hold NULL in these columns.
DbResult<void> bind_or_empty(store::sqlite::Statement& statement, int index, const std::optional<std::string>& value) {
  // Not a default string_view: SQLite takes its null pointer for NULL.
  return statement.bind_borrowed_text(index, value ? std::string_view(*value) : std::string_view(""));
}

// The source's feed channels in place of its old ones (or merged into them),
// inside the caller's transaction. A channel that cannot be written is
// logged and left out.
DbResult<std::uint64_t> put_epg_channels(Connection& tx, const std::string& source_id,
                                         const std::vector<EpgChannel>& channels, bool replace = true) {
  // The delete shares the caller's transaction with the inserts, so a rollback brings the old list
  // back.
  if (replace) {
    auto remove = ZELMO_TRY(tx.prepare("DELETE FROM epg_channels WHERE source_id = ?1"));
    ZELMO_TRY(remove.bind_text(1, source_id));
    ZELMO_TRY(remove.run());
  }
  auto insert = ZELMO_TRY(tx.prepare(kInsertEpgChannel));
  std::uint64_t count = 0;
  for (const EpgChannel& channel : channels) {
    // ZELMO_TRY returns from the nearest function. Inside this lambda it ends one channel, not the
    // whole list.
    auto one = [&]() -> DbResult<void> {
      ZELMO_TRY(insert.bind_borrowed_text(1, channel.id));
      ZELMO_TRY(insert.bind_borrowed_text(2, channel.display_name));
      ZELMO_TRY(bind_or_empty(insert, 3, channel.icon_url));
      ZELMO_TRY(insert.bind_borrowed_text(4, source_id));
      return insert.run();
    }();
    if (one) {
      ++count;
    } else {
      base::log_warn("Failed to insert epg_channel " + channel.id + ": " + one.error().text());
      // A statement whose run failed must be reset before new values can be bound for the next
      // channel.
      insert.reset();
    }
  }
  ZELMO_TRY(insert.finalize());
  return count;
}

// The rows upserted inside the caller's transaction: `count` of them, the
// i-th's programme and stream id from `at(i)`. A row that cannot be written
// is skipped (with a warning unless it is a duplicate); a lock conflict
// stops the batch, for the caller to roll back.
template <class At>
DbResult<std::uint64_t> upsert_rows(Connection& tx, const std::string& source_id, std::size_t count, At&& at) {
  auto upsert = ZELMO_TRY(tx.prepare(kUpsertProgram));
  std::uint64_t written = 0;
  std::string id;
  for (std::size_t i = 0; i < count; ++i) {
    const auto [row, stream_id] = at(i);
    // The id is made from the stream and the start time, so loading the same programme again meets
    // its old row, and one programme on two streams gives two rows.
    assign_programme_id(id, stream_id, row.start);
    auto one = [&]() -> DbResult<void> {
      ZELMO_TRY(upsert.bind_borrowed_text(1, id));
      ZELMO_TRY(upsert.bind_borrowed_text(2, stream_id));
      ZELMO_TRY(upsert.bind_borrowed_text(3, row.title));
      ZELMO_TRY(bind_or_empty(upsert, 4, row.subtitle));
      ZELMO_TRY(bind_or_empty(upsert, 5, row.description));
      ZELMO_TRY(upsert.bind_borrowed_text(6, row.start));
      ZELMO_TRY(upsert.bind_borrowed_text(7, row.end));
      ZELMO_TRY(upsert.bind_borrowed_text(8, source_id));
      return upsert.run();
    }();
    if (one) {
      ++written;
      continue;
    }
    upsert.reset();
    const std::string& text = one.error().text();
    // The upsert settles conflicts on id itself, so what arrives here is a clash on some other
    // unique key.
    if (text.find("UNIQUE constraint failed") != std::string::npos) continue;
    // Skipping would be wrong here: the following rows would likely meet the same lock, and the
    // batch would commit with holes.
    if (is_locked_or_busy(text)) return std::unexpected(one.error());
    base::log_warn("Failed to insert program for stream " + std::string(stream_id) + ": " + text);
  }
  ZELMO_TRY(upsert.finalize());
  return written;
}

// Holds a reference and a view only, so it must not outlive the batch it points into. It lets
// plain batches, whose rows carry their stream, and routed rows, whose stream is given apart,
// share upsert_rows.
struct RowAndStream {
  const ProgramRow& row;
  std::string_view stream_id;
};

DbResult<std::uint64_t> upsert_programs(Connection& tx, const std::string& source_id, const ProgramBatch& rows) {
  return upsert_rows(tx, source_id, rows.size(),
                     [&](std::size_t i) { return RowAndStream{rows[i], rows[i].stream_id}; });
}

}  // namespace

// Created on first use and shared by the process. The mutex is not recursive: a thread with an
// open SourceGuideTransaction would block forever if it called insert_batch_locked.
std::mutex& epg_write_lock() {
  static std::mutex lock;
  return lock;
}

// Judges by the message text, ignoring case: "Database is locked" and "SQLITE_BUSY" both count.
bool is_locked_or_busy(std::string_view error_text) {
  const std::string lower = base::ascii_lower(error_text);
  return lower.find("database is locked") != std::string::npos || lower.find("busy") != std::string::npos;
}

DbResult<std::uint64_t> replace_epg_channels(const store::DvrDatabase& database, const std::string& source_id,
                                             const std::vector<EpgChannel>& channels, bool replace) {
  // The transaction sits inside the retry, so each attempt repeats the delete and the inserts from
  // the start.
  auto written = with_epg_write_retry(database, [&](Connection& c) -> DbResult<std::uint64_t> {
    return store::in_write_transaction(
        c, [&](Connection& tx) { return put_epg_channels(tx, source_id, channels, replace); });
  });
  if (written) base::log_info("[EPG] Inserted " + std::to_string(*written) + " epg_channels for source " + source_id);
  return written;
}

DbResult<std::uint64_t> delete_old_programs(const store::DvrDatabase& database, const std::string& source_id) {
  return with_epg_write_retry(database, [&](Connection& c) { return store::delete_replaced_programs_in(c, source_id); });
}

// Makes a single attempt and takes no lock; insert_batch_locked adds both the lock and the
// retries.
DbResult<std::uint64_t> insert_program_batch(const store::DvrDatabase& database, const std::string& source_id,
                                             const ProgramBatch& rows, const AlsoInTransaction& also) {
  auto connection = ZELMO_TRY(database.get_connection());
  Connection& c = *connection;
  // A conflict is reported at once instead of being waited out inside SQLite, where epg_write_lock
  // would stay held all the while.
  ZELMO_TRY(c.set_busy_timeout(0));
  // The result is kept rather than passed through ZELMO_TRY, so the timeout is put back after a
  // failure too.
  auto written = store::in_write_transaction(c, [&](Connection& tx) -> DbResult<std::uint64_t> {
    auto count = ZELMO_TRY(upsert_programs(tx, source_id, rows));
    // Runs in the same transaction as the rows, so its failure fails the batch with them.
    if (also) ZELMO_TRY(also(tx));
    return count;
  });
  (void)c.set_busy_timeout(kPoolBusyTimeoutMs);
  return written;
}

DbResult<BatchWritten> insert_batch_locked(const store::DvrDatabase& database, const std::string& source_id,
                                           const ProgramBatch& rows, const AlsoInTransaction& also) {
  std::uint64_t waited = 0;
  for (;;) {
    const auto asked = std::chrono::steady_clock::now();
    DbResult<std::uint64_t> written;
    {
      // The lock is released at the end of this block, before the pause, so other writers can get
      // in between attempts.
      std::lock_guard lock(epg_write_lock());
      waited += ms_since(asked);
      written = insert_program_batch(database, source_id, rows, also);
    }
    if (written) return BatchWritten{*written, waited};
    // The budget covers waits for the lock as well as pauses, and is checked only after a failed
    // attempt, so at least one attempt is made. Errors other than conflicts end the loop at once.
    if (!is_locked_or_busy(written.error().text()) ||
        waited >= static_cast<std::uint64_t>(kBatchWaitBudget.count()))
      return std::unexpected(written.error());
    database.sleep(kBatchRetryPause);
    waited += static_cast<std::uint64_t>(kBatchRetryPause.count());
  }
}

// Serves the log only: a failure to count is a warning and does not reach the caller.
void count_pin_kept_programs(const store::DvrDatabase& database, const std::string& source_id) {
  struct Kept {
    std::uint64_t rows = 0;
    std::uint64_t channels = 0;
    // A set, so a feed that several channels are pinned to is listed once.
    std::set<std::string> feeds;
  };
  auto counted = with_db_retry(database, [&]() -> DbResult<Kept> {
    auto connection = ZELMO_TRY(database.get_connection());
    auto query = ZELMO_TRY(connection->prepare(kPinKeptPrograms));
    ZELMO_TRY(query.bind_text(1, source_id));
    Kept kept;
    while (ZELMO_TRY(query.step())) {
      ++kept.channels;
      kept.rows += static_cast<std::uint64_t>(std::max<std::int64_t>(0, query.column_int64(2)));
      kept.feeds.insert(query.column_text(1));
    }
    return kept;
  });
  if (!counted) {
    base::log_warn("[EPG] Could not count pin-kept programs for source " + source_id + ": " + counted.error().text());
    return;
  }
  if (counted->channels == 0) return;
  std::string list;
  std::size_t shown = 0;
  for (const std::string& feed : counted->feeds) {
    // Names at most three feeds. With pins to a, b, c, d and e the log shows "a, b, c, +2 more".
    if (shown == 3) break;
    if (shown++ > 0) list += ", ";
    list += feed;
  }
  std::string suffix;
  if (counted->feeds.size() > 3) suffix = ", +" + std::to_string(counted->feeds.size() - 3) + " more";
  base::log_info("[EPG] Feed locks kept " + std::to_string(counted->rows) + " row(s) for " +
                 std::to_string(counted->channels) + " channel(s) of source " + source_id + " over the wipe (pinned to: " +
                 list + suffix + ")");
}

DbResult<GuideShare> read_guide_share(const store::DvrDatabase& database, const std::string& source_id) {
  auto connection = ZELMO_TRY(database.get_connection());
  // The comparison yields 1 or 0, so its sum counts the source's own rows; on an empty table the
  // sum is NULL, which coalesce turns into 0. With 100 rows, 30 of them its own, the share is 30
  // own and 70 other.
  auto count = ZELMO_TRY(connection->prepare("SELECT count(*), coalesce(sum(source_id = ?1), 0) FROM programs"));
  ZELMO_TRY(count.bind_text(1, source_id));
  if (!ZELMO_TRY(count.step())) return GuideShare{};
  const auto own = std::max<std::int64_t>(0, count.column_int64(1));
  // Raised to at least own, so the subtraction below cannot go negative and wrap.
  const auto all = std::max<std::int64_t>(own, count.column_int64(0));
  return GuideShare{static_cast<std::uint64_t>(own), static_cast<std::uint64_t>(all - own)};
}

// Counts for several sources in one pass over the groups. For ids a and b and groups a 30, b 20
// and c 50, own is 50 and the rest 50. Rows without a source count as the rest.
DbResult<GuideShare> read_guide_share(const store::DvrDatabase& database,
                                     const std::vector<std::string>& source_ids) {
  auto connection = ZELMO_TRY(database.get_connection());
  auto count = ZELMO_TRY(connection->prepare("SELECT source_id, count(*) FROM programs GROUP BY source_id"));
  std::uint64_t all = 0;
  std::uint64_t own = 0;
  while (ZELMO_TRY(count.step())) {
    const auto rows = static_cast<std::uint64_t>(std::max<std::int64_t>(0, count.column_int64(1)));
    all += rows;
    if (!count.column_is_null(0) &&
        std::find(source_ids.begin(), source_ids.end(), count.column_text(0)) != source_ids.end())
      own += rows;
  }
  return GuideShare{own, all - own};
}

DbResult<bool> is_large_guide_load(const store::DvrDatabase& database, const std::string& source_id,
                                   std::uint64_t incoming) {
  return ZELMO_TRY(read_guide_share(database, source_id)).large_with(incoming);
}

DbResult<bool> is_large_guide_load(const store::DvrDatabase& database, const std::vector<std::string>& source_ids,
                                   std::uint64_t incoming) {
  return ZELMO_TRY(read_guide_share(database, source_ids)).large_with(incoming);
}

// The form for one source, where a failed delete of old rows ends the whole load.
SourceGuideTransaction::SourceGuideTransaction(const store::DvrDatabase& database, std::string source_id,
                                               bool clear_existing)
    : SourceGuideTransaction(database, {GuideTarget{std::move(source_id), clear_existing}}, false) {}

// The sizes below are read from the member, since the parameter has been moved from; targets_ must
// therefore be declared before by_target_ and started_ in the class.
SourceGuideTransaction::SourceGuideTransaction(const store::DvrDatabase& database, std::vector<GuideTarget> targets,
                                               bool tolerate_failed_deletes)
    : database_(database),
      targets_(std::move(targets)),
      tolerate_failed_deletes_(tolerate_failed_deletes),
      by_target_(targets_.size()),
      started_(targets_.size(), false) {}

// A transaction dropped without a commit, for instance on an early return, is rolled back here.
SourceGuideTransaction::~SourceGuideTransaction() { end(); }

// Does nothing when no connection is held, so it may be called twice. The lock goes last: the next
// writer enters only once the rollback is done and the connection is given up.
void SourceGuideTransaction::end() {
  if (!connection_) return;
  Connection& c = **connection_;
  // After a successful COMMIT no transaction is open, so this acts only on the failure paths.
  if (c.in_transaction()) (void)c.exec("ROLLBACK");
  settings_.reset();
  (void)c.exec("PRAGMA wal_autocheckpoint = " + std::to_string(store::kWalAutocheckpointPages));
  connection_.reset();
  if (lock_.owns_lock()) lock_.unlock();
}

// Answers true when the transaction is open and false for a conflict worth another try. With last
// set, the conflict itself is returned as the error. In both failing cases the lock and the
// connection are given up again.
DbResult<bool> SourceGuideTransaction::try_begin(bool last) {
  if (connection_) return true;
  const auto asked = std::chrono::steady_clock::now();
  lock_ = std::unique_lock(epg_write_lock());
  written_.lock_wait_ms += ms_since(asked);
  auto connection = database_.get_connection();
  if (!connection) {
    lock_.unlock();
    return std::unexpected(connection.error());
  }
  connection_.emplace(std::move(*connection));
  Connection& c = **connection_;
  settings_.emplace(c);
  (void)c.set_busy_timeout(0);
  // Asks for SQLite's write lock right away, so a conflict shows here, before work is done, and
  // not at the first row.
  auto begun = c.exec("BEGIN IMMEDIATE");
  (void)c.set_busy_timeout(kPoolBusyTimeoutMs);
  if (!begun) {
    settings_.reset();
    connection_.reset();
    lock_.unlock();
    if (!is_locked_or_busy(begun.error().text()) || last) return std::unexpected(begun.error());
    return false;
  }
  // A guide touches far more pages than one commit should fold back into
  // the file on the writer's time; a background checkpoint does it after.
  (void)c.exec("PRAGMA wal_autocheckpoint = 0");
  // Both steps run inside the transaction, so a rollback brings the dropped indexes back.
  auto prepared = [&]() -> DbResult<void> {
    set_aside_ = ZELMO_TRY(store::drop_rebuildable_indexes(c, "programs"));
    // The search index follows such a guide after its commit, built whole on
    // a thread of its own, rather than row by row inside the write.
    search_set_aside_ = ZELMO_TRY(store::set_aside_programme_search(c));
    return {};
  }();
  if (!prepared) {
    end();
    return std::unexpected(prepared.error());
  }
  return true;
}

DbResult<void> SourceGuideTransaction::begin() {
  std::uint64_t paused = 0;
  // Only pauses count towards the budget here, not waits for the lock. With a pause of 100 ms and
  // a budget of 250 ms, attempts would follow pauses totalling 0, 100, 200 and 300, and the last
  // one would return its conflict.
  while (!ZELMO_TRY(try_begin(paused >= static_cast<std::uint64_t>(kBatchWaitBudget.count())))) {
    database_.sleep(kBatchRetryPause);
    paused += static_cast<std::uint64_t>(kBatchRetryPause.count());
    written_.lock_wait_ms += static_cast<std::uint64_t>(kBatchRetryPause.count());
  }
  return {};
}

DbResult<void> SourceGuideTransaction::before_rows_of(std::size_t target) {
  // Old rows go once, before the target's first batch; a second delete could take rows just
  // written. A target that is never written to keeps its old programmes.
  if (started_[target]) return {};
  started_[target] = true;
  const GuideTarget& t = targets_[target];
  if (!t.clear_existing) return {};
  Connection& c = **connection_;
  if (!tolerate_failed_deletes_) {
    by_target_[target].deleted = ZELMO_TRY(store::delete_replaced_programs_in(c, t.source_id));
    written_.deleted += *by_target_[target].deleted;
    return {};
  }
  // The savepoint confines a failed delete to itself, so the work of the other targets survives.
  ZELMO_TRY(c.exec("SAVEPOINT old_programs"));
  auto deleted = store::delete_replaced_programs_in(c, t.source_id);
  if (!deleted) {
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so it has to be released as
    // well.
    ZELMO_TRY(c.exec("ROLLBACK TO old_programs; RELEASE old_programs"));
    base::log_warn("[EPG] Failed to delete old programs for source " + t.source_id + ": " + deleted.error().text() +
                   "; storing the new programmes over the old ones");
    return {};
  }
  ZELMO_TRY(c.exec("RELEASE old_programs"));
  // Set only after a delete that worked, so an empty value means "not deleted", as distinct from 0
  // rows.
  by_target_[target].deleted = *deleted;
  written_.deleted += *deleted;
  return {};
}

// Needs an open transaction, since connection_ is used unchecked. An error ends it for all
// targets, so no write or commit may follow one.
template <class Upsert>
DbResult<void> SourceGuideTransaction::write_rows(std::size_t target, Upsert&& upsert) {
  // The clock starts before the delete of old rows, so insert_ms includes that delete.
  if (!first_batch_at_) first_batch_at_ = std::chrono::steady_clock::now();
  auto rows = [&]() -> DbResult<std::uint64_t> {
    ZELMO_TRY(before_rows_of(target));
    return upsert(**connection_, targets_[target].source_id);
  }();
  if (!rows) {
    end();
    return std::unexpected(rows.error());
  }
  by_target_[target].inserted += *rows;
  written_.inserted += *rows;
  return {};
}

DbResult<void> SourceGuideTransaction::write(std::size_t target, const ProgramBatch& batch) {
  return write_rows(target, [&](Connection& c, const std::string& source_id) {
    return upsert_programs(c, source_id, batch);
  });
}

DbResult<void> SourceGuideTransaction::write(std::size_t target, const std::vector<RoutedRow>& rows) {
  return write_rows(target, [&](Connection& c, const std::string& source_id) {
    // A routed row points to its programme and names the stream apart, so one parsed row can serve
    // several streams.
    return upsert_rows(c, source_id, rows.size(),
                       [&](std::size_t i) { return RowAndStream{*rows[i].row, rows[i].stream_id}; });
  });
}

// Loses at most the channel list: if it cannot be written, the savepoint restores the old list and
// the programmes can still be committed. Only a failure of the savepoint statements is returned.
DbResult<void> put_epg_channels_or_keep(Connection& c, const std::string& source_id,
                                        const std::vector<EpgChannel>& channels, bool replace) {
  ZELMO_TRY(c.exec("SAVEPOINT epg_channels"));
  if (auto put = put_epg_channels(c, source_id, channels, replace); put) {
    ZELMO_TRY(c.exec("RELEASE epg_channels"));
    base::log_info("[EPG] Inserted " + std::to_string(*put) + " epg_channels for source " + source_id);
  } else {
    ZELMO_TRY(c.exec("ROLLBACK TO epg_channels; RELEASE epg_channels"));
    base::log_warn("[EPG] Failed to insert epg_channels for source " + source_id + ": " + put.error().text());
  }
  return {};
}

// Gives the channels to the first target, so it suits transactions made for one source.
DbResult<SourceGuideWritten> SourceGuideTransaction::commit(const std::vector<EpgChannel>& channels) {
  return commit(
      [&](Connection& c) -> DbResult<void> {
        // A feed without channel elements leaves the source's list as it
        // was; an additional guide (not clearing) adds its channels to the list.
        if (channels.empty()) return {};
        return put_epg_channels_or_keep(c, targets_[0].source_id, channels, targets_[0].clear_existing);
      },
      {});
}

DbResult<SourceGuideWritten> SourceGuideTransaction::commit(const InTransaction& before_indexes,
                                                           const InTransaction& after_indexes) {
  Connection& c = **connection_;
  // The order matters: the first hook still works without the indexes, the second has them, and
  // COMMIT comes last. A failure skips the remaining steps, and end() below then rolls the
  // transaction back.
  auto finished = [&]() -> DbResult<void> {
    if (before_indexes) ZELMO_TRY(before_indexes(c));
    ZELMO_TRY(build_programs_indexes_in(c, set_aside_));
    if (after_indexes) ZELMO_TRY(after_indexes(c));
    return c.exec("COMMIT");
  }();
  // Read before end(), so the time covers the index build and the COMMIT but not the cleanup.
  if (first_batch_at_) written_.insert_ms = ms_since(*first_batch_at_);
  end();
  if (!finished) return std::unexpected(finished.error());
  // Automatic checkpoints were off during the load, so one is asked for now that the lock is free.
  database_.checkpoint_soon();
  if (search_set_aside_) {
    // The rows are already committed at this point, so a search build that does not start is
    // logged and the commit still reports success.
    if (auto started = store::start_programme_search_build(database_); !started)
      base::log_error("[EPG] Programme search index not built (built at the next start): " + started.error());
  }
  return written_;
}

// Consumes the batches as it goes. After an error the written ones are already empty, so the
// caller cannot try again with the same vector.
DbResult<SourceGuideWritten> write_source_guide(const store::DvrDatabase& database, const std::string& source_id,
                                               bool clear_existing, const std::vector<EpgChannel>& channels,
                                               std::vector<ProgramBatch>& batches, const GuideBatchProgress& progress) {
  SourceGuideTransaction transaction(database, source_id, clear_existing);
  ZELMO_TRY(transaction.begin());
  std::uint64_t done = 0;
  for (ProgramBatch& batch : batches) {
    ZELMO_TRY(transaction.write(batch));
    // Swapping with a fresh batch gives up the written rows right away, so memory falls while the
    // guide goes in.
    ProgramBatch().swap(batch);
    // Counts batches from 1 and reports rows that are not committed yet.
    if (progress) progress(++done, transaction.inserted());
  }
  batches.clear();
  return transaction.commit(channels);
}

}  // namespace zelmo::epg
