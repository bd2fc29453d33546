#include "dvr/dvr_state.hpp"

#include "base/log.hpp"

namespace zelmo::dvr {

std::expected<void, std::string> start_dvr_database(commands::AppHandle& app, const std::filesystem::path& data_folder,
                                                    store::DatabaseOptions options) {
  base::log_info("[DVR Setup] Starting DVR initialization...");
  base::log_info("[DVR State] Initializing DVR system...");
  base::log_info("[DVR State] Creating DvrDatabase...");
  auto database = store::init_dvr_database(data_folder, std::move(options));
  if (!database) {
    const std::string& reason = database.error().message;
    base::log_error("[DVR State] ERROR: Failed to create DvrDatabase: " + reason);
    base::log_error("[DVR Setup] WARNING: Failed to initialize full DVR: " + reason);
    base::log_error("[DVR Setup] DVR features (recording) will be unavailable.");
    base::log_error("[DVR Setup] Bulk sync operations may also be affected.");
    return std::unexpected(reason);
  }
  base::log_info("[DVR State] DVR database created successfully");

  auto library = std::make_shared<store::LibraryDatabase>(store::LibraryDatabase{std::move(*database)});
  auto state = std::make_shared<DvrState>(DvrState{library});
  base::log_info("[DVR Setup] System initialized successfully, managing state...");
  app.states().manage(std::move(library));
  app.states().manage(std::move(state));
  base::log_info("[DVR Setup] State managed successfully");
  return {};
}

}  // namespace zelmo::dvr
