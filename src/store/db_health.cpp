#include "store/db_health.hpp"

#include <sqlite3.h>

#include <future>
#include <memory>
#include <thread>

namespace zelmo::store {

std::expected<void, std::string> db_health_connection_check(const std::filesystem::path& database_file) {
  sqlite3* raw = nullptr;
  // Without SQLITE_OPEN_CREATE: a missing file is an error, not a new database.
  int rc = sqlite3_open_v2(database_file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  if (rc != SQLITE_OK)
    return std::unexpected("Failed to open database: " + std::string(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  if (sqlite3_busy_timeout(db.get(), 2000) != SQLITE_OK) return std::unexpected(std::string(sqlite3_errmsg(db.get())));
  sqlite3_stmt* statement = nullptr;
  // "SELECT 1" alone reads no page, so a damaged or locked file would pass;
  // counting the schema reads the first page.
  if (sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM sqlite_master", -1, &statement, nullptr) != SQLITE_OK)
    return std::unexpected(std::string(sqlite3_errmsg(db.get())));
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> query(statement, sqlite3_finalize);
  if (sqlite3_step(query.get()) != SQLITE_ROW) return std::unexpected(std::string(sqlite3_errmsg(db.get())));
  return {};
}

std::expected<void, std::string> check_database_health(const std::filesystem::path& database_file,
                                                       std::chrono::milliseconds limit) {
  auto result = std::make_shared<std::promise<std::expected<void, std::string>>>();
  auto answer = result->get_future();
  std::thread([result, database_file] { result->set_value(db_health_connection_check(database_file)); }).detach();
  if (answer.wait_for(limit) != std::future_status::ready)
    return std::unexpected(std::string("Timed out opening database (large WAL recovery?)"));
  return answer.get();
}

}  // namespace zelmo::store
