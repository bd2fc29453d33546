// plugin:sql: the page's own SQLite connections. Each database file gets one
// connection that lives on its own worker thread, so every statement the page
// sends meets the same pragmas and the same open transaction, in call order.

#include "webview/plugins/sql_plugin.hpp"

#include <sqlite3.h>
#include <sodium.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/folders.hpp"
#include "webview/plugins/plugins.hpp"

namespace zelmo::webview::plugins {

namespace {

using commands::Arg;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr std::string_view kScheme = "sqlite:";
constexpr int kBusyTimeoutMs = 5000;
constexpr std::size_t kMaxNameLength = 255;

std::string error_text(sqlite3* db) { return sqlite3_errmsg(db); }

// "sqlite:" followed by a bare file name; the file stays inside the data folder.
std::expected<std::string, std::string> file_name_of(std::string_view db) {
  auto refuse = [&] { return std::unexpected("invalid database name: " + std::string(db)); };
  if (!db.starts_with(kScheme)) return refuse();
  std::string_view name = db.substr(kScheme.size());
  if (name.empty() || name.size() > kMaxNameLength || name.find_first_of(std::string_view("/\\\0", 3)) != name.npos ||
      name.find("..") != name.npos || name == ".")
    return refuse();
  return std::string(name);
}

// Which value a parameter takes: "?" counts along, "?NNN" and "$N" name their
// position (SQLite numbers "$N" parameters by first appearance, not by N).
std::expected<std::size_t, std::string> value_index(sqlite3_stmt* stmt, int parameter) {
  const char* name = sqlite3_bind_parameter_name(stmt, parameter);
  if (!name) return static_cast<std::size_t>(parameter - 1);
  std::string_view text(name);
  std::string_view digits = text.substr(1);
  bool numbered = (text.front() == '$' || text.front() == '?') && !digits.empty() && digits.size() <= 6 &&
                  digits.find_first_not_of("0123456789") == digits.npos;
  std::size_t position = numbered ? std::stoul(std::string(digits)) : 0;
  if (position == 0) return std::unexpected("unsupported parameter " + std::string(text) + ": use $1..$n or ?");
  return position - 1;
}

int bind_value(sqlite3_stmt* stmt, int parameter, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return sqlite3_bind_null(stmt, parameter);
    case Json::value_t::boolean:
      return sqlite3_bind_int64(stmt, parameter, value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
      return sqlite3_bind_int64(stmt, parameter, value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(INT64_MAX)) return sqlite3_bind_double(stmt, parameter, static_cast<double>(n));
      return sqlite3_bind_int64(stmt, parameter, static_cast<std::int64_t>(n));
    }
    case Json::value_t::number_float:
      return sqlite3_bind_double(stmt, parameter, value.get<double>());
    case Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      return sqlite3_bind_text64(stmt, parameter, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default: {
      std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
      return sqlite3_bind_text64(stmt, parameter, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
  }
}

std::expected<void, std::string> bind_values(sqlite3* db, sqlite3_stmt* stmt, const Json& values) {
  int count = sqlite3_bind_parameter_count(stmt);
  for (int parameter = 1; parameter <= count; ++parameter) {
    auto index = value_index(stmt, parameter);
    if (!index) return std::unexpected(index.error());
    if (*index >= values.size())
      return std::unexpected("missing value for parameter " + std::to_string(*index + 1) + " (" +
                             std::to_string(values.size()) + " given)");
    if (bind_value(stmt, parameter, values[*index]) != SQLITE_OK) return std::unexpected(error_text(db));
  }
  return {};
}

std::string to_base64(const void* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size,
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

OrderedJson column_value(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt, column);
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT:
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                         static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    case SQLITE_BLOB: {
      // JSON has no bytes; binary travels as base64 text everywhere on the bridge.
      const void* data = sqlite3_column_blob(stmt, column);
      return to_base64(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    }
    default:
      return nullptr;
  }
}

struct Outcome {
  std::int64_t rows_affected = 0;
  std::int64_t last_insert_id = 0;
  OrderedJson rows = OrderedJson::array();
};

// Runs the statements of `query` one after the other, each taking its
// parameters from the same `values`; the first failure stops the run with
// SQLite's own message.
std::expected<Outcome, std::string> run_statements(sqlite3* db, std::string_view query, const Json& values,
                                                   bool keep_rows) {
  if (!values.is_array()) return std::unexpected(std::string("values must be an array"));
  Outcome outcome;
  const char* next = query.data();
  const char* end = query.data() + query.size();
  while (next < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, next, static_cast<int>(end - next), &raw, &tail) != SQLITE_OK)
      return std::unexpected(error_text(db));
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, sqlite3_finalize);
    next = tail;
    if (!stmt) continue;  // only blanks or a comment were left
    if (auto bound = bind_values(db, stmt.get(), values); !bound) return std::unexpected(bound.error());

    auto changes_before = sqlite3_total_changes64(db);
    int columns = sqlite3_column_count(stmt.get());
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
      if (!keep_rows) continue;
      OrderedJson row = OrderedJson::object();
      for (int c = 0; c < columns; ++c) row[sqlite3_column_name(stmt.get(), c)] = column_value(stmt.get(), c);
      outcome.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return std::unexpected(error_text(db));
    // sqlite3_changes keeps the count of the last INSERT/UPDATE/DELETE, so a
    // later SELECT or DDL statement must not count it again.
    if (sqlite3_total_changes64(db) != changes_before) outcome.rows_affected += sqlite3_changes64(db);
  }
  outcome.last_insert_id = sqlite3_last_insert_rowid(db);
  return outcome;
}

// One database's connection and the thread that alone uses it.
class SqlConnection {
 public:
  static std::expected<std::unique_ptr<SqlConnection>, std::string> open(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> owned(db, sqlite3_close_v2);
    if (rc != SQLITE_OK) return std::unexpected(db ? error_text(db) : std::string(sqlite3_errstr(rc)));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON"}) {
      if (sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) return std::unexpected(error_text(db));
    }
    return std::unique_ptr<SqlConnection>(new SqlConnection(owned.release()));
  }

  ~SqlConnection() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
    // An open transaction is rolled back by the close.
    sqlite3_close_v2(db_);
  }

  // Runs `job` on the connection's thread and waits for its outcome.
  template <class Job>
  auto run(Job job) -> std::invoke_result_t<Job, sqlite3*> {
    std::packaged_task<std::invoke_result_t<Job, sqlite3*>()> task([this, job = std::move(job)] { return job(db_); });
    auto outcome = task.get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.emplace_back([&task] { task(); });
    }
    wake_.notify_one();
    return outcome.get();
  }

 private:
  explicit SqlConnection(sqlite3* db) : db_(db), worker_([this] { serve(); }) {}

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

  sqlite3* db_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread worker_;
};

class SqlConnections {
 public:
  explicit SqlConnections(DataFolderSource data_folder) : data_folder_(std::move(data_folder)) {}

  std::expected<std::string, std::string> load(const std::string& db) {
    auto name = file_name_of(db);
    if (!name) return std::unexpected(name.error());
    std::lock_guard lock(mutex_);
    if (open_.contains(db)) return db;
    auto folder = data_folder_();
    if (!folder) return std::unexpected(folder.error());
    if (auto made = platform::ensure_private_folder(*folder); !made) return std::unexpected(made.error());
    auto connection = SqlConnection::open(*folder / *name);
    if (!connection) return std::unexpected(connection.error());
    open_.emplace(db, std::move(*connection));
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

std::expected<OrderedJson, std::string> select_rows(sqlite3* db, std::string_view query, const Json& values) {
  auto outcome = run_statements(db, query, values, true);
  if (!outcome) return std::unexpected(outcome.error());
  return std::move(outcome->rows);
}

void register_sql_plugin(commands::CommandTable& table) { register_sql_plugin(table, platform::app_data_folder); }

void register_sql_plugin(commands::CommandTable& table, DataFolderSource data_folder) {
  auto connections = std::make_shared<SqlConnections>(std::move(data_folder));

  table.add(
      "plugin:sql|load", commands::CommandKind::Blocking,
      [connections](std::string db) { return connections->load(db); }, Arg<std::string>{"db"});

  table.add(
      "plugin:sql|execute", commands::CommandKind::Blocking,
      [connections](std::string db, std::string query, std::optional<Json> values) -> std::expected<Json, std::string> {
        auto connection = connections->find(db);
        if (!connection) return std::unexpected(connection.error());
        Json bound = values.value_or(Json::array());
        auto outcome = (*connection)->run([&](sqlite3* handle) { return run_statements(handle, query, bound, false); });
        if (!outcome) return std::unexpected(outcome.error());
        return Json::array({outcome->rows_affected, outcome->last_insert_id});
      },
      Arg<std::string>{"db"}, Arg<std::string>{"query"}, Arg<std::optional<Json>>{"values"});

  table.add(
      "plugin:sql|select", commands::CommandKind::Blocking,
      [connections](std::string db, std::string query,
                    std::optional<Json> values) -> std::expected<commands::AnswerJson, std::string> {
        auto connection = connections->find(db);
        if (!connection) return std::unexpected(connection.error());
        Json bound = values.value_or(Json::array());
        auto rows = (*connection)->run([&](sqlite3* handle) { return select_rows(handle, query, bound); });
        if (!rows) return std::unexpected(rows.error());
        return std::move(*rows);
      },
      Arg<std::string>{"db"}, Arg<std::string>{"query"}, Arg<std::optional<Json>>{"values"});

  table.add(
      "plugin:sql|close", commands::CommandKind::Blocking,
      [connections](std::optional<std::string> db) { return connections->close(db); },
      Arg<std::optional<std::string>>{"db"});
}

}  // namespace zelmo::webview::plugins
