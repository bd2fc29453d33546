#pragma once
// The bulk writers of the library tables. Each writes all its rows in one
// immediate transaction on a pooled connection and keeps the user's own
// columns as the record's description marks them.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "store/bulk_records.hpp"
#include "store/dvr_database.hpp"
#include "store/index_rebuild.hpp"

namespace zelmo::store {

// Channels and categories (retried while the database is busy).
DbResult<BulkWriteResult> bulk_upsert_channels_db(const DvrDatabase& database, const std::vector<BulkChannel>& channels);
DbResult<BulkWriteResult> bulk_upsert_categories_db(const DvrDatabase& database,
                                                    const std::vector<BulkCategory>& categories);
// Single attempt; any number of keys.
DbResult<std::uint64_t> bulk_delete_channels_db(const DvrDatabase& database, const std::vector<std::string>& stream_ids);
DbResult<std::uint64_t> bulk_delete_categories_db(const DvrDatabase& database,
                                                  const std::vector<std::string>& category_ids);

// Programme guide of one source, and probed channel facts (retried).
// Deletes the programmes a reload of the source replaces, inside the caller's
// transaction: all of the source's, except those of channels whose guide is
// pinned to another feed, which stay until they ended more than a day ago.
DbResult<std::uint64_t> delete_replaced_programs_in(sqlite::Connection& connection, const std::string& source_id);
DbResult<BulkWriteResult> bulk_replace_programs_db(const DvrDatabase& database, const std::string& source_id,
                                                   const std::vector<BulkProgram>& programs);

// A write transaction that stays open across calls, on a connection of its
// own: a write in parts (below) holds one from its first part to its commit.
// Its page cache has room for every page the write touches, and folding the
// log back into the file is left to a checkpoint after the commit; the
// connection goes back with its usual settings. Until the commit nobody sees
// any of it; `roll_back` or dropping it leaves the stored rows as they were.
// It keeps the time the writer worked (`Busy`), not the time it waited.
class HeldWriteTransaction {
 public:
  static DbResult<HeldWriteTransaction> begin(const DvrDatabase& database);
  HeldWriteTransaction(HeldWriteTransaction&& other) noexcept
      : database_(other.database_), connection_(std::move(other.connection_)), busy_(other.busy_) {
    other.connection_.reset();
  }
  HeldWriteTransaction& operator=(HeldWriteTransaction&&) = delete;
  ~HeldWriteTransaction() { roll_back(); }

  bool open() const { return connection_.has_value(); }
  sqlite::Connection& connection() { return **connection_; }
  // Commits and gives the connection back; a failed commit rolls back.
  DbResult<void> commit();
  void roll_back();
  std::uint64_t busy_ms() const {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(busy_).count());
  }

  // Adds the time of one step of the writer's work.
  struct Busy {
    explicit Busy(HeldWriteTransaction& held) : total_(held.busy_) {}
    ~Busy() { total_ += std::chrono::steady_clock::now() - since_; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    std::chrono::steady_clock::duration& total_;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
  };

 private:
  HeldWriteTransaction(const DvrDatabase& database, PooledConnection connection)
      : database_(database), connection_(std::move(connection)) {}
  void release();

  DvrDatabase database_;
  std::optional<PooledConnection> connection_;
  std::chrono::steady_clock::duration busy_{};
};

// The same replace written in parts, so that a guide can be written while
// its next part is still on its way, in one held write transaction from
// `begin` to `commit`. A failed part or dropping the writer leaves the
// stored guide as it was. One thread at a time.
class ProgramReplaceWriter {
 public:
  using Record = BulkProgram;
  // Takes a connection and begins the transaction; the source's old
  // programmes go at once. `expected_rows`, how many rows the parts will
  // bring, settles whether the indexes are made afresh at the commit.
  static DbResult<std::unique_ptr<ProgramReplaceWriter>> begin(const DvrDatabase& database, std::string source_id,
                                                               std::size_t expected_rows);
  ~ProgramReplaceWriter();
  ProgramReplaceWriter(const ProgramReplaceWriter&) = delete;
  ProgramReplaceWriter& operator=(const ProgramReplaceWriter&) = delete;

  // Inserts one part in key order; of two equal ids the first one written
  // stays. A failure rolls the whole replace back.
  DbResult<void> write(const std::vector<BulkProgram>& programs);
  // Makes the indexes set aside, commits and answers the counts of every
  // part; `duration_ms` is the time the writer worked, not the time it
  // waited for the parts.
  DbResult<BulkWriteResult> commit();
  void roll_back();

 private:
  ProgramReplaceWriter(const DvrDatabase& database, HeldWriteTransaction held, std::string source_id);
  DbResult<void> start(std::size_t expected_rows);

  DvrDatabase database_;
  HeldWriteTransaction held_;
  std::string source_id_;
  std::vector<IndexStatement> dropped_;
  bool search_set_aside_ = false;
  sqlite::Statement insert_;
  BulkWriteResult counts_;
  std::uint64_t skipped_ = 0;
};
DbResult<BulkWriteResult> bulk_upsert_channel_metadata_db(const DvrDatabase& database,
                                                          const std::vector<BulkChannelMetadata>& items);

// The VOD library (single attempt: the caller decides whether to retry).
struct VodCategoryRow {
  std::string category_id;
  std::string source_id;
  std::string name;
  std::string type;
  std::optional<std::int64_t> enabled;
  std::optional<std::int64_t> display_order;

  static constexpr auto record_description() {
    using C = VodCategoryRow;
    return describe<C>("VodCategoryRow", "vodCategories",
                       field<&C::category_id>("category_id").conflict_key(),
                       field<&C::source_id>("source_id"),
                       field<&C::name>("name"),
                       field<&C::type>("type"),
                       field<&C::enabled>("enabled").user(),
                       field<&C::display_order>("display_order").user());
  }
};

// The records of the library tables: the generic insert keeps the columns
// that their descriptions mark as the user's or as found earlier.
using LibraryRecords = std::tuple<BulkChannel, BulkCategory, BulkProgram, BulkChannelMetadata, SourceMetaUpdate,
                                  BulkMovie, BulkSeries, VodCategoryRow>;
DbResult<BulkWriteResult> bulk_upsert_movies_db(const DvrDatabase& database, const std::vector<BulkMovie>& movies);
DbResult<BulkWriteResult> bulk_upsert_series_db(const DvrDatabase& database, const std::vector<BulkSeries>& series);
DbResult<BulkWriteResult> bulk_upsert_vod_categories_db(const DvrDatabase& database,
                                                        const std::vector<VodCategoryRow>& categories);

// The same upserts inside a write transaction the caller holds on
// `connection`, for a sync that stores a whole source at once
// (`duration_ms` is 0, nothing is logged).
DbResult<BulkWriteResult> upsert_channels_in(sqlite::Connection& connection, const std::vector<BulkChannel>& channels);
DbResult<BulkWriteResult> upsert_categories_in(sqlite::Connection& connection,
                                               const std::vector<BulkCategory>& categories);

// Channels written in batches inside a write transaction the caller holds,
// for a sync that hands its rows over as it makes them. `finish` makes the
// links of the written channels' sources. The first batch decides, as
// `upsert_channels_in` does for its one batch, whether the table's indexes
// are set aside until `finish`: when the rows to come (`expected_rows`, or
// the first batch's when that is 0) outnumber twice the stored rows.
// A channel's link to one of its categories.
struct ChannelLink {
  std::string stream_id;
  std::string_view category_id;
};

class ChannelBatchWriter {
 public:
  explicit ChannelBatchWriter(sqlite::Connection& connection, std::size_t expected_rows = 0)
      : connection_(connection), expected_rows_(expected_rows) {}
  DbResult<void> write(const std::vector<BulkChannel>& batch);
  // Makes the set-aside indexes and the category links; `inserted` and
  // `updated` count every batch written.
  DbResult<BulkWriteResult> finish();
  // The same for a writer that knows every link of the one source it
  // wrote: `links`, ordered by stream id and then category id, without
  // repeats, become exactly that source's stored links. Only the difference
  // is written, and no category list is read back.
  DbResult<BulkWriteResult> finish(const std::string& source_id, const std::vector<ChannelLink>& links);

 private:
  DbResult<std::vector<IndexStatement>> make_set_aside_indexes();

  sqlite::Connection& connection_;
  std::size_t expected_rows_;
  bool first_ = true;
  std::vector<IndexStatement> set_aside_;
  std::set<std::string> sources_;
  BulkWriteResult counts_;
};
// A page's channels written in parts across calls, in one held write
// transaction from `begin` to `commit` (through ChannelBatchWriter, so they
// are kept exactly as the one-call upsert keeps them). A failed part or
// dropping the writer leaves the stored channels as they were. One thread
// at a time.
class ChannelUpsertWriter {
 public:
  using Record = BulkChannel;
  // `expected_rows`, how many channels the parts will bring, settles whether
  // the channel indexes are made afresh at the commit.
  static DbResult<std::unique_ptr<ChannelUpsertWriter>> begin(const DvrDatabase& database, std::size_t expected_rows);
  ChannelUpsertWriter(const ChannelUpsertWriter&) = delete;
  ChannelUpsertWriter& operator=(const ChannelUpsertWriter&) = delete;

  // Upserts one part; a failure rolls the whole write back.
  DbResult<void> write(const std::vector<BulkChannel>& channels);
  // Makes the set-aside indexes and the category links, commits and answers
  // the counts of every part (`duration_ms` as the guide's replace has it).
  DbResult<BulkWriteResult> commit();
  void roll_back();

 private:
  ChannelUpsertWriter(HeldWriteTransaction held, std::size_t expected_rows)
      : held_(std::move(held)), batches_(std::in_place, held_.connection(), expected_rows) {}

  HeldWriteTransaction held_;
  std::optional<ChannelBatchWriter> batches_;
};

DbResult<BulkWriteResult> upsert_movies_in(sqlite::Connection& connection, const std::vector<BulkMovie>& movies);
DbResult<BulkWriteResult> upsert_series_in(sqlite::Connection& connection, const std::vector<BulkSeries>& series);
DbResult<BulkWriteResult> upsert_vod_categories_in(sqlite::Connection& connection,
                                                   const std::vector<VodCategoryRow>& categories);

// Rows for any table named by the interface (retried), and one source's
// sync metadata (retried).
DbResult<BulkWriteResult> bulk_insert_db(const DvrDatabase& database, const BulkInsertRequest& request);
// Rows per statement of `bulk_insert_db` for a request of `columns` columns:
// as many as keep a statement under 30000 bound values, at least one.
std::size_t bulk_insert_rows_per_statement(std::size_t columns);
DbResult<void> update_source_meta_db(const DvrDatabase& database, const SourceMetaUpdate& meta);

// `name` in double quotes when it is made only of ASCII letters, digits and
// underscores; otherwise "Invalid SQL identifier: {name}".
DbResult<std::string> quote_identifier(std::string_view name);

// The current UTC time as RFC 3339 text with "+00:00" and only as many
// fraction digits (3, 6 or 9) as the time has.
std::string utc_timestamp_now();

}  // namespace zelmo::store
