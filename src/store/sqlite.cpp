#include "store/sqlite.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/try.hpp"

namespace zelmo::store::sqlite {
namespace {

// SQLite keeps memory statistics behind one process-wide mutex taken on every
// allocation; nothing here reads them, and bulk writes allocate per row.
// This has to happen before SQLite initializes, so it runs while the
// program's statics are made, before any thread exists.
[[maybe_unused]] const int kMemoryStatisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// What the authorizer of a confined connection last turned down on this
// thread. The refusal fails the very prepare or step that asked, on the same
// thread, and that failure's error takes it.
thread_local std::string last_refusal;

DbError error_of(sqlite3* db, int rc) {
  DbError error;
  error.code = rc;
  // The connection's message belongs to its latest failure; when that is
  // not this one (a finalize, an open without a handle) use the code's own
  // wording.
  const char* message = db && sqlite3_extended_errcode(db) == rc ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  error.message = message ? message : "unknown SQLite error";
  if ((rc & 0xff) == SQLITE_AUTH && !last_refusal.empty())
    error.message = "not authorized: " + std::exchange(last_refusal, {});
  return error;
}

DbError system_error(const std::string& what, const std::filesystem::path& file) {
  DbError error;
  error.message = "cannot " + what + " " + file.string() + ": " + std::strerror(errno);
  return error;
}

// Narrows `file` to owner-only when it exists with more than that. Works on
// the name: closing any descriptor of a database file drops every POSIX lock
// this process holds on it, including those of SQLite's open connections, so
// files that may already be open are never opened here.
DbResult<void> narrow_to_owner(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(system_error("read the mode of", file));
  }
  if ((info.st_mode & 0777) != (info.st_mode & 0600) && ::chmod(file.c_str(), info.st_mode & 0600) != 0)
    return std::unexpected(system_error("make private", file));
  return {};
}

// The main file is made (or narrowed) before SQLite opens it, so that the
// journals SQLite creates later take its owner-only mode; journals left by an
// earlier run are narrowed here.
DbResult<void> keep_private(const std::filesystem::path& path) {
  // A file made here is new, so no connection can hold a lock on it yet.
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    return std::unexpected(system_error("create", path));
  }
  ZELMO_TRY(narrow_to_owner(path));
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    ZELMO_TRY(narrow_to_owner(std::filesystem::path(path.string() + suffix)));
  return {};
}

// True while one of the connection's statements runs: the database VACUUM
// attaches is asked for from inside the VACUUM statement's own run.
bool statement_running(sqlite3* db) {
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt; stmt = sqlite3_next_stmt(db, stmt))
    if (sqlite3_stmt_busy(stmt)) return true;
  return false;
}

int refuse(std::string what) {
  last_refusal = std::move(what);
  return SQLITE_DENY;
}

// The authorizer of a confined connection. VACUUM rebuilds the file through a
// nameless temporary database that it attaches while it runs; VACUUM INTO
// attaches its target the same way, under the target's name.
int confine(void* db, int action, const char* first, const char*, const char*, const char*) {
  std::string_view name = first ? first : "";
  switch (action) {
    case SQLITE_ATTACH:
      if (!statement_running(static_cast<sqlite3*>(db))) return refuse("ATTACH '" + std::string(name) + "'");
      if (!name.empty()) return refuse("VACUUM INTO '" + std::string(name) + "'");
      return SQLITE_OK;
    case SQLITE_DETACH:
      return refuse("DETACH " + std::string(name));
    case SQLITE_PRAGMA:
      // Both move files of every connection in the process to a folder
      // named by the statement.
      if (name == "temp_store_directory" || name == "data_store_directory")
        return refuse("PRAGMA " + std::string(name));
      return SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

}  // namespace

Connection::~Connection() {
  if (db_) sqlite3_close_v2(db_);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

DbResult<Connection> Connection::open(const std::filesystem::path& path, OpenMode mode) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (mode == OpenMode::Create) flags |= SQLITE_OPEN_CREATE | SQLITE_OPEN_URI;
  if (mode == OpenMode::CreatePrivate) ZELMO_TRY(keep_private(path));
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // The handle's message is the open's own; without a handle (no memory)
    // only the code can be worded.
    DbError error;
    error.code = db ? sqlite3_extended_errcode(db) : rc;
    error.message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (db) sqlite3_close_v2(db);
    return std::unexpected(std::move(error));
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

DbResult<void> Connection::set_busy_timeout(int milliseconds) {
  int rc = sqlite3_busy_timeout(db_, milliseconds);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  return {};
}

DbResult<void> Connection::confine_to_own_file() {
  auto failed = [&](int rc) { return std::unexpected(error_of(db_, rc)); };
  // Debian's SQLite is built with both on by default. A tokenizer made from
  // a pointer lets SQL text run code at any address.
  if (int rc = sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr); rc != SQLITE_OK)
    return failed(rc);
  if (int rc = sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr); rc != SQLITE_OK)
    return failed(rc);
  if (int rc = sqlite3_set_authorizer(db_, confine, db_); rc != SQLITE_OK) return failed(rc);
  return {};
}

DbResult<void> Connection::exec(std::string_view sql) {
  // sqlite3_exec needs a terminated text.
  std::string text(sql);
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  return {};
}

DbResult<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    DbError error = error_of(db_, rc);
    sqlite3_finalize(stmt);
    return std::unexpected(std::move(error));
  }
  return Statement(db_, stmt);
}

DbResult<Statement> Connection::prepare_next(std::string_view& sql) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) {
    DbError error = error_of(db_, rc);
    sqlite3_finalize(stmt);
    return std::unexpected(std::move(error));
  }
  sql.remove_prefix(static_cast<std::size_t>(tail - sql.data()));
  if (!stmt) return Statement();
  return Statement(db_, stmt);
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

std::int64_t Connection::total_changes() const { return sqlite3_total_changes64(db_); }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

void Connection::set_last_insert_rowid(std::int64_t rowid) { sqlite3_set_last_insert_rowid(db_, rowid); }

bool Connection::in_transaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

DbError Connection::last_error() const { return error_of(db_, sqlite3_errcode(db_)); }

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

DbResult<void> Statement::check_bind(int rc) {
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  return {};
}

DbResult<void> Statement::bind_null(int index) { return check_bind(sqlite3_bind_null(stmt_, index)); }

DbResult<void> Statement::bind_int64(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

DbResult<void> Statement::bind_double(int index, double value) {
  return check_bind(sqlite3_bind_double(stmt_, index, value));
}

DbResult<void> Statement::bind_text(int index, std::string_view value) {
  return check_bind(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

DbResult<void> Statement::bind_borrowed_text(int index, std::string_view value) {
  return check_bind(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8));
}

DbResult<void> Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind_text(index, *value) : bind_null(index);
}

DbResult<void> Statement::bind(int index, const std::optional<std::int32_t>& value) {
  return value ? bind_int64(index, *value) : bind_null(index);
}

DbResult<void> Statement::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind_int64(index, *value) : bind_null(index);
}

DbResult<void> Statement::bind(int index, const std::optional<double>& value) {
  return value ? bind_double(index, *value) : bind_null(index);
}

DbResult<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  DbError error = error_of(db_, rc);
  sqlite3_reset(stmt_);
  return std::unexpected(std::move(error));
}

DbResult<void> Statement::run() {
  ZELMO_TRY(step());
  sqlite3_reset(stmt_);
  return {};
}

void Statement::reset() { sqlite3_reset(stmt_); }

void Statement::clear_bindings() { sqlite3_clear_bindings(stmt_); }

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }

std::optional<std::string_view> Statement::parameter_name(int index) const {
  const char* name = sqlite3_bind_parameter_name(stmt_, index);
  if (!name) return std::nullopt;
  return std::string_view(name);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string_view Statement::column_name(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return name ? std::string_view(name) : std::string_view();
}

Statement::ColumnType Statement::column_type(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
      return ColumnType::Integer;
    case SQLITE_FLOAT:
      return ColumnType::Float;
    case SQLITE_TEXT:
      return ColumnType::Text;
    case SQLITE_BLOB:
      return ColumnType::Blob;
    default:
      return ColumnType::Null;
  }
}

std::string_view Statement::column_type_name(ColumnType type) {
  switch (type) {
    case ColumnType::Integer: return "Integer";
    case ColumnType::Float: return "Real";
    case ColumnType::Text: return "Text";
    case ColumnType::Blob: return "Blob";
    case ColumnType::Null: return "Null";
  }
  return "Null";
}

bool Statement::column_is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::column_double(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::column_text(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::span<const unsigned char> Statement::column_blob(int column) const {
  // The pointer first, then the size, as SQLite asks.
  const void* data = sqlite3_column_blob(stmt_, column);
  auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
  if (!data) return {};
  return {static_cast<const unsigned char*>(data), size};
}

DbResult<void> Statement::finalize() {
  if (!stmt_) return {};
  // A failed run has been reset by step(), so an error here is the
  // finalize's own.
  int rc = sqlite3_finalize(std::exchange(stmt_, nullptr));
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  return {};
}

}  // namespace zelmo::store::sqlite
