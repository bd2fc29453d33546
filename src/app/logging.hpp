#pragma once
// The application's logging: the log folder and its two files, and the
// retention that deletes old log files once at start.

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "base/log.hpp"

namespace zelmo::store {
class StoreRegistry;
}

namespace zelmo::app {

// Creates the application's log folder when missing and starts logging into
// `Vantrel.log` and `zelmo.log` there; without a log folder the records go to
// standard output only.
void start_app_logging();

// The application's event filter: info for every event, warn for those of the
// SQL layer (its routine statements would drown the rest).
base::EventFilter app_event_filter();
// Installs the event subscriber with that filter on standard output; a
// subscriber already installed is left as it is.
void build_log_filter();

// `logRetentionDays` inside the stored `settings`; 7 unless it is a
// non-negative integer there (the top level is not consulted).
std::uint64_t log_retention_days(store::StoreRegistry& stores);
// Deletes the files of `logs_folder` last modified before `now` minus `days`:
// names with the extension "log" or "bak", or with any extension and ".log" in
// the name (numbered copies such as zelmo.log.2). Names without an extension,
// folders and 0 days are kept. Decides by file name only; never fails outwards.
void prune_old_logs(const std::filesystem::path& logs_folder, std::uint64_t days,
                    std::chrono::system_clock::time_point now);
// The start-up task: the application's log folder, with the retention of its
// settings store (7 days without one).
void prune_old_logs(store::StoreRegistry* stores);

}  // namespace zelmo::app
