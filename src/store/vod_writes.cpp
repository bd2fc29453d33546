// Movies, series and VOD categories. One attempt each: the callers (the
// interface's sync, the native VOD sync) decide whether to try again.

#include "store/bulk_writers.hpp"
#include "base/log.hpp"
#include "store/upsert_sql.hpp"

namespace zelmo::store {

// Opens no transaction itself; the caller's must enclose it for the rows to land together. A
// record that matches its stored row still counts as updated, because upsert_each only checks
// whether a rowid was set.
DbResult<BulkWriteResult> upsert_movies_in(sqlite::Connection& c, const std::vector<BulkMovie>& movies) {
  return detail::upsert_all(c, movies);
}

// Stops at the first record that fails to bind or run and returns that error instead of partial
// counts.
DbResult<BulkWriteResult> upsert_series_in(sqlite::Connection& c, const std::vector<BulkSeries>& series) {
  return detail::upsert_all(c, series);
}

DbResult<BulkWriteResult> upsert_vod_categories_in(sqlite::Connection& c,
                                                   const std::vector<VodCategoryRow>& categories) {
  return detail::upsert_all(c, categories);
}

// Single attempts: the caller decides whether to retry.
DbResult<BulkWriteResult> bulk_upsert_movies_db(const DvrDatabase& database, const std::vector<BulkMovie>& movies) {
  // The duration includes getting the connection and the whole transaction, as the clock starts
  // before both. A failure returns before the log line is written.
  return detail::timed_bulk_upsert(database, "movies", WriteSize::large,
                                   [&](sqlite::Connection& c) { return upsert_movies_in(c, movies); });
}

DbResult<BulkWriteResult> bulk_upsert_series_db(const DvrDatabase& database, const std::vector<BulkSeries>& series) {
  return detail::timed_bulk_upsert(database, "series", WriteSize::large,
                                   [&](sqlite::Connection& c) { return upsert_series_in(c, series); });
}

DbResult<BulkWriteResult> bulk_upsert_vod_categories_db(const DvrDatabase& database,
                                                        const std::vector<VodCategoryRow>& categories) {
  // The small size runs the write through in_write_transaction, on the connection alone, where
  // movies and series take in_large_write_transaction.
  return detail::timed_bulk_upsert(database, "VOD categories", WriteSize::small,
                                   [&](sqlite::Connection& c) { return upsert_vod_categories_in(c, categories); });
}

}  // namespace zelmo::store
