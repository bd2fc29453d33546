#include "store/dvr_database.hpp"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "base/try.hpp"
#include "store/desktop_tables.hpp"

namespace zelmo::store {

namespace {

using Clock = std::chrono::steady_clock;

// Settings SQLite keeps per connection, not per file: every connection of the
// pool gets them when it is opened, so a bulk write on any of them has the
// large cache, in-memory sorting for index builds and one sync per
// checkpoint rather than per commit.
struct Pragma {
  std::string sql;
  const char* warning;
};
const Pragma kPerformancePragmas[] = {
    {"PRAGMA synchronous = NORMAL", "[DVR DB] Warning: Could not set synchronous = NORMAL: "},
    {"PRAGMA temp_store = MEMORY", "[DVR DB] Warning: Could not set temp_store = MEMORY: "},
    {"PRAGMA cache_size = " + std::to_string(kCacheSizePragmaValue), "[DVR DB] Warning: Could not set cache_size: "},
    {"PRAGMA wal_autocheckpoint = " + std::to_string(kWalAutocheckpointPages),
     "[DVR DB] Warning: Could not set wal_autocheckpoint: "},
};

// Runs one pragma as a query (wal_autocheckpoint answers with the value it
// set); answers the error text on failure.
std::optional<std::string> run_pragma(sqlite::Connection& connection, const std::string& sql) {
  auto ran = [&]() -> DbResult<bool> {
    auto statement = ZELMO_TRY(connection.prepare(sql));
    return statement.step();
  }();
  if (!ran) return ran.error().message;
  return std::nullopt;
}

DbError plain_error(std::string message, std::string cause = {}) {
  DbError error;
  error.message = std::move(message);
  error.cause = std::move(cause);
  return error;
}

}  // namespace

// Connections are opened up front and replaced at checkout once they are
// older than the maximum lifetime, idle for longer than the idle time, or
// fail the validity test; the pool needs no housekeeping thread for that.
class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  ConnectionPool(std::filesystem::path path, DatabaseOptions options)
      : path_(std::move(path)), options_(std::move(options)) {}

  DbResult<void> fill() {
    std::vector<Idle> opened;
    for (std::size_t i = 0; i < options_.max_connections; ++i) {
      auto connection = ZELMO_TRY(open_connection());
      auto now = Clock::now();
      opened.push_back(Idle{std::move(connection), now, now});
    }
    std::lock_guard lock(mutex_);
    open_count_ = opened.size();
    idle_ = std::move(opened);
    return {};
  }

  DbResult<PooledConnection> acquire() {
    auto deadline = Clock::now() + options_.checkout_wait;
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!idle_.empty()) {
        Idle slot = std::move(idle_.back());
        idle_.pop_back();
        lock.unlock();
        if (auto ready = make_ready(slot)) {
          return PooledConnection(shared_from_this(), std::move(slot.connection), slot.opened_at);
        } else {
          base::log_error("[DVR DB] Could not replace a pooled connection: " + ready.error().message);
        }
        lock.lock();
        --open_count_;
        continue;
      }
      if (open_count_ < options_.max_connections) {
        ++open_count_;
        lock.unlock();
        auto connection = open_connection();
        if (connection) return PooledConnection(shared_from_this(), std::move(*connection), Clock::now());
        base::log_error("[DVR DB] Could not open a pooled connection: " + connection.error().message);
        lock.lock();
        --open_count_;
        return std::unexpected(plain_error("Failed to get database connection", connection.error().message));
      }
      if (available_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty())
        return std::unexpected(plain_error("Failed to get database connection", "timed out waiting for a connection"));
    }
  }

  void release(sqlite::Connection connection, Clock::time_point opened_at) {
    {
      std::lock_guard lock(mutex_);
      idle_.push_back(Idle{std::move(connection), opened_at, Clock::now()});
    }
    available_.notify_one();
  }

  const std::filesystem::path& path() const { return path_; }
  const DatabaseOptions& options() const { return options_; }

  // Wakes the checkpoint thread (started on first use), which folds the log
  // back into the file on a connection of its own.
  void checkpoint_soon() {
    {
      std::lock_guard lock(checkpoint_mutex_);
      checkpoint_wanted_ = true;
      if (!checkpointer_.joinable())
        checkpointer_ = std::jthread([this](std::stop_token stop) { run_checkpoints(stop); });
    }
    checkpoint_requested_.notify_one();
  }

 private:
  struct Idle {
    sqlite::Connection connection;
    Clock::time_point opened_at;
    Clock::time_point idle_since;
  };

  DbResult<sqlite::Connection> open_connection() const {
    // The library holds provider URLs with their credentials.
    auto connection = ZELMO_TRY(sqlite::Connection::open(path_, sqlite::Connection::OpenMode::CreatePrivate));
    ZELMO_TRY(connection.set_busy_timeout(options_.busy_timeout_ms));
    // The desktop's show-tracking tables reference each other; SQLite leaves
    // the enforcement off unless a connection asks for it.
    ZELMO_TRY(connection.exec("PRAGMA foreign_keys = ON"));
    // Best effort, as at start-up: a connection without them is only slower.
    for (const auto& pragma : kPerformancePragmas) run_pragma(connection, pragma.sql);
    return connection;
  }

  // Replaces a stale or broken connection by a fresh one.
  DbResult<void> make_ready(Idle& slot) const {
    auto now = Clock::now();
    bool stale = now - slot.opened_at > options_.max_lifetime || now - slot.idle_since > options_.idle_timeout;
    if (!stale && slot.connection.exec("")) return {};
    slot.connection = ZELMO_TRY(open_connection());
    slot.opened_at = now;
    return {};
  }

  // Its own connection rather than a pooled one: a pooled connection keeps
  // the pool alive, and the pool's end must be able to stop this thread.
  void run_checkpoints(std::stop_token stop) {
    auto connection = open_connection();
    if (!connection) {
      base::log_warn("[DVR DB] Checkpoint thread could not open the database: " + connection.error().message);
      return;
    }
    std::unique_lock lock(checkpoint_mutex_);
    for (;;) {
      if (!checkpoint_requested_.wait(lock, stop, [this] { return checkpoint_wanted_; })) return;
      checkpoint_wanted_ = false;
      lock.unlock();
      // PASSIVE: never waits for readers or writers; what they hold back
      // is folded by a later checkpoint.
      if (auto done = connection->exec("PRAGMA wal_checkpoint(PASSIVE)"); !done)
        base::log_warn("[DVR DB] Background checkpoint failed: " + done.error().message);
      lock.lock();
    }
  }

  std::filesystem::path path_;
  DatabaseOptions options_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<Idle> idle_;
  std::size_t open_count_ = 0;  // idle plus lent
  std::mutex checkpoint_mutex_;
  std::condition_variable_any checkpoint_requested_;
  bool checkpoint_wanted_ = false;
  // Last, so that it stops before the members it uses go.
  std::jthread checkpointer_;
};

PooledConnection::PooledConnection(std::shared_ptr<ConnectionPool> pool, sqlite::Connection connection,
                                   std::chrono::steady_clock::time_point opened_at)
    : pool_(std::move(pool)), connection_(std::move(connection)), opened_at_(opened_at) {}

PooledConnection::~PooledConnection() {
  if (!pool_ || !connection_) return;
  // A user that dropped its connection mid-transaction must not hand the
  // write lock to the next one.
  if (connection_.in_transaction()) (void)connection_.exec("ROLLBACK");
  pool_->release(std::move(connection_), opened_at_);
}

DbResult<DvrDatabase> DvrDatabase::open(const std::filesystem::path& path, DatabaseOptions options) {
  if (!options.sleeper) options.sleeper = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
  auto pool = std::make_shared<ConnectionPool>(path, std::move(options));
  if (auto filled = pool->fill(); !filled)
    return std::unexpected(plain_error("Failed to create database pool", filled.error().message));
  return DvrDatabase(std::move(pool));
}

DbResult<PooledConnection> DvrDatabase::get_connection() const { return pool_->acquire(); }

const std::filesystem::path& DvrDatabase::path() const { return pool_->path(); }

void DvrDatabase::checkpoint_soon() const { pool_->checkpoint_soon(); }

void DvrDatabase::sleep(std::chrono::milliseconds pause) const { pool_->options().sleeper(pause); }

DbResult<void> DvrDatabase::checkpoint_wal() const {
  auto connection = ZELMO_TRY(get_connection());
  // A connection that last read the file before it was switched to WAL still
  // sees no log, and its checkpoint would report -1 and do nothing: one read
  // first makes it open the log.
  ZELMO_TRY(connection->exec("SELECT count(*) FROM sqlite_master"));
  // The checkpoint waits for no other connection: it runs as the window
  // closes, on the thread that answers the page, and the page's own
  // connection may be mid-transaction, waiting for that thread's answers.
  // Whatever another connection holds is left in the log, which its last
  // connection folds back into the file as it closes.
  ZELMO_TRY(connection->set_busy_timeout(0));
  struct BusyWaitBack {
    sqlite::Connection& connection;
    int milliseconds;
    ~BusyWaitBack() { (void)connection.set_busy_timeout(milliseconds); }
  } wait_back{*connection, pool_->options().busy_timeout_ms};
  auto truncate = [&]() -> DbResult<void> {
    auto statement = ZELMO_TRY(connection->prepare("PRAGMA wal_checkpoint(TRUNCATE)"));
    auto row = ZELMO_TRY(statement.step());
    if (!row) return {};
    auto busy = statement.column_int64(0);
    auto log = statement.column_int64(1);
    auto checkpointed = statement.column_int64(2);
    if (busy >= 1) {
      base::event_warn("[DVR DB] WAL checkpoint blocked by " + std::to_string(busy) +
                                 " busy connection(s); WAL left intact (log=" + std::to_string(log) + ")");
    } else if (checkpointed < log) {
      base::event_warn("[DVR DB] WAL checkpoint partial (log=" + std::to_string(log) +
                                 ", checkpointed=" + std::to_string(checkpointed) + ")");
    } else {
      base::event_info("[DVR DB] WAL checkpoint complete (log=" + std::to_string(log) + ")");
    }
    return {};
  };
  auto truncated = truncate();
  if (truncated) return {};
  base::log_warn(
         "[DVR DB] wal_checkpoint(TRUNCATE) failed (" + truncated.error().message + "), retrying PASSIVE");
  auto passive = ZELMO_TRY(connection->prepare("PRAGMA wal_checkpoint(PASSIVE)"));
  ZELMO_TRY(passive.step());
  return {};
}

DbResult<void> configure_wal_mode(const DvrDatabase& database) {
  base::log_info("[DVR DB] configure_wal_mode starting...");
  auto connection = ZELMO_TRY(database.get_connection());
  base::log_info("[DVR DB] Got connection for WAL mode...");
  base::log_info("[DVR DB] Setting journal_mode to WAL...");

  std::string mode;
  {
    auto statement = ZELMO_TRY(connection->prepare("PRAGMA journal_mode = WAL"));
    auto row = ZELMO_TRY(statement.step());
    if (row) mode = statement.column_text(0);
  }
  base::log_info("[DVR DB] journal_mode = " + mode);
  base::log_info("[DVR DB] Setting performance pragmas (best effort)...");

  for (const auto& pragma : kPerformancePragmas)
    if (auto failed = run_pragma(*connection, pragma.sql)) base::log_warn(pragma.warning + *failed);

  base::event_info("Database journal mode: " + mode + ", optimized for bulk operations");
  if (mode != "wal") base::event_warn("WAL mode not enabled, got: " + mode);
  base::log_info("[DVR DB] WAL mode configured successfully: " + mode + " (optimized for bulk inserts)");
  return {};
}

DbResult<DvrDatabase> init_dvr_database(const std::filesystem::path& data_folder, DatabaseOptions options) {
  auto path = data_folder / kLibraryFileName;
  base::event_info("Initializing DVR database at: " + path.string());
  std::error_code ec;
  std::filesystem::create_directories(data_folder, ec);
  if (ec) return std::unexpected(plain_error("Failed to create database directory", ec.message()));
  auto database = ZELMO_TRY(DvrDatabase::open(path, std::move(options)));
  ZELMO_TRY(initialize_schema(database));
  ZELMO_TRY(configure_wal_mode(database));
  base::event_info("DVR database initialized successfully");
  return database;
}

bool is_busy_error(const DbError& error) {
  int primary = error.primary_code();
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::string BulkWriteResult::to_json_text() const {
  std::string text = "{\"inserted\":";
  text.append(std::to_string(inserted))
      .append(",\"updated\":")
      .append(std::to_string(updated))
      .append(",\"deleted\":")
      .append(std::to_string(deleted))
      .append(",\"duration_ms\":")
      .append(std::to_string(duration_ms))
      .append("}");
  return text;
}

}  // namespace zelmo::store
