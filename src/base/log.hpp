#pragma once
// Desktop log records. Every component logs through these functions; records
// below the level handed to `start_logging` (info until then) are dropped.
// Each record is redacted (see redaction.hpp), then written as one line to
// standard output and, once `start_logging` has run, to the log files of the
// log folder (`Vantrel.log` and `zelmo.log` in the application):
//
//   [2026-03-01][18:04:59][zelmo][ERROR] [Tray] Failed to set up system tray: ...
//
// A log file is deleted and started afresh rather than grow past 40000 bytes.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zelmo::base {

enum class LogLevel { debug, info, warn, error };

inline constexpr std::string_view kDefaultLogTarget = "zelmo";
inline constexpr std::size_t kMaxLogFileBytes = 40000;

void log(LogLevel level, std::string_view text);
inline void log_debug(std::string_view text) { log(LogLevel::debug, text); }
inline void log_info(std::string_view text) { log(LogLevel::info, text); }
inline void log_warn(std::string_view text) { log(LogLevel::warn, text); }
inline void log_error(std::string_view text) { log(LogLevel::error, text); }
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

// Adds the files `file_names` of `logs_folder` (which must exist) as targets
// and keeps records from `minimum` up. A file that cannot be opened is left
// out; the other targets go on.
void start_logging(const std::filesystem::path& logs_folder, std::initializer_list<std::string_view> file_names,
                   LogLevel minimum = LogLevel::info);
// Closes the files again (standard output stays).
void stop_logging();

// Takes every record, already redacted and whatever its level, in place of
// standard output and the files: tests read what a component logged this way.
// Answers the previous sink; an empty sink restores the usual targets.
using LogSink = std::function<void(LogLevel, std::string_view)>;
LogSink set_log_sink(LogSink sink);

}  // namespace zelmo::base
