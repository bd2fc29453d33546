#pragma once
// Desktop log records. Every component logs through these functions; records
// below the level handed to `start_logging` (info until then) are dropped.
// Each record is redacted (see redaction.hpp), then written as one line to
// standard output and, once `start_logging` has run, to the log files of the
// log folder (`Vantrel.log` and `zelmo.log` in the application):
//
//   [2026-03-01][18:04:59][zelmo::app::setup][ERROR] [Tray] Failed to set up system tray: ...
//
// The target in brackets is the module the record comes from, named after the
// calling source file (see `log_target_of`). A log file is deleted and started
// afresh rather than grow past 40000 bytes.
//
// Structured events (`log_event`) are a second stream: standard output only,
// through the process-wide event subscriber and its filter, in their own line
// format; without a subscriber they are dropped.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace zelmo::base {

enum class LogLevel { debug, info, warn, error };

inline constexpr std::string_view kDefaultLogTarget = "zelmo";
inline constexpr std::size_t kMaxLogFileBytes = 40000;

using SourceHere = std::source_location;

// The module of a source file below "src/": "src/store/dvr_database.cpp" is
// "zelmo::store::dvr_database"; any other file is the application, "zelmo".
std::string log_target_of(std::string_view source_file);

// `text` as one line of the log: a line break or any other control character
// is written as an escape (\n, \t, \x1b, \u{85}), so text that came from
// outside (the page, a device's name on the LAN) cannot append lines that read
// as records of another module. UTF-8 text passes as it is (the C1 controls
// aside).
std::string escape_control_characters(std::string_view text);

// A record of the calling module.
void log(LogLevel level, std::string_view text, SourceHere where = SourceHere::current());
inline void log_debug(std::string_view text, SourceHere where = SourceHere::current()) {
  log(LogLevel::debug, text, where);
}
inline void log_info(std::string_view text, SourceHere where = SourceHere::current()) {
  log(LogLevel::info, text, where);
}
inline void log_warn(std::string_view text, SourceHere where = SourceHere::current()) {
  log(LogLevel::warn, text, where);
}
inline void log_error(std::string_view text, SourceHere where = SourceHere::current()) {
  log(LogLevel::error, text, where);
}
// A record of a named target (the page's records are "renderer").
void log_record(LogLevel level, std::string_view target, std::string_view text);

// A structured event of the calling module (see the subscriber below).
void log_event(LogLevel level, std::string_view text, SourceHere where = SourceHere::current());
inline void event_debug(std::string_view text, SourceHere where = SourceHere::current()) {
  log_event(LogLevel::debug, text, where);
}
inline void event_info(std::string_view text, SourceHere where = SourceHere::current()) {
  log_event(LogLevel::info, text, where);
}
inline void event_warn(std::string_view text, SourceHere where = SourceHere::current()) {
  log_event(LogLevel::warn, text, where);
}

// Which events pass: `level` and up, unless a per-target level names the
// event's target or a module of it ("zelmo::store::sqlite" covers
// "zelmo::store::sqlite" and "zelmo::store::sqlite::pool", not
// "zelmo::store::sqlite_extra"); the longest such name decides.
struct EventFilter {
  struct TargetLevel {
    std::string target;
    LogLevel level;
  };
  LogLevel level = LogLevel::info;
  std::vector<TargetLevel> targets;

  bool enabled(std::string_view target, LogLevel event) const;
};

// One event line, newline included, stamped with `when` in UTC:
//   2026-03-01T18:04:59.123456Z  WARN zelmo::store::dvr_database: WAL mode not enabled, got: delete
std::string format_event_line(std::chrono::system_clock::time_point when, std::string_view target, LogLevel level,
                              std::string_view text);

// Installs the process-wide event subscriber writing the events `filter`
// passes to `fd` (standard output by default). There is only ever one: a
// second call changes nothing and answers false.
bool install_event_subscriber(EventFilter filter, int fd = 1);
bool event_subscriber_installed();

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

// Takes every record and event, already redacted and whatever its level, in
// place of standard output, the files and the subscriber: tests read what a component logged this way.
// Answers the previous sink; an empty sink restores the usual targets.
using LogSink = std::function<void(LogLevel, std::string_view)>;
LogSink set_log_sink(LogSink sink);

}  // namespace zelmo::base
