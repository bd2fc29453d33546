#pragma once
// The guide's writes into the library database: one process-wide lock that
// lets a single desktop guide writer touch `zelmo.db` at a time, the rule
// that retries a write the database engine refused as locked or busy, and
// the three writers of `epg_channels` and `programs`.
//
// Lock order: the guide write lock first, then one pooled connection; the
// connection goes back before the lock is released, and pauses between tries
// are taken with neither held.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "epg/bulk_load.hpp"
#include "epg/xmltv_parser.hpp"
#include "store/dvr_database.hpp"
#include "store/index_rebuild.hpp"

namespace zelmo::epg {

// Held by every desktop writer of guide rows while it writes.
std::mutex& epg_write_lock();

// Whether a failure is a passing lock conflict: its text, lower-cased,
// holds "database is locked" or "busy" ("database table is locked" does not).
bool is_locked_or_busy(std::string_view error_text);

inline constexpr int kWriteAttempts = 5;
inline constexpr std::chrono::milliseconds kBatchRetryPause{250};
inline constexpr std::chrono::milliseconds kBatchWaitBudget{120'000};

// Runs `attempt()` (answering a DbResult) up to five times while it fails
// with a lock conflict, pausing 100, 200, 300 and 400 ms on the database's
// sleeper in between; any other failure is answered at once.
template <class Attempt>
auto with_db_retry(const store::DvrDatabase& database, Attempt&& attempt) -> std::invoke_result_t<Attempt&> {
  for (int n = 1;; ++n) {
    auto result = attempt();
    if (result || !is_locked_or_busy(result.error().text()) || n == kWriteAttempts) return result;
    database.sleep(std::chrono::milliseconds(100 * n));
  }
}

// `with_db_retry` where every attempt holds the guide write lock and one
// pooled connection, on which `work(connection)` runs.
template <class Work>
auto with_epg_write_retry(const store::DvrDatabase& database, Work&& work)
    -> std::invoke_result_t<Work&, store::sqlite::Connection&> {
  using Result = std::invoke_result_t<Work&, store::sqlite::Connection&>;
  return with_db_retry(database, [&]() -> Result {
    std::lock_guard lock(epg_write_lock());
    auto connection = database.get_connection();
    if (!connection) return Result(std::unexpected(connection.error()));
    return work(**connection);
  });
}

struct BatchWritten {
  std::uint64_t rows = 0;
  // Time blocked on the guide write lock plus the pauses after busy tries.
  std::uint64_t lock_wait_ms = 0;
};

// The id a programme row is stored under: its stream id, "_" and its start
// (into `id`, whose buffer a loop over many rows reuses).
inline void assign_programme_id(std::string& id, std::string_view stream_id, std::string_view start) {
  id.assign(stream_id).append("_").append(start);
}

// More work for the transaction that writes a batch, run after its rows;
// a failure rolls the rows back too.
using AlsoInTransaction = std::function<store::DbResult<void>(store::sqlite::Connection&)>;

// Writes one batch of the source's programmes under the guide write lock;
// a batch the database refused as busy is rolled back whole and tried again
// after 250 ms, until 120 s of waiting have been spent.
store::DbResult<BatchWritten> insert_batch_locked(const store::DvrDatabase& database, const std::string& source_id,
                                                  const ProgramBatch& rows, const AlsoInTransaction& also = {});

// Replaces the source's rows of `epg_channels` with the feed's channels (in
// one transaction; retried under the lock). Answers how many were written.
// With `replace` false the feed's channels are merged into the source's
// list instead (one row per source and channel id), so that a second feed
// filling gaps keeps the channels of the source's own.
store::DbResult<std::uint64_t> replace_epg_channels(const store::DvrDatabase& database, const std::string& source_id,
                                                    const std::vector<EpgChannel>& channels, bool replace = true);

// Deletes the source's programmes before a reload, except those of channels
// pinned to another feed that ended less than a day ago (retried under the
// lock). Answers how many went.
store::DbResult<std::uint64_t> delete_old_programs(const store::DvrDatabase& database, const std::string& source_id);

// One batch in one transaction on a connection that fails at once when the
// database is locked (the caller waits instead). Holds no lock itself.
store::DbResult<std::uint64_t> insert_program_batch(const store::DvrDatabase& database, const std::string& source_id,
                                                    const ProgramBatch& rows, const AlsoInTransaction& also = {});

// Whether a guide of `incoming` rows is at least as large as what the
// programme table keeps of other sources: then writing it in one
// transaction with the secondary indexes made afresh afterwards is several
// times faster than keeping them up to date batch by batch.
store::DbResult<bool> is_large_guide_load(const store::DvrDatabase& database, const std::string& source_id,
                                          std::uint64_t incoming);

// The same for the rows of several sources written together.
store::DbResult<bool> is_large_guide_load(const store::DvrDatabase& database, const std::vector<std::string>& source_ids,
                                          std::uint64_t incoming);

// The programme rows the table keeps of the source and of all others, for
// the rule above.
struct GuideShare {
  std::uint64_t own = 0;
  std::uint64_t others = 0;
  bool large_with(std::uint64_t incoming) const { return own + incoming >= others; }
};
store::DbResult<GuideShare> read_guide_share(const store::DvrDatabase& database, const std::string& source_id);
// The same for several sources written together: `own` counts the rows of
// all of them.
store::DbResult<GuideShare> read_guide_share(const store::DvrDatabase& database,
                                             const std::vector<std::string>& source_ids);

struct SourceGuideWritten {
  std::uint64_t deleted = 0;
  std::uint64_t inserted = 0;
  std::uint64_t lock_wait_ms = 0;
  std::uint64_t insert_ms = 0;
};

// Called after each batch written: the batches and rows so far.
using GuideBatchProgress = std::function<void(std::uint64_t batches, std::uint64_t rows)>;

// A source whose guide a transaction below writes, and whether its old
// programmes go before its first row.
struct GuideTarget {
  std::string source_id;
  bool clear_existing = false;
};

struct TargetWritten {
  std::uint64_t inserted = 0;
  // Set once the old programmes went; none when they were kept (not
  // clearing, no rows for the source, or a deletion that failed).
  std::optional<std::uint64_t> deleted;
};

// A row of a guide held once for several sources: the programme and the
// stream id it is stored under for one of them.
struct RoutedRow {
  const ProgramRow* row = nullptr;
  std::string_view stream_id;
};

// One source's large guide (see above), or the guides of several sources
// filled from one feed, written in one transaction under the guide write
// lock, batch by batch as the batches come: `begin` takes the lock and the
// database's write lock and sets the secondary indexes aside; `write`
// upserts a batch of one source, deleting that source's old programmes
// first (when clearing) at its first batch, so that a source the feed brings
// nothing for keeps its guide; `commit` puts the feed's channels in
// (replacing the source's list when clearing, merged otherwise; a failure
// there is logged and the programmes still kept; an empty list leaves the
// source's as it was), makes the indexes again and commits. Whatever ends it
// otherwise (a failed step, or the object dropped before `commit`) rolls all
// of it back, for every source, so each stored guide is either wholly old or
// wholly new.
class SourceGuideTransaction {
 public:
  SourceGuideTransaction(const store::DvrDatabase& database, std::string source_id, bool clear_existing);
  // With `tolerate_failed_deletes`, a source whose old programmes cannot be
  // deleted has its new rows stored over them (logged) and the others go
  // on; otherwise that failure ends the transaction.
  SourceGuideTransaction(const store::DvrDatabase& database, std::vector<GuideTarget> targets,
                         bool tolerate_failed_deletes);
  ~SourceGuideTransaction();
  SourceGuideTransaction(const SourceGuideTransaction&) = delete;
  SourceGuideTransaction& operator=(const SourceGuideTransaction&) = delete;

  // One try: false (nothing done, no lock kept) when the database was busy,
  // unless `last`, when that is the failure.
  store::DbResult<bool> try_begin(bool last = false);
  // Tries every 250 ms while the database is busy, for up to 120 s, with
  // neither lock held in the pauses.
  store::DbResult<void> begin();
  bool begun() const { return connection_.has_value(); }
  store::DbResult<void> write(const ProgramBatch& batch) { return write(0, batch); }
  store::DbResult<void> write(std::size_t target, const ProgramBatch& batch);
  store::DbResult<void> write(std::size_t target, const std::vector<RoutedRow>& rows);
  store::DbResult<SourceGuideWritten> commit(const std::vector<EpgChannel>& channels);
  // More work inside the transaction, before the indexes are made again and
  // after (when the programme table can be searched by stream again).
  using InTransaction = std::function<store::DbResult<void>(store::sqlite::Connection&)>;
  store::DbResult<SourceGuideWritten> commit(const InTransaction& before_indexes, const InTransaction& after_indexes);
  std::uint64_t inserted() const { return written_.inserted; }
  const std::vector<GuideTarget>& targets() const { return targets_; }
  const std::vector<TargetWritten>& written_by_target() const { return by_target_; }

 private:
  void end();
  store::DbResult<void> before_rows_of(std::size_t target);
  template <class Upsert>
  store::DbResult<void> write_rows(std::size_t target, Upsert&& upsert);

  const store::DvrDatabase& database_;
  std::vector<GuideTarget> targets_;
  bool tolerate_failed_deletes_ = false;
  std::vector<TargetWritten> by_target_;
  std::vector<bool> started_;
  std::unique_lock<std::mutex> lock_;
  std::optional<store::PooledConnection> connection_;
  std::optional<IndexBuildSettings> settings_;  // on `connection_`, dropped before it
  std::vector<store::IndexStatement> set_aside_;
  bool search_set_aside_ = false;
  std::optional<std::chrono::steady_clock::time_point> first_batch_at_;
  SourceGuideWritten written_;
};

// The source's feed channels in place of its old ones (`replace`) or merged
// into them, inside the caller's transaction, in a savepoint of its own: a
// failure is logged and leaves the source's list as it was.
store::DbResult<void> put_epg_channels_or_keep(store::sqlite::Connection& connection, const std::string& source_id,
                                               const std::vector<EpgChannel>& channels, bool replace);

// A large guide (see above) in one transaction under the guide write lock:
// old programmes out and `epg_channels` replaced (when `clear_existing`;
// otherwise the channels are merged in; a failure there is logged and the
// programmes still written; an empty list leaves the source's as it was), the batches
// upserted in order (each released once written) while the secondary
// indexes are set aside, then the indexes made again. Any failure rolls all of it
// back, so the stored guide is either wholly old or wholly new. Only the
// start is retried while the database is busy (every 250 ms for up to 120 s,
// as a batch); once begun, the transaction holds the database's write lock
// to its end.
store::DbResult<SourceGuideWritten> write_source_guide(const store::DvrDatabase& database, const std::string& source_id,
                                                      bool clear_existing, const std::vector<EpgChannel>& channels,
                                                      std::vector<ProgramBatch>& batches,
                                                      const GuideBatchProgress& progress);

// Logs how many of the source's programmes outlived a wipe because their
// channels are pinned to other feeds.
void count_pin_kept_programs(const store::DvrDatabase& database, const std::string& source_id);

}  // namespace zelmo::epg
