#pragma once
// Storing what a sync downloaded: the rows go through the library's bulk
// writers (so the user's columns are kept exactly as they keep them), then
// the source's rows that the provider no longer lists are removed, all in
// one transaction, so a failure leaves the source as it was. A failed
// download never deletes anything: the Xtream syncs come here after the
// whole answer was read, the M3U sync writes its rows as the body arrives
// and is parsed, inside the transaction.
//
// An answer that lists nothing is not taken as "the provider dropped
// everything" when the source has rows: those are kept and the sync answers
// "the provider returned no channels; keeping the existing ones" (movies,
// series alike). A source without rows takes an empty answer as a success.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include "store/bulk_records.hpp"
#include "store/bulk_writers.hpp"
#include "store/dvr_database.hpp"

namespace zelmo::sync {

// How far a live sync has come: the channels read so far, and the whole
// when it is known (an M3U download counts its entries as they arrive, so
// storing them then has a total; an Xtream list is counted as it is read).
using ChannelProgress = std::function<void(std::size_t done, std::optional<std::size_t> total)>;

struct LiveWrite {
  store::BulkWriteResult channels;    // `deleted`: stale channels removed
  store::BulkWriteResult categories;  // `deleted`: stale categories removed
};

// Errors: "Saving the categories failed: {e}", "Saving the channels
// failed: {e}", "Removing old channels failed: {e}", and the refusal of no
// channels for a source that has some.
std::expected<LiveWrite, std::string> write_live_source(const store::DvrDatabase& database,
                                                        const std::string& source_id,
                                                        const std::vector<store::BulkCategory>& categories,
                                                        const std::vector<store::BulkChannel>& channels);

// "the provider returned no {what}; keeping the existing ones"
std::string kept_on_empty(std::string_view what);

// An error of a stream's body that is not the database's: answered as it is.
std::unexpected<store::DbError> refused(std::string text);

// A stored channel of the source, as the M3U id rule reads it.
struct StoredChannel {
  std::string_view stream_id;
  std::string_view tvg_id;  // `epg_channel_id`
  std::string_view url;     // `direct_url`
  std::string_view name;
  std::string_view category_id;  // the first of `category_ids`, or empty
  std::int64_t provider_order = 0;  // its place in the playlist; unknown: last
  // `channel_fingerprint` of the stored values; kChangesOnWrite when the
  // upsert would change the row whatever it brings.
  std::uint64_t fingerprint = 0;
};

// What no row's fingerprint is.
inline constexpr std::uint64_t kChangesOnWrite = 0;

// A hash of the columns a sync's upsert of `row` sets, with their kinds
// (null, integer, text). A stored channel whose fingerprint equals its new
// row's is left exactly as it is by the upsert, so a resync need not send
// it to the database at all.
std::uint64_t channel_fingerprint(const store::BulkChannel& row);

// The first element of a stored `category_ids` list when it is a string,
// as SQLite's json_extract(list, '$[0]') reads it; empty otherwise (a list
// that is not valid JSON included).
std::string first_category_of(std::string_view list);

// The source's stored channels, in no particular order, on a connection in
// a transaction or not (outside one, each statement reads its own state).
store::DbResult<std::size_t> count_stored_channels(store::sqlite::Connection& connection, const std::string& source_id);
store::DbResult<void> read_stored_channels(store::sqlite::Connection& connection, const std::string& source_id,
                                           const std::function<void(const StoredChannel&)>& each);

// A number that changes whenever another connection commits to the
// library (SQLite's data_version): equal before a read and at the start of
// a later transaction on the same connection, nobody wrote in between.
store::DbResult<std::int64_t> data_version(store::sqlite::Connection& connection);

// A live source written while its rows are made, inside the transaction of
// `in_live_source_stream`.
class LiveSourceStream {
 public:
  LiveSourceStream(store::sqlite::Connection& connection, std::string source_id)
      : connection_(connection), source_id_(std::move(source_id)), channels_(connection) {}
  store::DbResult<std::size_t> count_stored();
  // The source's stored channels, in no particular order.
  store::DbResult<void> read_stored(const std::function<void(const StoredChannel&)>& each);
  store::DbResult<std::int64_t> data_version() { return sync::data_version(connection_); }
  // A first sync of a source writes each page once, in key order: a smaller
  // page cache then costs it no time and spares about 50 MB. The usual one is
  // back when the transaction ends.
  void limit_cache();
  bool cache_limited() const { return cache_limited_; }
  store::DbResult<void> write(const std::vector<store::BulkChannel>& batch);
  // The last rows, the categories, the category lists to set on rows
  // already written (stream id, list), the stale channels to remove, and
  // every link of the source's channels (see ChannelBatchWriter::finish).
  // `step` is set to the step it is at.
  store::DbResult<LiveWrite> finish(const std::vector<store::BulkChannel>& channels,
                                    const std::vector<store::BulkCategory>& categories,
                                    const std::vector<std::pair<std::string, std::string>>& category_lists,
                                    const std::vector<std::string>& stale,
                                    const std::vector<store::ChannelLink>& links, std::string& step);

 private:
  store::sqlite::Connection& connection_;
  std::string source_id_;
  store::ChannelBatchWriter channels_;
  bool cache_limited_ = false;
};

// Runs `body(stream, step)` in one write transaction (retried from the start
// while the database is busy); an error is `step` and the error's text.
std::expected<void, std::string> in_live_source_stream(
    const store::DvrDatabase& database, const std::string& source_id,
    const std::function<store::DbResult<void>(LiveSourceStream&, std::string&)>& body);
// The same on `connection`, for a caller that read from it before.
std::expected<void, std::string> in_live_source_stream(
    const store::DvrDatabase& database, store::sqlite::Connection& connection, const std::string& source_id,
    const std::function<store::DbResult<void>(LiveSourceStream&, std::string&)>& body);

struct VodWrite {
  store::BulkWriteResult items;       // movies or series; `deleted`: stale ones removed
  store::BulkWriteResult categories;  // `deleted`: stale categories of this type removed
};

// `type` is "movie" or "series" (the `vodCategories.type` of the rows).
std::expected<VodWrite, std::string> write_vod_movies(const store::DvrDatabase& database, const std::string& source_id,
                                                      const std::vector<store::VodCategoryRow>& categories,
                                                      const std::vector<store::BulkMovie>& movies);
std::expected<VodWrite, std::string> write_vod_series(const store::DvrDatabase& database, const std::string& source_id,
                                                      const std::vector<store::VodCategoryRow>& categories,
                                                      const std::vector<store::BulkSeries>& series);

}  // namespace zelmo::sync
