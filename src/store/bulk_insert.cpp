// Rows for any library table named by the interface, and a source's sync
// metadata. Table and column names arrive as text: they are checked and
// quoted; values are always bound.

#include <algorithm>
#include <array>
#include <tuple>

#include "store/bulk_writers.hpp"
#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/try.hpp"
#include "store/upsert_sql.hpp"

namespace zelmo::store {
namespace {

// At most this many bound values per statement (SQLite allows 32766).
constexpr std::size_t kValuesPerStatement = 30000;

// The user's own columns, and those a later write must not lose to a row
// that simply had no value: in upsert mode a null leaves them as stored.
// The table's record description says which they are.
bool kept_when_null(std::string_view table, std::string_view column) {
  // The tuple is built only for its element types; the record values are not looked at. The fold
  // asks each record type in turn and stops at the first match. A table that no record describes
  // gives false, so there a null overwrites the stored value. Table names are compared without
  // regard to case, as SQLite does.
  return std::apply(
      [&]<class... Records>(const Records&...) {
        return ((base::equals_nocase(description_of<Records>.table, table) &&
                 keeps_stored_over_null<Records>(column)) ||
                ...);
      },
      LibraryRecords{});
}

DbResult<void> bind_json(sqlite::Statement& statement, int index, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return statement.bind_null(index);
    // SQLite has no boolean type, so true and false are stored as 1 and 0.
    case Json::value_t::boolean: return statement.bind_int64(index, value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer: return statement.bind_int64(index, value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      auto n = value.get<std::uint64_t>();
      // SQLite integers are signed 64-bit. 9223372036854775807 still fits; one more would turn
      // negative in the cast, so it is bound as a double, which keeps the size but not every
      // digit.
      if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return statement.bind_int64(index, static_cast<std::int64_t>(n));
      return statement.bind_double(index, static_cast<double>(n));
    }
    case Json::value_t::number_float: return statement.bind_double(index, value.get<double>());
    case Json::value_t::string: return statement.bind_text(index, value.get_ref<const std::string&>());
    // Arrays and objects are stored as their compact JSON text. The strict handler throws on
    // invalid UTF-8, and such a value is bound as empty text, so the exception does not leave the
    // function.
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

}  // namespace

std::size_t bulk_insert_rows_per_statement(std::size_t columns) {
  // With 7 columns this gives 4285 rows, or 29995 bound values. The inner maximum avoids a
  // division by zero, the outer one keeps the result at 1 or more, without which the insert loop
  // would never advance.
  return std::max<std::size_t>(1, kValuesPerStatement / std::max<std::size_t>(1, columns));
}

DbResult<std::string> quote_identifier(std::string_view name) {
  // The empty name needs its own test, as all_of is true for it. Explicit ranges keep the check
  // independent of the locale. No accepted character is a quote, so the name can be wrapped below
  // without escaping.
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
  // Comes after the column check and before the names are looked at: without rows the answer is
  // zero counts, and the database is not touched.
  if (request.rows.empty()) return BulkWriteResult{};
  for (std::size_t i = 0; i < request.rows.size(); ++i) {
    // Placeholders are laid out by the column count, so one short row would shift the values of
    // all rows after it.
    if (request.rows[i].size() != width)
      return failure("bulk_insert: row " + std::to_string(i) + " has " + std::to_string(request.rows[i].size()) +
                     " values, expected " + std::to_string(width));
  }
  auto table = ZELMO_TRY(quote_identifier(request.table));
  auto key = ZELMO_TRY(quote_identifier(request.primary_key));
  std::string column_list, row_group = "(", updates;
  for (std::size_t i = 0; i < width; ++i) {
    auto column = ZELMO_TRY(quote_identifier(request.columns[i]));
    column_list += (i ? ", " : "") + column;
    row_group += i ? ", ?" : "?";
    // The conflict is on this column, so it already holds the same value. If it is the only
    // column, `updates` stays empty and the statement falls back to INSERT OR IGNORE.
    if (request.columns[i] == request.primary_key) continue;
    std::string value = "excluded." + column;
    if (kept_when_null(request.table, request.columns[i])) value = "COALESCE(" + value + ", " + table + "." + column + ")";
    updates += (updates.empty() ? "" : ", ") + column + " = " + value;
  }
  row_group += ")";
  // Any other operation inserts and leaves existing rows alone. Despite the word, the stored row
  // is updated in place, so columns the request does not name keep their values.
  const bool upsert = base::equals_nocase(request.operation, "replace");
  const std::size_t rows_per_statement = bulk_insert_rows_per_statement(width);

  // The text depends on the row count because the last statement may be shorter than the others.
  auto statement_for = [&](std::size_t rows) {
    std::string values;
    values.reserve(rows * (row_group.size() + 2));
    for (std::size_t r = 0; r < rows; ++r) values += (r ? ", " : "") + row_group;
    if (upsert && !updates.empty())
      return "INSERT INTO " + table + " (" + column_list + ") VALUES " + values + " ON CONFLICT(" + key +
             ") DO UPDATE SET " + updates;
    return "INSERT OR IGNORE INTO " + table + " (" + column_list + ") VALUES " + values;
  };

  // A retry runs this whole body again, so the clock and both counters are declared inside it and
  // start afresh.
  return retry_on_busy(database, [&]() -> DbResult<BulkWriteResult> {
    auto connection = ZELMO_TRY(database.get_connection());
    auto start = std::chrono::steady_clock::now();
    std::uint64_t written = 0, ignored = 0;
    ZELMO_TRY(in_write_transaction(*connection, [&](sqlite::Connection& c) -> DbResult<void> {
      // With 3 columns a statement takes 10000 rows, so 25000 rows go out as 10000, 10000 and
      // 5000, all within the one transaction.
      for (std::size_t first = 0; first < request.rows.size(); first += rows_per_statement) {
        std::size_t rows = std::min(rows_per_statement, request.rows.size() - first);
        auto statement = ZELMO_TRY(c.prepare(statement_for(rows)));
        // Parameters count from 1 and run on across the rows of a statement: with 3 columns the
        // second row starts at 4.
        int index = 1;
        for (std::size_t r = first; r < first + rows; ++r)
          for (const auto& value : request.rows[r])
            if (auto bound = bind_json(statement, index++, value); !bound) return bound;
        if (auto ran = statement.run(); !ran) return ran;
        auto changed = static_cast<std::uint64_t>(c.changes());
        written += changed;
        // Rows the statement did not change count as ignored: 5 sent and 3 changed gives 2. The
        // minimum keeps the unsigned subtraction from wrapping.
        ignored += rows - std::min<std::uint64_t>(rows, changed);
        if (auto finalized = statement.finalize(); !finalized) return finalized;
      }
      return {};
    }));
    BulkWriteResult result{written, ignored, 0, detail::elapsed_ms(start)};
    base::log_info(std::string("[DB] Bulk ") + (upsert ? "upsert" : "insert") + " into " + request.table +
                               ": " + std::to_string(written) + " rows written, " + std::to_string(ignored) +
                               " ignored in " + std::to_string(result.duration_ms) + "ms");
    return result;
  });
}

DbResult<void> update_source_meta_db(const DvrDatabase& database, const SourceMetaUpdate& meta) {
  // The upsert works on a list of pointers, so the single record is passed as a list of one that
  // points at the caller's object without copying it.
  const std::vector<const SourceMetaUpdate*> one{&meta};
  return retry_on_busy(database, [&]() -> DbResult<void> {
    auto connection = ZELMO_TRY(database.get_connection());
    return in_write_transaction(*connection, [&](sqlite::Connection& c) -> DbResult<void> {
      ZELMO_TRY(detail::upsert_records(c, one));
      return {};
    });
  });
}

}  // namespace zelmo::store
