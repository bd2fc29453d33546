#pragma once
// A thin RAII layer over the SQLite C API: an owned connection, an owned
// prepared statement, and errors that keep SQLite's result code beside its
// message so that callers can decide on the code (busy, locked) rather than
// on the wording.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace zelmo::store {

struct DbError {
  // The text the error shows to callers and users: SQLite's own message, or
  // one of the handle's fixed texts ("Failed to get database connection").
  std::string message;
  // SQLite's extended result code; 0 when the error did not come from SQLite.
  int code = 0;
  // What lay underneath (a pool's reason, an open failure); never part of
  // the text form.
  std::string cause;

  const std::string& text() const { return message; }
  // The text form, so that a database failure passes unchanged through a
  // function whose errors are texts (`ZELMO_TRY` in a command).
  operator std::string() const { return message; }
  // The primary result code (SQLITE_BUSY, SQLITE_CONSTRAINT, ...).
  int primary_code() const { return code & 0xff; }
};

template <class T>
using DbResult = std::expected<T, DbError>;

namespace sqlite {

class Statement;

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  enum class OpenMode {
    // Creates a missing file; "file:" names are read as URIs.
    Create,
    // A missing file is an error, not a new empty database.
    Existing,
    // Creates a missing file readable by its owner alone and narrows an
    // existing one, with its journals, to that mode; SQLite gives the
    // journals it creates the main file's mode. For a file that holds
    // credentials (the library keeps provider URLs with them).
    CreatePrivate,
  };

  // Opens read-write with no mutex of its own (one user at a time). A
  // failed open answers SQLite's message for it.
  static DbResult<Connection> open(const std::filesystem::path& path, OpenMode mode = OpenMode::Create);

  DbResult<void> set_busy_timeout(int milliseconds);
  // For a connection that runs SQL text written elsewhere (the page's): no
  // other database file may be attached, detached or vacuumed into, SQLite's
  // temporary files stay where they are, no extension may be loaded and no
  // FTS3 tokenizer made from a pointer. A plain VACUUM still works. A refused
  // statement fails with "not authorized: " and what was refused.
  DbResult<void> confine_to_own_file();
  // Runs one or more statements that answer no rows of interest.
  DbResult<void> exec(std::string_view sql);
  DbResult<Statement> prepare(std::string_view sql);
  // Prepares the first statement of `sql` and moves `sql` past it, for
  // running a text of several statements one by one. The statement is empty
  // (false) when only blanks or comments were left.
  DbResult<Statement> prepare_next(std::string_view& sql);

  // Rows changed by the last INSERT, UPDATE or DELETE of this connection.
  std::int64_t changes() const;
  // Rows changed by every INSERT, UPDATE or DELETE since the connection
  // opened; a statement changed rows when this moved.
  std::int64_t total_changes() const;
  bool in_transaction() const;
  // The rowid of this connection's latest successful INSERT; an upsert that
  // updated instead leaves it alone, which is how writers tell the two apart.
  std::int64_t last_insert_rowid() const;
  void set_last_insert_rowid(std::int64_t rowid);
  // The connection's latest error, as the library words it.
  DbError last_error() const;

  sqlite3* raw() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1, as in SQL (?1, ?2, ...).
  DbResult<void> bind_null(int index);
  DbResult<void> bind_int64(int index, std::int64_t value);
  DbResult<void> bind_double(int index, double value);
  // The text is copied by SQLite, so the caller's buffer may go away.
  DbResult<void> bind_text(int index, std::string_view value);
  // Not copied: the text must stay unchanged until the statement has run.
  DbResult<void> bind_borrowed_text(int index, std::string_view value);
  DbResult<void> bind(int index, const std::optional<std::string>& value);
  DbResult<void> bind(int index, const std::optional<std::int32_t>& value);
  DbResult<void> bind(int index, const std::optional<std::int64_t>& value);
  DbResult<void> bind(int index, const std::optional<double>& value);
  DbResult<void> bind(int index, const std::string& value) { return bind_text(index, value); }

  // Answers true when a row is ready, false when the statement is done.
  DbResult<bool> step();
  // Runs a statement that answers no row, resetting it for the next use.
  DbResult<void> run();
  // Makes the statement ready to run again; bindings are kept.
  void reset();
  void clear_bindings();

  int parameter_count() const;
  // The parameter's name with its prefix ("?2", "$1", ":name"); nothing for
  // a bare "?".
  std::optional<std::string_view> parameter_name(int index) const;

  // The storage class of a column's value in the current row.
  enum class ColumnType { Integer, Float, Text, Blob, Null };

  int column_count() const;
  std::string_view column_name(int column) const;
  ColumnType column_type(int column) const;
  // The storage class's name as error texts give it ("Integer", "Real", ...).
  static std::string_view column_type_name(ColumnType type);
  bool column_is_null(int column) const;
  std::int64_t column_int64(int column) const;
  double column_double(int column) const;
  std::string column_text(int column) const;
  // Valid until the next step, reset or column call on this statement.
  std::span<const unsigned char> column_blob(int column) const;

  // Finalizes now, so that a failure to finalize can fail the caller.
  DbResult<void> finalize();

  explicit operator bool() const { return stmt_ != nullptr; }

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  DbResult<void> check_bind(int rc);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace sqlite
}  // namespace zelmo::store
