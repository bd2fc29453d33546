// Rows for any library table named by the interface, and a source's sync
// metadata. Table and column names arrive as text: they are checked and
// quoted; values are always bound.

#include <algorithm>
#include <array>

#include "store/bulk_writers.hpp"
#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "store/upsert_sql.hpp"

namespace zelmo::store {
namespace {

// At most this many bound values per statement (SQLite allows 32766).
constexpr std::size_t kValuesPerStatement = 30000;

bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return base::ascii_lower(x) == base::ascii_lower(y);
  });
}

// The user's own columns, and those a later write must not lose to a row
// that simply had no value: in upsert mode a null leaves them as stored.
struct KeptColumns {
  std::string_view table;
  std::vector<std::string_view> columns;
};
const KeptColumns kKeptColumns[] = {
    {"channels", {"is_favorite", "enabled", "alias", "fav_order", "display_order"}},
    {"categories", {"enabled", "display_order", "filter_words", "alias", "folder_id"}},
    {"vodMovies", {"tmdb_id", "imdb_id", "backdrop_path", "popularity", "match_attempted", "youtube_trailer"}},
    {"vodSeries", {"tmdb_id", "imdb_id", "backdrop_path", "popularity", "match_attempted"}},
    {"vodCategories", {"enabled", "display_order"}},
    {"channelMetadata",
     {"resolution_width", "resolution_height", "fps", "audio_channels", "quality_label", "video_bitrate_kbps",
      "audio_bitrate_kbps", "bitrate_kbps"}},
};

bool kept_when_null(std::string_view table, std::string_view column) {
  for (const auto& entry : kKeptColumns) {
    if (!same_name(entry.table, table)) continue;
    return std::ranges::any_of(entry.columns, [&](std::string_view c) { return same_name(c, column); });
  }
  return false;
}

DbResult<void> bind_json(sqlite::Statement& statement, int index, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return statement.bind_null(index);
    case Json::value_t::boolean: return statement.bind_int64(index, value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer: return statement.bind_int64(index, value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      auto n = value.get<std::uint64_t>();
      if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return statement.bind_int64(index, static_cast<std::int64_t>(n));
      return statement.bind_double(index, static_cast<double>(n));
    }
    case Json::value_t::number_float: return statement.bind_double(index, value.get<double>());
    case Json::value_t::string: return statement.bind_text(index, value.get_ref<const std::string&>());
    default: {
      std::string text;
      try {
        text = value.dump(-1, ' ', false, Json::error_handler_t::strict);
      } catch (const Json::exception&) {
        text.clear();
      }
      return statement.bind_text(index, text);
    }
  }
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& ch : out) ch = base::ascii_lower(ch);
  return out;
}

}  // namespace

std::size_t bulk_insert_rows_per_statement(std::size_t columns) {
  return std::max<std::size_t>(1, kValuesPerStatement / std::max<std::size_t>(1, columns));
}

DbResult<std::string> quote_identifier(std::string_view name) {
  bool valid = !name.empty() && std::ranges::all_of(name, [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
  });
  if (!valid) {
    DbError error;
    error.message = "Invalid SQL identifier: " + std::string(name);
    return std::unexpected(std::move(error));
  }
  return "\"" + std::string(name) + "\"";
}

DbResult<BulkWriteResult> bulk_insert_db(const DvrDatabase& database, const BulkInsertRequest& request) {
  auto failure = [](std::string message) {
    DbError error;
    error.message = std::move(message);
    return std::unexpected(std::move(error));
  };
  const std::size_t width = request.columns.size();
  if (width == 0) return failure("bulk_insert: no columns provided");
  if (request.rows.empty()) return BulkWriteResult{};
  for (std::size_t i = 0; i < request.rows.size(); ++i) {
    if (request.rows[i].size() != width)
      return failure("bulk_insert: row " + std::to_string(i) + " has " + std::to_string(request.rows[i].size()) +
                     " values, expected " + std::to_string(width));
  }
  auto table = quote_identifier(request.table);
  if (!table) return std::unexpected(std::move(table.error()));
  auto key = quote_identifier(request.primary_key);
  if (!key) return std::unexpected(std::move(key.error()));
  std::string column_list, row_group = "(", updates;
  for (std::size_t i = 0; i < width; ++i) {
    auto column = quote_identifier(request.columns[i]);
    if (!column) return std::unexpected(std::move(column.error()));
    column_list += (i ? ", " : "") + *column;
    row_group += i ? ", ?" : "?";
    if (request.columns[i] == request.primary_key) continue;
    std::string value = "excluded." + *column;
    if (kept_when_null(request.table, request.columns[i])) value = "COALESCE(" + value + ", " + *table + "." + *column + ")";
    updates += (updates.empty() ? "" : ", ") + *column + " = " + value;
  }
  row_group += ")";
  const bool upsert = lower(request.operation) == "replace";
  const std::size_t rows_per_statement = bulk_insert_rows_per_statement(width);

  auto statement_for = [&](std::size_t rows) {
    std::string values;
    values.reserve(rows * (row_group.size() + 2));
    for (std::size_t r = 0; r < rows; ++r) values += (r ? ", " : "") + row_group;
    if (upsert && !updates.empty())
      return "INSERT INTO " + *table + " (" + column_list + ") VALUES " + values + " ON CONFLICT(" + *key +
             ") DO UPDATE SET " + updates;
    return "INSERT OR IGNORE INTO " + *table + " (" + column_list + ") VALUES " + values;
  };

  return retry_on_busy(database, [&]() -> DbResult<BulkWriteResult> {
    auto connection = database.get_connection();
    if (!connection) return std::unexpected(std::move(connection.error()));
    auto start = std::chrono::steady_clock::now();
    std::uint64_t written = 0, ignored = 0;
    auto done = in_write_transaction(**connection, [&](sqlite::Connection& c) -> DbResult<void> {
      for (std::size_t first = 0; first < request.rows.size(); first += rows_per_statement) {
        std::size_t rows = std::min(rows_per_statement, request.rows.size() - first);
        auto statement = c.prepare(statement_for(rows));
        if (!statement) return std::unexpected(std::move(statement.error()));
        int index = 1;
        for (std::size_t r = first; r < first + rows; ++r)
          for (const auto& value : request.rows[r])
            if (auto bound = bind_json(*statement, index++, value); !bound) return bound;
        if (auto ran = statement->run(); !ran) return ran;
        auto changed = static_cast<std::uint64_t>(c.changes());
        written += changed;
        ignored += rows - std::min<std::uint64_t>(rows, changed);
        if (auto finalized = statement->finalize(); !finalized) return finalized;
      }
      return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
    BulkWriteResult result{written, ignored, 0, detail::elapsed_ms(start)};
    base::log_info(std::string("[DB] Bulk ") + (upsert ? "upsert" : "insert") + " into " + request.table +
                               ": " + std::to_string(written) + " rows written, " + std::to_string(ignored) +
                               " ignored in " + std::to_string(result.duration_ms) + "ms");
    return result;
  });
}

DbResult<void> update_source_meta_db(const DvrDatabase& database, const SourceMetaUpdate& meta) {
  static constexpr const char* kUpdate = R"(UPDATE sourcesMeta SET
  epg_url = COALESCE(?1, epg_url), last_synced = COALESCE(?2, last_synced),
  vod_last_synced = COALESCE(?3, vod_last_synced), channel_count = COALESCE(?4, channel_count),
  category_count = COALESCE(?5, category_count), vod_movie_count = COALESCE(?6, vod_movie_count),
  vod_series_count = COALESCE(?7, vod_series_count), expiry_date = COALESCE(?8, expiry_date),
  active_cons = COALESCE(?9, active_cons), max_connections = COALESCE(?10, max_connections),
  error = COALESCE(?11, error), epg_timeshift_hours = COALESCE(?12, epg_timeshift_hours)
  WHERE source_id = ?13)";
  static constexpr const char* kInsert = R"(INSERT INTO sourcesMeta (source_id, epg_url, last_synced,
  vod_last_synced, channel_count, category_count, vod_movie_count, vod_series_count, expiry_date, active_cons,
  max_connections, error, epg_timeshift_hours) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13))";
  auto bind_fields = [&](detail::Binder& bind) {
    bind(meta.epg_url)(meta.last_synced)(meta.vod_last_synced)(meta.channel_count)(meta.category_count)(
        meta.vod_movie_count)(meta.vod_series_count)(meta.expiry_date)(meta.active_cons)(meta.max_connections)(
        meta.error)(meta.epg_timeshift_hours);
  };
  return retry_on_busy(database, [&]() -> DbResult<void> {
    auto connection = database.get_connection();
    if (!connection) return std::unexpected(std::move(connection.error()));
    return in_write_transaction(**connection, [&](sqlite::Connection& c) -> DbResult<void> {
      auto update = c.prepare(kUpdate);
      if (!update) return std::unexpected(std::move(update.error()));
      detail::Binder bind(*update);
      bind_fields(bind);
      bind(meta.source_id);
      if (auto bound = bind.result(); !bound) return bound;
      if (auto ran = update->run(); !ran) return ran;
      bool found = c.changes() > 0;
      if (auto done = update->finalize(); !done) return done;
      if (found) return {};
      auto insert = c.prepare(kInsert);
      if (!insert) return std::unexpected(std::move(insert.error()));
      detail::Binder bind_insert(*insert);
      bind_insert(meta.source_id);
      bind_fields(bind_insert);
      if (auto bound = bind_insert.result(); !bound) return bound;
      if (auto ran = insert->run(); !ran) return ran;
      return insert->finalize();
    });
  });
}

}  // namespace zelmo::store
