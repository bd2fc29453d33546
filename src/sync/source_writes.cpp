#include "sync/source_writes.hpp"

#include <unordered_set>

#include "base/try.hpp"


namespace zelmo::sync {
namespace {

using store::DbResult;

// One table's rows of a source that are not in `kept`: the SELECT and the
// DELETE statements run inside the caller's transaction. Keys and the source
// id are always bound, never spliced into the text.
struct StaleRows {
  const char* select;             // ?1 = source id; answers the key column
  std::vector<const char*> drops;  // ?1 = one key
};

DbResult<std::uint64_t> drop_stale(store::sqlite::Connection& c, const std::string& source_id, const StaleRows& rows,
                                   const std::unordered_set<std::string_view>& kept) {
  auto select = ZELMO_TRY(c.prepare(rows.select));
  ZELMO_TRY(select.bind_text(1, source_id));
  std::vector<std::string> stale;
  for (;;) {
    auto row = ZELMO_TRY(select.step());
    if (!row) break;
    std::string key = select.column_text(0);
    if (!kept.contains(key)) stale.push_back(std::move(key));
  }
  ZELMO_TRY(select.finalize());
  std::uint64_t deleted = 0;
  for (std::size_t d = 0; d < rows.drops.size(); ++d) {
    auto drop = ZELMO_TRY(c.prepare(rows.drops[d]));
    for (const auto& key : stale) {
      ZELMO_TRY(drop.bind_text(1, key));
      ZELMO_TRY(drop.run());
      if (d == 0) deleted += static_cast<std::uint64_t>(c.changes());
    }
    ZELMO_TRY(drop.finalize());
  }
  return deleted;
}

template <class Record>
std::unordered_set<std::string_view> keys_of(const std::vector<Record>& records) {
  std::unordered_set<std::string_view> keys;
  keys.reserve(records.size());
  for (const auto& r : records) keys.insert(store::key_of(r));
  return keys;
}

// Stores a whole source in one large write transaction, retried while the
// database is busy: a failure anywhere leaves the source as it was. `body`
// names the step it is at in `step`, which prefixes the error.
template <class Body>
std::expected<void, std::string> in_source_transaction(const store::DvrDatabase& database, Body body) {
  std::string step;
  auto written = store::retry_on_busy(database, [&]() -> DbResult<void> {
    auto connection = ZELMO_TRY(database.get_connection());
    return store::in_large_write_transaction(database, *connection,
                                             [&](store::sqlite::Connection& c) { return body(c, step); });
  });
  if (!written) return std::unexpected(step + written.error().message);
  return {};
}

// Whether the source holds exactly the `kept` rows just written: then no
// row of it is stale and the scan for stale keys can be skipped. Every kept
// key was just written with this source id, so equal counts mean no other.
template <class Record>
DbResult<bool> holds_only(store::sqlite::Connection& c, const char* count_sql, const std::string& source_id,
                          const std::vector<Record>& records, std::size_t kept) {
  for (const auto& r : records)
    if (r.source_id != source_id) return false;
  auto count = ZELMO_TRY(c.prepare(count_sql));
  ZELMO_TRY(count.bind_text(1, source_id));
  auto row = ZELMO_TRY(count.step());
  return row && static_cast<std::size_t>(count.column_int64(0)) == kept;
}

}  // namespace

std::expected<LiveWrite, std::string> write_live_source(const store::DvrDatabase& database,
                                                        const std::string& source_id,
                                                        const std::vector<store::BulkCategory>& categories,
                                                        const std::vector<store::BulkChannel>& channels) {
  auto kept_channels = keys_of(channels);
  auto kept_categories = keys_of(categories);
  LiveWrite result;
  ZELMO_TRY(in_source_transaction(database, [&](store::sqlite::Connection& c, std::string& step) -> DbResult<void> {
    step = "Saving the categories failed: ";
    result.categories = ZELMO_TRY(store::upsert_categories_in(c, categories));
    step = "Saving the channels failed: ";
    result.channels = ZELMO_TRY(store::upsert_channels_in(c, channels));

    step = "Removing old channels failed: ";
    auto only_kept = ZELMO_TRY(holds_only(c, "SELECT count(*) FROM channels WHERE source_id = ?1", source_id,
                                          channels, kept_channels.size()));
    if (!only_kept) {
      result.channels.deleted = ZELMO_TRY(drop_stale(c, source_id,
                                                     {"SELECT stream_id FROM channels WHERE source_id = ?1",
                                                      {"DELETE FROM channels WHERE stream_id = ?1",
                                                       "DELETE FROM channel_categories WHERE stream_id = ?1"}},
                                                     kept_channels));
    }
    result.categories.deleted = ZELMO_TRY(drop_stale(c, source_id,
                                                     {"SELECT category_id FROM categories WHERE source_id = ?1",
                                                      {"DELETE FROM categories WHERE category_id = ?1"}},
                                                     kept_categories));
    return {};
  }));
  return result;
}

namespace {

template <class Record, class Write>
std::expected<VodWrite, std::string> write_vod(const store::DvrDatabase& database, const std::string& source_id,
                                               const std::vector<store::VodCategoryRow>& categories,
                                               const std::vector<Record>& items, Write write,
                                               const char* what, const char* type, StaleRows stale_items) {
  auto kept_items = keys_of(items);
  auto kept_categories = keys_of(categories);
  std::string select_categories =
      std::string("SELECT category_id FROM vodCategories WHERE source_id = ?1 AND type = '") + type + "'";
  VodWrite result;
  ZELMO_TRY(in_source_transaction(database, [&](store::sqlite::Connection& c, std::string& step) -> DbResult<void> {
    step = "Saving the categories failed: ";
    result.categories = ZELMO_TRY(store::upsert_vod_categories_in(c, categories));
    step = std::string("Saving the ") + what + " failed: ";
    result.items = ZELMO_TRY(write(c, items));

    step = std::string("Removing old ") + what + " failed: ";
    auto gone_items = ZELMO_TRY(drop_stale(c, source_id, stale_items, kept_items));
    auto gone_categories = ZELMO_TRY(drop_stale(
        c, source_id, {select_categories.c_str(), {"DELETE FROM vodCategories WHERE category_id = ?1"}},
        kept_categories));
    result.items.deleted = gone_items;
    result.categories.deleted = gone_categories;
    return {};
  }));
  return result;
}

}  // namespace

std::expected<VodWrite, std::string> write_vod_movies(const store::DvrDatabase& database, const std::string& source_id,
                                                      const std::vector<store::VodCategoryRow>& categories,
                                                      const std::vector<store::BulkMovie>& movies) {
  return write_vod(
      database, source_id, categories, movies, store::upsert_movies_in, "movies", "movie",
      {"SELECT stream_id FROM vodMovies WHERE source_id = ?1", {"DELETE FROM vodMovies WHERE stream_id = ?1"}});
}

std::expected<VodWrite, std::string> write_vod_series(const store::DvrDatabase& database, const std::string& source_id,
                                                      const std::vector<store::VodCategoryRow>& categories,
                                                      const std::vector<store::BulkSeries>& series) {
  return write_vod(
      database, source_id, categories, series, store::upsert_series_in, "series", "series",
      {"SELECT series_id FROM vodSeries WHERE source_id = ?1", {"DELETE FROM vodSeries WHERE series_id = ?1"}});
}

}  // namespace zelmo::sync
