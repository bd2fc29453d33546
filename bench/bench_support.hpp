#pragma once
// What the benchmarks share: a library database in a temporary folder, with
// the interface's tables and the DVR state registered as at start-up, and the
// process's peak memory.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

#include "dvr/dvr_state.hpp"
#include "store/library_database.hpp"
#include "base/log.hpp"
#include "support/temp_folder.hpp"
#include "support/command_harness.hpp"
#include "support/library_tables.hpp"

namespace zelmo::bench {

// A memory figure of a process's status file ("VmRSS:", "VmHWM:") in MiB; 0
// when the process or the line is gone.
inline double status_mib(const std::string& status_file, std::string_view field) {
  std::ifstream status(status_file);
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::strtod(line.c_str() + field.size(), nullptr) / 1024.0;
  return 0;
}

// The peak resident memory in MiB since start or the last reset_peak_rss().
inline double peak_rss_mib() { return status_mib("/proc/self/status", "VmHWM:"); }

// Lets the kernel count the peak afresh, so each case shows its own.
inline void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Seconds since `start`, for a case that times its own calls.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A case's figures beside its targets: the mean wall time of one call and
// the peak memory of the run (a target of 0: none is set for it).
inline void report_against_targets(benchmark::State& state, double total_seconds, double target_seconds,
                                   double target_peak_mib) {
  const auto calls = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["wall_s"] = total_seconds / calls;
  state.counters["target_wall_s"] = target_seconds;
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  if (target_peak_mib > 0) state.counters["target_peak_MiB"] = target_peak_mib;
}

// The folder comes first so that it outlives the database in it.
struct BenchLibrary : testing::TempFolder, testing::CommandHarness {
  explicit BenchLibrary(const std::function<void(commands::CommandTable&)>& register_commands) {
    base::set_log_sink([](base::LogLevel, std::string_view) {});
    if (!dvr::start_dvr_database(app, path())) std::abort();
    auto connection = database().get_connection();
    if (!connection || !(*connection)->exec(testing::kLibraryTables)) std::abort();
    // A user's library has the programme search index, which the guide writes keep up.
    if (!(*connection)->exec(testing::kProgrammeSearchTable)) std::abort();
    for (const char* trigger : testing::kProgrammeSearchTriggers)
      if (!(*connection)->exec(trigger)) std::abort();
    register_commands(table);
  }

  const store::DvrDatabase& database() { return states.try_get<store::LibraryDatabase>()->database; }
};

}  // namespace zelmo::bench
