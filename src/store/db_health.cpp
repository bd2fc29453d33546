/*
 * Checks an SQLite file on connections opened here, in two independent ways. The health check runs
 * a small query on a detached thread and hands its outcome back through a promise, so the caller
 * can stop waiting. The damage check runs in the caller's thread and uses the primary result code
 * to tell damage from other failures.
 */
#include "store/db_health.hpp"

#include <sqlite3.h>

#include <future>
#include <memory>
#include <thread>

#include "base/try.hpp"
#include "store/sqlite.hpp"

namespace zelmo::store {

std::expected<void, std::string> db_health_connection_check(const std::filesystem::path& database_file) {
  // A missing file is an error, not a new database.
  auto db = ZELMO_TRY_PREFIXED("Failed to open database: ",
                               sqlite::Connection::open(database_file, sqlite::Connection::OpenMode::Existing));
  ZELMO_TRY(db.set_busy_timeout(2000));
  // "SELECT 1" alone reads no page, so a damaged or locked file would pass;
  // counting the schema reads the first page.
  auto query = ZELMO_TRY(db.prepare("SELECT count(*) FROM sqlite_master"));
  if (!ZELMO_TRY(query.step())) return std::unexpected(db.last_error().message);
  return {};
}

std::expected<void, std::string> check_database_health(const std::filesystem::path& database_file,
                                                       std::chrono::milliseconds limit) {
  // Shared with the thread, which may outlive this call after a timeout; the path is captured by
  // value for the same reason.
  auto result = std::make_shared<std::promise<std::expected<void, std::string>>>();
  auto answer = result->get_future();
  std::thread([result, database_file] { result->set_value(db_health_connection_check(database_file)); }).detach();
  // Leaving here does not block: a promise's future, unlike one from std::async, does not wait in
  // its destructor.
  if (answer.wait_for(limit) != std::future_status::ready)
    return std::unexpected(std::string("Timed out opening database (large WAL recovery?)"));
  return answer.get();
}

namespace {

bool damage_code(int primary) { return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB; }

// The path as a "file:" URI: SQLite reads '%', '?' and '#' in one as its own.
std::string file_uri(const std::filesystem::path& file) {
  std::string uri = "file:";
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Unsigned, so that bytes above 0x7F neither pass for control characters nor give a negative
  // index into kHex. '#' is 0x23: digits 2 and 3, written "%23".
  for (unsigned char c : file.string()) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20) {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + "?mode=ro";
}

}  // namespace

std::optional<std::string> library_damage(const std::filesystem::path& database_file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(database_file, error)) return std::nullopt;
  auto db = sqlite::Connection::open(file_uri(database_file), sqlite::Connection::OpenMode::Create);
  // SQLite reads pages as it needs them, so damage may show at open, prepare or step; each sorts
  // its error the same way.
  if (!db) return damage_code(db.error().primary_code()) ? std::optional(db.error().message) : std::nullopt;
  (void)db->set_busy_timeout(2000);
  auto check = db->prepare("PRAGMA quick_check(1)");
  if (!check) return damage_code(check.error().primary_code()) ? std::optional(check.error().message) : std::nullopt;
  auto row = check->step();
  if (!row) return damage_code(row.error().primary_code()) ? std::optional(row.error().message) : std::nullopt;
  if (!*row) return std::nullopt;
  // Damage the check itself finds comes back as a row of text, not as an error code.
  std::string answer = check->column_text(0);
  if (answer == "ok") return std::nullopt;
  return answer;
}

}  // namespace zelmo::store
