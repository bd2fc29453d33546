#pragma once
// What the benchmarks share: a library database in a temporary folder, with
// the interface's tables and the DVR state registered as at start-up, and the
// process's peak memory.

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/dispatcher.hpp"
#include "dvr/dvr_state.hpp"
#include "store/db_log.hpp"
#include "support/library_tables.hpp"

namespace zelmo::bench {

// The peak resident memory in MiB since start or the last reset_peak_rss().
inline double peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

// Lets the kernel count the peak afresh, so each case shows its own.
inline void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct BenchLibrary {
  std::filesystem::path folder;
  app::Runtime runtime{2, 1};
  app::StateRegistry states;
  app::EventHub events;
  app::AppHandle app{states, events, runtime};
  app::CommandTable table;
  app::Dispatcher dispatcher{table, app};

  explicit BenchLibrary(const std::function<void(app::CommandTable&)>& register_commands) {
    store::set_db_log_sink([](store::LogLevel, std::string_view) {});
    std::string pattern = (std::filesystem::temp_directory_path() / "zelmo-bench-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    if (!dvr::start_dvr_database(app, folder)) std::abort();
    auto connection = database().get_connection();
    if (!connection || !(*connection)->exec(testing::kLibraryTables)) std::abort();
    register_commands(table);
  }
  ~BenchLibrary() { std::filesystem::remove_all(folder); }

  const store::DvrDatabase& database() { return states.try_get<dvr::DvrState>()->database; }
};

}  // namespace zelmo::bench
