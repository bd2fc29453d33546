#pragma once
// Pieces shared by the bulk writers: the upsert statement built from a
// column list with a conflict rule per column, a binder that fills ?1, ?2,
// ... in order, the per-record upsert loop and the call's clock.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.hpp"
#include "store/dvr_database.hpp"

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

struct UpsertCounts {
  std::uint64_t inserted = 0;
  std::uint64_t updated = 0;
};

// Prepares `sql` once and runs it for every record; a record whose key was
// new counts as inserted, one whose key was there as updated.
template <class Record, class Bind>
DbResult<UpsertCounts> upsert_each(sqlite::Connection& connection, const std::string& sql,
                                   const std::vector<const Record*>& records, Bind&& bind) {
  auto statement = connection.prepare(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  UpsertCounts counts;
  for (const Record* record : records) {
    Binder binder(*statement);
    bind(binder, *record);
    if (auto bound = binder.result(); !bound) return std::unexpected(std::move(bound.error()));
    // Auto-assigned rowids start at 1, so 0 afterwards means "updated".
    connection.set_last_insert_rowid(0);
    if (auto ran = statement->run(); !ran) return std::unexpected(std::move(ran.error()));
    if (connection.last_insert_rowid() != 0) {
      ++counts.inserted;
    } else {
      ++counts.updated;
    }
  }
  if (auto finalized = statement->finalize(); !finalized) return std::unexpected(std::move(finalized.error()));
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

// upsert_each's counts as a write's result; the call around it sets the time.
template <class Records, class Bind>
DbResult<BulkWriteResult> upsert_all(sqlite::Connection& connection, const std::string& sql, const Records& records,
                                     Bind&& bind) {
  auto counts = upsert_each(connection, sql, records, bind);
  if (!counts) return std::unexpected(std::move(counts.error()));
  return BulkWriteResult{counts->inserted, counts->updated, 0, 0};
}

// The records in the order of their key. A table's key index then grows at
// its end instead of splitting pages all over. Stable: records with one key
// keep their order, so the last still wins an upsert and the first an
// insert that ignores repeats.
template <class Record, class Key>
std::vector<const Record*> in_key_order(const std::vector<Record>& records, Key key) {
  std::vector<const Record*> ordered = pointers_to(records);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [&key](const Record* a, const Record* b) { return key(*a) < key(*b); });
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
  auto connection = database.get_connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  auto written = size == WriteSize::large ? in_large_write_transaction(database, **connection, write)
                                          : in_write_transaction(**connection, write);
  if (!written) return std::unexpected(std::move(written.error()));
  written->duration_ms = elapsed_ms(start);
  base::log_info(std::string("Bulk upsert ") + what + ": " + std::to_string(written->inserted) +
                             " inserted, " + std::to_string(written->updated) + " updated in " +
                             std::to_string(written->duration_ms) + "ms");
  return written;
}

}  // namespace zelmo::store::detail
