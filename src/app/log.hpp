#pragma once
// Desktop log records. Every component logs through these functions; records
// below info are dropped. Each record is redacted (see redaction.hpp), then
// written as one line to standard output and, once `start_logging` has run,
// to the two log files `Vantrel.log` and `zelmo.log` of the log folder:
//
//   [2026-03-01][18:04:59][zelmo][ERROR] [Tray] Failed to set up system tray: ...
//
// A log file is deleted and started afresh rather than grow past 40000 bytes.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelmo::store {
class StoreRegistry;
}

namespace zelmo::app {

enum class LogLevel { Debug, Info, Warn, Error };

inline constexpr std::string_view kDefaultLogTarget = "zelmo";
inline constexpr std::size_t kMaxLogFileBytes = 40000;

void log(LogLevel level, std::string_view text);
inline void log_info(std::string_view text) { log(LogLevel::Info, text); }
inline void log_warn(std::string_view text) { log(LogLevel::Warn, text); }
inline void log_error(std::string_view text) { log(LogLevel::Error, text); }
// A record of a named target (the module that emitted it, "renderer" for the page).
void log_record(LogLevel level, std::string_view target, std::string_view text);

// One record line, newline included, stamped with `local` time.
std::string format_log_line(const std::tm& local, std::string_view target, LogLevel level, std::string_view text);

// One log file kept under the size cap. Opening deletes a file already at the
// cap; a write that would pass the cap deletes and re-creates the file first
// (unless the file is empty: one over-long record is still written whole).
class LogFile {
 public:
  explicit LogFile(std::filesystem::path path);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  void write(std::string_view line);
  bool is_open() const { return fd_ >= 0; }

 private:
  void open();

  std::filesystem::path path_;
  int fd_ = -1;
};

// Creates `logs_folder` when missing and adds its two files as targets; the
// database layer's log lines join the same targets. A file that cannot be
// opened is left out; the other targets go on.
void start_logging(const std::filesystem::path& logs_folder);
// Closes the files again (standard output stays).
void stop_logging();

// Log retention: `logRetentionDays` inside the stored `settings`; 7 unless it
// is a non-negative integer there (the top level is not consulted).
std::uint64_t log_retention_days(store::StoreRegistry& stores);
// Deletes the files of `logs_folder` last modified before `now` minus `days`:
// names with the extension "log" or "bak", or with any extension and ".log" in
// the name (numbered copies such as zelmo.log.2). Names without an extension,
// folders and 0 days are kept. Decides by file name only; never fails outwards.
void prune_old_logs(const std::filesystem::path& logs_folder, std::uint64_t days,
                    std::chrono::system_clock::time_point now);
// The start-up task: the application's log folder and settings store.
void prune_old_logs();

}  // namespace zelmo::app
