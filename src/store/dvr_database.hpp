#pragma once
// `DvrDatabase`: the desktop side's handle on the library database
// `zelmo.db`, a pool of SQLite connections shared by every desktop reader and
// writer of the file. Copies of the handle share one pool.
//
// Also here: the rules every bulk write follows, the write transaction,
// `retry_on_busy` and the `BulkWriteResult` counts.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "store/sqlite.hpp"

namespace zelmo::store {

// Blocks the calling thread; tests replace it to see the pauses.
using Sleeper = std::function<void(std::chrono::milliseconds)>;

struct DatabaseOptions {
  std::size_t max_connections = 32;
  std::chrono::milliseconds checkout_wait{30'000};
  int busy_timeout_ms = 30'000;
  std::chrono::minutes max_lifetime{30};
  std::chrono::minutes idle_timeout{10};
  Sleeper sleeper;  // empty: std::this_thread::sleep_for
};

class ConnectionPool;

// A connection borrowed from the pool; it goes back when this is dropped.
class PooledConnection {
 public:
  PooledConnection(std::shared_ptr<ConnectionPool> pool, sqlite::Connection connection,
                   std::chrono::steady_clock::time_point opened_at);
  ~PooledConnection();
  PooledConnection(PooledConnection&&) noexcept = default;
  PooledConnection& operator=(PooledConnection&&) = delete;
  PooledConnection(const PooledConnection&) = delete;
  PooledConnection& operator=(const PooledConnection&) = delete;

  sqlite::Connection& operator*() { return connection_; }
  sqlite::Connection* operator->() { return &connection_; }

 private:
  std::shared_ptr<ConnectionPool> pool_;
  sqlite::Connection connection_;
  std::chrono::steady_clock::time_point opened_at_;
};

class DvrDatabase {
 public:
  // Builds the pool on `path`, opening all its connections up front; the
  // tables and pragmas are `init_dvr_database`'s work. Failure: "Failed to
  // create database pool".
  static DbResult<DvrDatabase> open(const std::filesystem::path& path, DatabaseOptions options = {});

  // "Failed to get database connection" when none is free within the
  // checkout wait or none can be opened.
  DbResult<PooledConnection> get_connection() const;

  // Folds the write-ahead log back into the database file and truncates it,
  // without waiting for other connections: a checkpoint that readers or a
  // writer keep from finishing is logged, not failed.
  DbResult<void> checkpoint_wal() const;
  // A passive checkpoint on a background thread, soon.
  void checkpoint_soon() const;

  const std::filesystem::path& path() const;
  // The pause between attempts of `retry_on_busy`.
  void sleep(std::chrono::milliseconds pause) const;

 private:
  explicit DvrDatabase(std::shared_ptr<ConnectionPool> pool) : pool_(std::move(pool)) {}
  std::shared_ptr<ConnectionPool> pool_;
};

// The library's file name in the data folder.
inline constexpr std::string_view kLibraryFileName = "zelmo.db";

// `zelmo.db` inside `data_folder` (created when missing), with the desktop
// tables in place and the file in WAL mode.
DbResult<DvrDatabase> init_dvr_database(const std::filesystem::path& data_folder, DatabaseOptions options = {});

// Sets up the library's WAL mode and the writer's pragmas on one connection.
DbResult<void> configure_wal_mode(const DvrDatabase& database);

// True for SQLite's busy and locked results, whatever the message says.
bool is_busy_error(const DbError& error);

// Runs `attempt` (answering a DbResult) up to five times while it fails with
// a busy or locked database, pausing 100, 200, 300 and 400 ms in between.
// Each attempt starts afresh: its own connection, transaction and clock.
template <class Attempt>
auto retry_on_busy(const DvrDatabase& database, Attempt&& attempt) -> std::invoke_result_t<Attempt&> {
  constexpr int kAttempts = 5;
  for (int n = 1;; ++n) {
    auto result = attempt();
    if (result || !is_busy_error(result.error()) || n == kAttempts) return result;
    database.sleep(std::chrono::milliseconds(100 * n));
  }
}

// Runs `body(connection)` inside "BEGIN IMMEDIATE" ... "COMMIT"; anything
// that fails rolls the whole transaction back and answers the first error.
template <class Body>
auto in_write_transaction(sqlite::Connection& connection, Body&& body)
    -> std::invoke_result_t<Body&, sqlite::Connection&> {
  using Result = std::invoke_result_t<Body&, sqlite::Connection&>;
  auto rollback = [&connection] {
    if (connection.in_transaction()) (void)connection.exec("ROLLBACK");
  };
  if (auto begun = connection.exec("BEGIN IMMEDIATE"); !begun) return Result(std::unexpected(begun.error()));
  Result result = body(connection);
  if (!result) {
    rollback();
    return result;
  }
  if (auto committed = connection.exec("COMMIT"); !committed) {
    rollback();
    return Result(std::unexpected(committed.error()));
  }
  return result;
}

// How many pages a write will touch, roughly: a large one leaves folding
// the log back to the background (see in_large_write_transaction).
enum class WriteSize { small, large };

// The log's size in pages from which a commit folds it back into the file
// (set on every connection; see kPerformancePragmas).
inline constexpr int kWalAutocheckpointPages = 10000;
// The page cache of every connection, in PRAGMA cache_size's terms (negative:
// KiB, so about 64 MB).
inline constexpr int kCacheSizePragmaValue = -64000;

// `in_write_transaction` for a write of many pages: the commit does not
// fold the log back into the file on the caller's time (SQLite would as the
// log passed its threshold); a background checkpoint does it afterwards.
template <class Body>
auto in_large_write_transaction(const DvrDatabase& database, sqlite::Connection& connection, Body&& body)
    -> std::invoke_result_t<Body&, sqlite::Connection&> {
  (void)connection.exec("PRAGMA wal_autocheckpoint = 0");
  auto result = in_write_transaction(connection, body);
  (void)connection.exec("PRAGMA wal_autocheckpoint = " + std::to_string(kWalAutocheckpointPages));
  if (result) database.checkpoint_soon();
  return result;
}

struct BulkWriteResult {
  std::uint64_t inserted = 0;
  std::uint64_t updated = 0;
  std::uint64_t deleted = 0;
  std::uint64_t duration_ms = 0;

  // {"inserted":12,"updated":3,"deleted":0,"duration_ms":41}, keys in this order.
  std::string to_json_text() const;
  bool operator==(const BulkWriteResult&) const = default;
};

}  // namespace zelmo::store
