// Movies, series and VOD categories. One attempt each: the callers (the
// interface's sync, the native VOD sync) decide whether to try again.

#include "store/bulk_writers.hpp"
#include "base/log.hpp"
#include "store/upsert_sql.hpp"

namespace zelmo::store {

using detail::OnConflict;
using detail::UpsertColumn;

namespace {

// The matches to the metadata service survive a record that has none;
// `youtube_trailer` is not named, so the library's value stays.
constexpr UpsertColumn kMovieColumns[] = {
    {"stream_id", OnConflict::key},
    {"source_id", OnConflict::replace},
    {"category_ids", OnConflict::replace},
    {"name", OnConflict::replace},
    {"tmdb_id", OnConflict::new_unless_null},
    {"imdb_id", OnConflict::new_unless_null},
    {"added", OnConflict::replace},
    {"backdrop_path", OnConflict::new_unless_null},
    {"popularity", OnConflict::new_unless_null},
    {"match_attempted", OnConflict::new_unless_null},
    {"container_extension", OnConflict::replace},
    {"rating", OnConflict::replace},
    {"director", OnConflict::replace},
    {"year", OnConflict::replace},
    {"cast", OnConflict::replace},
    {"plot", OnConflict::replace},
    {"genre", OnConflict::replace},
    {"duration_secs", OnConflict::replace},
    {"duration", OnConflict::replace},
    {"stream_icon", OnConflict::replace},
    {"direct_url", OnConflict::replace},
    {"release_date", OnConflict::replace},
    {"title", OnConflict::replace},
};

constexpr UpsertColumn kSeriesColumns[] = {
    {"series_id", OnConflict::key},
    {"source_id", OnConflict::replace},
    {"category_ids", OnConflict::replace},
    {"name", OnConflict::replace},
    {"tmdb_id", OnConflict::new_unless_null},
    {"imdb_id", OnConflict::new_unless_null},
    {"added", OnConflict::replace},
    {"backdrop_path", OnConflict::new_unless_null},
    {"popularity", OnConflict::new_unless_null},
    {"match_attempted", OnConflict::new_unless_null},
    {"_stalker_category", OnConflict::replace},
    {"cover", OnConflict::replace},
    {"plot", OnConflict::replace},
    {"cast", OnConflict::replace},
    {"director", OnConflict::replace},
    {"genre", OnConflict::replace},
    {"releaseDate", OnConflict::replace},
    {"rating", OnConflict::replace},
    {"youtube_trailer", OnConflict::replace},
    {"episode_run_time", OnConflict::replace},
    {"title", OnConflict::replace},
    {"last_modified", OnConflict::replace},
    {"year", OnConflict::replace},
    {"stream_type", OnConflict::replace},
    {"stream_icon", OnConflict::replace},
    {"direct_url", OnConflict::replace},
    {"rating_5based", OnConflict::replace},
    {"category_id", OnConflict::replace},
    {"_stalker_raw_id", OnConflict::replace},
};

constexpr UpsertColumn kVodCategoryColumns[] = {
    {"category_id", OnConflict::key},
    {"source_id", OnConflict::replace},
    {"name", OnConflict::replace},
    {"type", OnConflict::replace},
    {"enabled", OnConflict::stored_unless_null},
    {"display_order", OnConflict::stored_unless_null},
};

}  // namespace

DbResult<BulkWriteResult> upsert_movies_in(sqlite::Connection& c, const std::vector<BulkMovie>& movies) {
  static const std::string sql = detail::upsert_sql("vodMovies", kMovieColumns);
  return detail::upsert_all(c, sql, movies, [](detail::Binder& bind, const BulkMovie& m) {
    bind(m.stream_id)(m.source_id)(m.category_ids)(m.name)(m.tmdb_id)(m.imdb_id)(m.added)(m.backdrop_path)(
        m.popularity)(m.match_attempted)(m.container_extension)(m.rating)(m.director)(m.year)(m.cast)(m.plot)(
        m.genre)(m.duration_secs)(m.duration)(m.stream_icon)(m.direct_url)(m.release_date)(m.title);
  });
}

DbResult<BulkWriteResult> upsert_series_in(sqlite::Connection& c, const std::vector<BulkSeries>& series) {
  static const std::string sql = detail::upsert_sql("vodSeries", kSeriesColumns);
  return detail::upsert_all(c, sql, series, [](detail::Binder& bind, const BulkSeries& s) {
    bind(s.series_id)(s.source_id)(s.category_ids)(s.name)(s.tmdb_id)(s.imdb_id)(s.added)(s.backdrop_path)(
        s.popularity)(s.match_attempted)(s.stalker_category)(s.cover)(s.plot)(s.cast)(s.director)(s.genre)(
        s.release_date)(s.rating)(s.youtube_trailer)(s.episode_run_time)(s.title)(s.last_modified)(s.year)(
        s.stream_type)(s.stream_icon)(s.direct_url)(s.rating_5based)(s.category_id)(s.stalker_raw_id);
  });
}

DbResult<BulkWriteResult> upsert_vod_categories_in(sqlite::Connection& c,
                                                   const std::vector<VodCategoryRow>& categories) {
  static const std::string sql = detail::upsert_sql("vodCategories", kVodCategoryColumns);
  return detail::upsert_all(c, sql, categories, [](detail::Binder& bind, const VodCategoryRow& cat) {
    bind(cat.category_id)(cat.source_id)(cat.name)(cat.type)(cat.enabled)(cat.display_order);
  });
}

// Single attempts: the caller decides whether to retry.
DbResult<BulkWriteResult> bulk_upsert_movies_db(const DvrDatabase& database, const std::vector<BulkMovie>& movies) {
  return detail::timed_bulk_upsert(database, "movies", WriteSize::large,
                                   [&](sqlite::Connection& c) { return upsert_movies_in(c, movies); });
}

DbResult<BulkWriteResult> bulk_upsert_series_db(const DvrDatabase& database, const std::vector<BulkSeries>& series) {
  return detail::timed_bulk_upsert(database, "series", WriteSize::large,
                                   [&](sqlite::Connection& c) { return upsert_series_in(c, series); });
}

DbResult<BulkWriteResult> bulk_upsert_vod_categories_db(const DvrDatabase& database,
                                                        const std::vector<VodCategoryRow>& categories) {
  return detail::timed_bulk_upsert(database, "VOD categories", WriteSize::small,
                                   [&](sqlite::Connection& c) { return upsert_vod_categories_in(c, categories); });
}

}  // namespace zelmo::store
