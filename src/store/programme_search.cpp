/*
 * Takes the triggers that keep `programs_search` in step with `programs` away before a large
 * write, and later rebuilds the index and puts them back. The triggers in the schema are the only
 * state the two halves share: none means set aside, all three means in step. The build may run on
 * a detached thread with its own connection, so it judges by the schema it finds there.
 */
#include "store/programme_search.hpp"

#include "base/detached_thread.hpp"
#include "base/log.hpp"
#include "base/try.hpp"

namespace zelmo::store {

namespace {

// The interface's own statements (`PROGRAMS_SEARCH_TRIGGERS`), word for word,
// so that a library looks the same whichever side put the triggers back.
constexpr const char* kTriggers[] = {
    R"(CREATE TRIGGER IF NOT EXISTS programs_search_insert AFTER INSERT ON programs BEGIN
  INSERT INTO programs_search (rowid, title, subtitle) VALUES (new.rowid, new.title, new.subtitle); END)",
    R"(CREATE TRIGGER IF NOT EXISTS programs_search_delete AFTER DELETE ON programs BEGIN
  INSERT INTO programs_search (programs_search, rowid, title, subtitle) VALUES ('delete', old.rowid, old.title, old.subtitle); END)",
    R"(CREATE TRIGGER IF NOT EXISTS programs_search_update AFTER UPDATE OF title, subtitle ON programs BEGIN
  INSERT INTO programs_search (programs_search, rowid, title, subtitle) VALUES ('delete', old.rowid, old.title, old.subtitle);
  INSERT INTO programs_search (rowid, title, subtitle) VALUES (new.rowid, new.title, new.subtitle); END)",
};

// IF EXISTS lets this run when just one or two of the triggers are there.
constexpr const char* kDropTriggers =
    "DROP TRIGGER IF EXISTS programs_search_insert; DROP TRIGGER IF EXISTS programs_search_delete;"
    " DROP TRIGGER IF EXISTS programs_search_update";

DbResult<std::int64_t> count_of(sqlite::Connection& connection, const char* sql) {
  auto count = ZELMO_TRY(connection.prepare(sql));
  auto row = ZELMO_TRY(count.step());
  return row ? count.column_int64(0) : 0;
}

DbResult<bool> has_index(sqlite::Connection& connection) {
  return ZELMO_TRY(count_of(connection,
                            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'programs_search'")) > 0;
}

DbResult<std::int64_t> trigger_count(sqlite::Connection& connection) {
  return count_of(connection,
                  "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'programs'"
                  " AND name IN ('programs_search_insert', 'programs_search_delete', 'programs_search_update')");
}

}  // namespace

DbResult<bool> set_aside_programme_search(sqlite::Connection& connection) {
  // One or two remaining triggers count as present: they are dropped and the answer is true.
  if (ZELMO_TRY(trigger_count(connection)) == 0) return false;
  ZELMO_TRY(connection.exec(kDropTriggers));
  return true;
}

DbResult<void> build_programme_search(sqlite::Connection& connection) {
  // Without the table the rebuild statement would fail, so this ends as a success with nothing
  // done.
  if (!ZELMO_TRY(has_index(connection))) return {};
  // All three there: the index is in step (another build came first).
  const auto triggers = ZELMO_TRY(trigger_count(connection));
  if (triggers == static_cast<std::int64_t>(std::size(kTriggers))) return {};
  // Some of them alone would add rows the build adds too.
  ZELMO_TRY(connection.exec(kDropTriggers));
  // FTS5's rebuild command discards the index and reads the content table again, so rows written
  // while the triggers were away are included. The triggers follow in the same transaction, so no
  // write can slip in between.
  ZELMO_TRY(connection.exec("INSERT INTO programs_search (programs_search) VALUES ('rebuild')"));
  for (const char* trigger : kTriggers) ZELMO_TRY(connection.exec(trigger));
  return {};
}

namespace {

// Takes its own copy of the handle, since the thread can outlive the caller's.
void build_thread(DvrDatabase database) {
  const auto start = std::chrono::steady_clock::now();
  // Each attempt gets its connection and checks the triggers anew, so a retry after another build
  // has finished ends at once. The logged time includes the waiting.
  auto built = retry_on_busy(database, [&]() -> DbResult<void> {
    auto connection = ZELMO_TRY(database.get_connection());
    return in_large_write_transaction(database, *connection, build_programme_search);
  });
  if (built) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    base::log_info("[EPG] Programme search index built in " + std::to_string(ms.count()) + "ms");
  } else {
    base::log_error("[EPG] Programme search index not built (built at the next start): " + built.error().text());
  }
}

}  // namespace

std::expected<void, std::string> start_programme_search_build(const DvrDatabase& database) {
  // Success means only that the thread started; a failed build shows up in the log alone.
  return base::start_detached_thread("epg-search-idx", [database] { build_thread(database); });
}

}  // namespace zelmo::store
