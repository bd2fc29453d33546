#include "store/db_health.hpp"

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
  auto result = std::make_shared<std::promise<std::expected<void, std::string>>>();
  auto answer = result->get_future();
  std::thread([result, database_file] { result->set_value(db_health_connection_check(database_file)); }).detach();
  if (answer.wait_for(limit) != std::future_status::ready)
    return std::unexpected(std::string("Timed out opening database (large WAL recovery?)"));
  return answer.get();
}

}  // namespace zelmo::store
