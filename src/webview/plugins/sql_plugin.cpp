// plugin:sql: the page's own SQLite connections. Each database file gets one
// connection that lives on its own worker thread, so every statement the page
// sends meets the same pragmas and the same open transaction, in call order.
//
// The connection outlives the page: a page that goes away (reloaded, or
// crashed and reloaded by its error screen) between its BEGIN and its COMMIT
// would leave the transaction open, and with it the database's write lock,
// so that every desktop writer (a provider sync, the guide, the recorder)
// waits on it for good. Such a transaction is rolled back once the page that
// opened it is gone: when its web view's event sink detaches, or when a new
// page of the same web view (the window keeps its sink across a reload) loads
// the database for the first time. A page says so itself: a second handle of
// the same page loading again must not end that page's own transaction.

#include "webview/plugins/sql_plugin.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "base/base64.hpp"
#include "base/log.hpp"
#include "base/try.hpp"
#include "platform/folders.hpp"
#include "webview/plugins/plugins.hpp"

namespace zelmo::webview::plugins {

namespace {

using commands::Arg;
using store::sqlite::Connection;
using store::sqlite::Statement;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr std::string_view kScheme = "sqlite:";
constexpr std::string_view kDatabaseSuffix = ".db";
constexpr int kBusyTimeoutMs = 5000;
constexpr std::size_t kMaxNameLength = 255;

// "sqlite:" followed by a bare file name ending in ".db"; the file stays inside
// the data folder, and the other files there (the settings stores, the key
// file, a database's journals, logs) are never opened as a database.
std::expected<std::string, std::string> file_name_of(std::string_view db) {
  auto refuse = [&] { return std::unexpected("invalid database name: " + std::string(db)); };
  if (!db.starts_with(kScheme)) return refuse();
  std::string_view name = db.substr(kScheme.size());
  if (name.empty() || name.size() > kMaxNameLength || name.find_first_of(std::string_view("/\\\0", 3)) != name.npos ||
      name.find("..") != name.npos || !name.ends_with(kDatabaseSuffix))
    return refuse();
  return std::string(name);
}

// Which value a parameter takes: "?" counts along, "?NNN" and "$N" name their
// position (SQLite numbers "$N" parameters by first appearance, not by N).
std::expected<std::size_t, std::string> value_index(const Statement& stmt, int parameter) {
  auto name = stmt.parameter_name(parameter);
  if (!name) return static_cast<std::size_t>(parameter - 1);
  std::string_view text = *name;
  std::string_view digits = text.substr(1);
  bool numbered = (text.front() == '$' || text.front() == '?') && !digits.empty() && digits.size() <= 6 &&
                  digits.find_first_not_of("0123456789") == digits.npos;
  std::size_t position = numbered ? std::stoul(std::string(digits)) : 0;
  if (position == 0) return std::unexpected("unsupported parameter " + std::string(text) + ": use $1..$n or ?");
  return position - 1;
}

store::DbResult<void> bind_value(Statement& stmt, int parameter, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return stmt.bind_null(parameter);
    case Json::value_t::boolean:
      return stmt.bind_int64(parameter, value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
      return stmt.bind_int64(parameter, value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(INT64_MAX)) return stmt.bind_double(parameter, static_cast<double>(n));
      return stmt.bind_int64(parameter, static_cast<std::int64_t>(n));
    }
    case Json::value_t::number_float:
      return stmt.bind_double(parameter, value.get<double>());
    case Json::value_t::string:
      return stmt.bind_text(parameter, value.get_ref<const std::string&>());
    default:
      return stmt.bind_text(parameter, value.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

std::expected<void, std::string> bind_values(Statement& stmt, const Json& values) {
  int count = stmt.parameter_count();
  for (int parameter = 1; parameter <= count; ++parameter) {
    auto index = ZELMO_TRY(value_index(stmt, parameter));
    if (index >= values.size())
      return std::unexpected("missing value for parameter " + std::to_string(index + 1) + " (" +
                             std::to_string(values.size()) + " given)");
    ZELMO_TRY(bind_value(stmt, parameter, values[index]));
  }
  return {};
}

OrderedJson column_value(const Statement& stmt, int column) {
  switch (stmt.column_type(column)) {
    case Statement::ColumnType::Integer:
      return stmt.column_int64(column);
    case Statement::ColumnType::Float:
      return stmt.column_double(column);
    case Statement::ColumnType::Text:
      return stmt.column_text(column);
    case Statement::ColumnType::Blob:
      // JSON has no bytes; binary travels as base64 text everywhere on the bridge.
      return base::to_base64(stmt.column_blob(column));
    case Statement::ColumnType::Null:
      break;
  }
  return nullptr;
}

struct Outcome {
  std::int64_t rows_affected = 0;
  std::int64_t last_insert_id = 0;
  OrderedJson rows = OrderedJson::array();
};

// Runs the statements of `query` one after the other, each taking its
// parameters from the same `values`; the first failure stops the run with
// SQLite's own message.
std::expected<Outcome, std::string> run_statements(Connection& db, std::string_view query, const Json& values,
                                                   bool keep_rows) {
  if (!values.is_array()) return std::unexpected(std::string("values must be an array"));
  Outcome outcome;
  while (!query.empty()) {
    auto stmt = ZELMO_TRY(db.prepare_next(query));
    if (!stmt) continue;  // only blanks or a comment were left
    ZELMO_TRY(bind_values(stmt, values));

    auto changes_before = db.total_changes();
    int columns = stmt.column_count();
    while (ZELMO_TRY(stmt.step())) {
      if (!keep_rows) continue;
      OrderedJson row = OrderedJson::object();
      for (int c = 0; c < columns; ++c) row[std::string(stmt.column_name(c))] = column_value(stmt, c);
      outcome.rows.push_back(std::move(row));
    }
    // changes() keeps the count of the last INSERT/UPDATE/DELETE, so a
    // later SELECT or DDL statement must not count it again.
    if (db.total_changes() != changes_before) outcome.rows_affected += db.changes();
  }
  outcome.last_insert_id = db.last_insert_rowid();
  return outcome;
}

// One database's connection and the thread that alone uses it.
class SqlConnection {
 public:
  static std::expected<std::unique_ptr<SqlConnection>, std::string> open(const std::filesystem::path& file) {
    // The library among them holds provider URLs with their credentials.
    auto db = ZELMO_TRY(Connection::open(file, Connection::OpenMode::CreatePrivate));
    // The page's SQL text is not ours to trust with other files.
    ZELMO_TRY(db.confine_to_own_file());
    db.set_busy_timeout(kBusyTimeoutMs);
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON"}) ZELMO_TRY(db.exec(pragma));
    return std::unique_ptr<SqlConnection>(new SqlConnection(std::move(db)));
  }

  ~SqlConnection() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
    // An open transaction is rolled back when `db_` closes.
  }

  // Runs `job` on the connection's thread and waits for its outcome.
  // A statement sent by the page behind `caller` counts it as the owner of
  // the transaction it leaves open.
  template <class Job>
  auto run(Job job, commands::EventHub::SinkId caller = 0) -> std::invoke_result_t<Job, Connection&> {
    std::packaged_task<std::invoke_result_t<Job, Connection&>()> task([this, caller, job = std::move(job)] {
      auto outcome = job(db_);
      if (!db_.in_transaction()) {
        owner_.reset();
      } else if (!owner_) {
        owner_ = caller;
      }
      return outcome;
    });
    auto outcome = task.get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.emplace_back([&task] { task(); });
    }
    wake_.notify_one();
    return outcome.get();
  }

  // Rolls back, after the statements already queued, the transaction the
  // page behind `gone` left open; without waiting, so that a web view's
  // detach never waits on a statement.
  void abandon(commands::EventHub::SinkId gone) {
    {
      std::lock_guard lock(mutex_);
      jobs_.emplace_back([this, gone] {
        if (!owner_ || *owner_ != gone || !db_.in_transaction()) return;
        owner_.reset();
        auto rolled_back = db_.exec("ROLLBACK");
        base::log_warn(rolled_back ? std::string("[SQL] Rolled back a transaction its page left open")
                                   : "[SQL] Could not roll back a transaction its page left open: " +
                                         rolled_back.error().message);
      });
    }
    wake_.notify_one();
  }

  // Whether the end of the page behind `sink` is already watched; marks it so.
  bool watch(commands::EventHub::SinkId sink) {
    std::lock_guard lock(mutex_);
    return !watched_.insert(sink).second;
  }

 private:
  explicit SqlConnection(Connection db) : db_(std::move(db)), worker_([this] { serve(); }) {}

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and every queued job has run
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  Connection db_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::set<commands::EventHub::SinkId> watched_;     // under `mutex_`
  std::optional<commands::EventHub::SinkId> owner_;  // the worker's own
  std::thread worker_;
};

class SqlConnections {
 public:
  explicit SqlConnections(DataFolderSource data_folder) : data_folder_(std::move(data_folder)) {}

  // Opens `db` for the page behind `caller` of `events` (none: a caller
  // without a web view, whose transactions are never abandoned); `new_page`
  // when this page has not loaded `db` before.
  std::expected<std::string, std::string> load(const std::string& db, commands::EventHub& events,
                                               commands::EventHub::SinkId caller, bool new_page) {
    auto name = ZELMO_TRY(file_name_of(db));
    std::shared_ptr<SqlConnection> connection;
    {
      std::lock_guard lock(mutex_);
      if (auto it = open_.find(db); it != open_.end()) {
        connection = it->second;
      } else {
        auto folder = ZELMO_TRY(data_folder_());
        ZELMO_TRY(platform::ensure_private_folder(folder));
        connection = open_.emplace(db, ZELMO_TRY(SqlConnection::open(folder / name))).first->second;
      }
    }
    if (caller == 0) return db;
    // A new page of the same web view: what its predecessor left open ends.
    if (new_page) connection->abandon(caller);
    if (!connection->watch(caller)) {
      auto watched = events.on_detach(caller, [weak = std::weak_ptr<SqlConnection>(connection), caller] {
        if (auto still = weak.lock()) still->abandon(caller);
      });
      if (!watched) return std::unexpected(std::move(watched.error()));
    }
    return db;
  }

  std::expected<std::shared_ptr<SqlConnection>, std::string> find(const std::string& db) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(db);
    if (it == open_.end()) return std::unexpected("database " + db + " is not loaded");
    return it->second;
  }

  // A connection still in use by a running call closes when that call ends.
  bool close(const std::optional<std::string>& db) {
    // Declared before the lock so that workers are joined after it is released.
    std::map<std::string, std::shared_ptr<SqlConnection>> closing;
    std::lock_guard lock(mutex_);
    if (!db) {
      closing.swap(open_);
      return true;
    }
    auto it = open_.find(*db);
    if (it == open_.end()) return false;
    closing.insert(open_.extract(it));
    return true;
  }

 private:
  DataFolderSource data_folder_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<SqlConnection>> open_;
};

}  // namespace

std::expected<OrderedJson, std::string> select_rows(store::sqlite::Connection& db, std::string_view query,
                                                   const Json& values) {
  return ZELMO_TRY(run_statements(db, query, values, true)).rows;
}

void register_sql_plugin(commands::CommandTable& table) { register_sql_plugin(table, platform::app_data_folder); }

void register_sql_plugin(commands::CommandTable& table, DataFolderSource data_folder) {
  auto connections = std::make_shared<SqlConnections>(std::move(data_folder));

  table.add(
      "plugin:sql|load", commands::CommandKind::Blocking,
      [connections](std::string db, std::optional<bool> new_page, commands::AppHandle& app,
                    const commands::Invocation& call) {
        return connections->load(db, app.events(), call.event_sink, new_page.value_or(false));
      },
      Arg<std::string>{"db"}, Arg<std::optional<bool>>{"newPage"}, commands::AppArg{}, commands::InvocationArg{});

  table.add(
      "plugin:sql|execute", commands::CommandKind::Blocking,
      [connections](std::string db, std::string query, std::optional<Json> values,
                    const commands::Invocation& call) -> std::expected<Json, std::string> {
        auto connection = ZELMO_TRY(connections->find(db));
        Json bound = values.value_or(Json::array());
        auto outcome = ZELMO_TRY(connection->run(
            [&](Connection& handle) { return run_statements(handle, query, bound, false); }, call.event_sink));
        return Json::array({outcome.rows_affected, outcome.last_insert_id});
      },
      Arg<std::string>{"db"}, Arg<std::string>{"query"}, Arg<std::optional<Json>>{"values"}, commands::InvocationArg{});

  table.add(
      "plugin:sql|select", commands::CommandKind::Blocking,
      [connections](std::string db, std::string query, std::optional<Json> values,
                    const commands::Invocation& call) -> std::expected<commands::AnswerJson, std::string> {
        auto connection = ZELMO_TRY(connections->find(db));
        Json bound = values.value_or(Json::array());
        return ZELMO_TRY(connection->run([&](Connection& handle) { return select_rows(handle, query, bound); },
                                         call.event_sink));
      },
      Arg<std::string>{"db"}, Arg<std::string>{"query"}, Arg<std::optional<Json>>{"values"}, commands::InvocationArg{});

  table.add(
      "plugin:sql|close", commands::CommandKind::Blocking,
      [connections](std::optional<std::string> db) { return connections->close(db); },
      Arg<std::optional<std::string>>{"db"});
}

}  // namespace zelmo::webview::plugins
