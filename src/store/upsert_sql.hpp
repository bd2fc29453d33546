#pragma once
// Pieces shared by the bulk writers: the upsert statement built from a
// record's description (a column list with a conflict rule per column), a
// binder that fills ?1, ?2, ... in field order, the per-record upsert loop
// and the call's clock.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/log.hpp"
#include "base/try.hpp"
#include "store/dvr_database.hpp"
#include "store/record_description.hpp"

namespace zelmo::store::detail {

enum class OnConflict {
  key,                 // the conflict target
  replace,             // the record's value, null included
  new_unless_null,     // the record's value unless it is null
  stored_unless_null,  // the stored value unless it is null (the user's columns)
};

struct UpsertColumn {
  const char* name;
  OnConflict rule;
};

// INSERT INTO table (columns) VALUES (?1, ...) ON CONFLICT(key) DO UPDATE SET ...
// WHERE <some column would change>: a resync mostly brings rows that did not
// change, and skipping those spares rewriting the row and every index on it.
std::string upsert_sql(std::string_view table, std::span<const UpsertColumn> columns);

// INSERT OR IGNORE INTO table (columns) VALUES (?1, ...): the first row of a
// key stays.
std::string insert_or_ignore_sql(std::string_view table, std::span<const UpsertColumn> columns);

// A sync's rule for a column: the user's columns keep their stored value.
constexpr OnConflict sync_rule(OnResync on_resync) {
  switch (on_resync) {
    case OnResync::key: return OnConflict::key;
    case OnResync::replace: return OnConflict::replace;
    case OnResync::kept_when_null: return OnConflict::new_unless_null;
    case OnResync::user: return OnConflict::stored_unless_null;
  }
  return OnConflict::replace;
}

// T's columns in field order with a sync's rule for each.
template <class T>
constexpr std::array<UpsertColumn, field_count<T>> columns_of() {
  std::array<UpsertColumn, field_count<T>> columns{};
  std::size_t i = 0;
  for_each_field<T>([&](const auto& f) { columns[i++] = {f.column_name, sync_rule(f.on_resync)}; });
  return columns;
}

// The upsert of one row of T's table, made once.
template <class T>
const std::string& upsert_sql_of() {
  static constexpr auto columns = columns_of<T>();
  static const std::string sql = upsert_sql(description_of<T>.table, columns);
  return sql;
}

// Binds values to ?1, ?2, ... in call order and keeps the first failure.
class Binder {
 public:
  explicit Binder(sqlite::Statement& statement) : statement_(statement) {}
  template <class V>
  Binder& operator()(const V& value) {
    return put(statement_.bind(next_, value));
  }
  // Texts are bound without a copy: a row's values outlive its statement's
  // run. A temporary would not, so none is taken.
  Binder& operator()(const std::string& value) { return put(statement_.bind_borrowed_text(next_, value)); }
  Binder& operator()(const std::optional<std::string>& value) {
    return put(value ? statement_.bind_borrowed_text(next_, *value) : statement_.bind_null(next_));
  }
  Binder& operator()(std::string&&) = delete;
  Binder& operator()(std::optional<std::string>&&) = delete;
  DbResult<void> result() const {
    if (error_) return std::unexpected(*error_);
    return {};
  }

 private:
  Binder& put(DbResult<void> bound) {
    if (!error_ && !bound) error_ = std::move(bound.error());
    ++next_;
    return *this;
  }

  sqlite::Statement& statement_;
  int next_ = 1;
  std::optional<DbError> error_;
};

// Binds the fields of `record` in field order; a field that takes the
// write's time when it has none takes `now`.
template <class T>
void bind_fields(Binder& bind, const T& record, const std::string& now = {}) {
  for_each_field_index<T>([&](auto index) {
    constexpr auto f = field_of<T, index>;
    const auto& value = record.*f.member;
    if constexpr (f.now_when_null) {
      if (value) {
        bind(*value);
      } else {
        bind(now);
      }
    } else {
      bind(value);
    }
  });
}

struct UpsertCounts {
  std::uint64_t inserted = 0;
  std::uint64_t updated = 0;
};

// Prepares `sql` once and runs it for every record; a record whose key was
// new counts as inserted, one whose key was there as updated.
template <class Record, class Bind>
DbResult<UpsertCounts> upsert_each(sqlite::Connection& connection, const std::string& sql,
                                   const std::vector<const Record*>& records, Bind&& bind) {
  auto statement = ZELMO_TRY(connection.prepare(sql));
  UpsertCounts counts;
  for (const Record* record : records) {
    Binder binder(statement);
    bind(binder, *record);
    ZELMO_TRY(binder.result());
    // Auto-assigned rowids start at 1, so 0 afterwards means "updated".
    connection.set_last_insert_rowid(0);
    ZELMO_TRY(statement.run());
    if (connection.last_insert_rowid() != 0) {
      ++counts.inserted;
    } else {
      ++counts.updated;
    }
  }
  ZELMO_TRY(statement.finalize());
  return counts;
}

template <class Record>
std::vector<const Record*> pointers_to(const std::vector<Record>& records) {
  std::vector<const Record*> pointers;
  pointers.reserve(records.size());
  for (const auto& record : records) pointers.push_back(&record);
  return pointers;
}

template <class Record, class Bind>
DbResult<UpsertCounts> upsert_each(sqlite::Connection& connection, const std::string& sql,
                                   const std::vector<Record>& records, Bind&& bind) {
  return upsert_each(connection, sql, pointers_to(records), bind);
}

// Upserts every record into its table with the statement its description
// makes; `records` is a vector of records or of pointers to them.
template <class Records>
DbResult<UpsertCounts> upsert_records(sqlite::Connection& connection, const Records& records) {
  using T = std::remove_cvref_t<decltype(*std::declval<Records>().data())>;
  using Record = std::remove_cvref_t<std::remove_pointer_t<T>>;
  return upsert_each(connection, upsert_sql_of<Record>(), records,
                     [](Binder& bind, const Record& record) { bind_fields(bind, record); });
}

// upsert_records' counts as a write's result; the call around it sets the time.
template <class Record>
DbResult<BulkWriteResult> upsert_all(sqlite::Connection& connection, const std::vector<Record>& records) {
  auto counts = ZELMO_TRY(upsert_records(connection, records));
  return BulkWriteResult{counts.inserted, counts.updated, 0, 0};
}

// The records in the order of their key. A table's key index then grows at
// its end instead of splitting pages all over. Stable: records with one key
// keep their order, so the last still wins an upsert and the first an
// insert that ignores repeats.
template <class Record>
std::vector<const Record*> in_key_order(const std::vector<Record>& records) {
  std::vector<const Record*> ordered = pointers_to(records);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Record* a, const Record* b) { return key_of(*a) < key_of(*b); });
  return ordered;
}

inline std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// One bulk upsert call: its own connection and write transaction (a large
// one for many rows), timed, and logged as "Bulk upsert {what}: ...".
template <class Write>
DbResult<BulkWriteResult> timed_bulk_upsert(const DvrDatabase& database, const char* what, WriteSize size,
                                            Write&& write) {
  auto start = std::chrono::steady_clock::now();
  auto connection = ZELMO_TRY(database.get_connection());
  auto written = ZELMO_TRY(size == WriteSize::large ? in_large_write_transaction(database, *connection, write)
                                                    : in_write_transaction(*connection, write));
  written.duration_ms = elapsed_ms(start);
  base::log_info(std::string("Bulk upsert ") + what + ": " + std::to_string(written.inserted) +
                             " inserted, " + std::to_string(written.updated) + " updated in " +
                             std::to_string(written.duration_ms) + "ms");
  return written;
}

}  // namespace zelmo::store::detail
