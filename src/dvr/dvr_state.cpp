#include "dvr/dvr_state.hpp"

#include "store/db_log.hpp"

namespace zelmo::dvr {

using store::db_log;
using store::LogLevel;

std::expected<void, std::string> start_dvr_database(app::AppHandle& app, const std::filesystem::path& data_folder,
                                                    store::DatabaseOptions options) {
  db_log(LogLevel::info, "[DVR Setup] Starting DVR initialization...");
  db_log(LogLevel::info, "[DVR State] Initializing DVR system...");
  db_log(LogLevel::info, "[DVR State] Creating DvrDatabase...");
  auto database = store::init_dvr_database(data_folder, std::move(options));
  if (!database) {
    const std::string& reason = database.error().message;
    db_log(LogLevel::error, "[DVR State] ERROR: Failed to create DvrDatabase: " + reason);
    db_log(LogLevel::error, "[DVR Setup] WARNING: Failed to initialize full DVR: " + reason);
    db_log(LogLevel::error, "[DVR Setup] DVR features (recording) will be unavailable.");
    db_log(LogLevel::error, "[DVR Setup] Bulk sync operations may also be affected.");
    return std::unexpected(reason);
  }
  db_log(LogLevel::info, "[DVR State] DVR database created successfully");

  auto state = std::make_shared<DvrState>(DvrState{std::move(*database)});
  db_log(LogLevel::info, "[DVR Setup] System initialized successfully, managing state...");
  app.states().manage(std::move(state));
  db_log(LogLevel::info, "[DVR Setup] State managed successfully");
  return {};
}

}  // namespace zelmo::dvr
