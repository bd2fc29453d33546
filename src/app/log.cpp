/*
 * Writes each log record as one redacted, time-stamped line to standard output and the open log
 * files, and deletes log files that have grown old. Records from all threads meet in one
 * process-wide list of files, whose mutex is held while a line is written, so lines do not mix and
 * a file is not replaced in the middle of another record. start_logging fills that list and then
 * routes the database layer's lines here; stop_logging takes the route away before it closes the
 * files. Pruning does not use the list: it goes by the names and times found in the folder.
 */
#include "app/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "app/redaction.hpp"
#include "config/app_config.hpp"
#include "platform/folders.hpp"
#include "store/db_log.hpp"
#include "store/settings_store.hpp"

namespace zelmo::app {

namespace {

constexpr std::uint64_t kDefaultRetentionDays = 7;
constexpr std::int64_t kSecondsPerDay = 86400;

const char* level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "DEBUG";
    case LogLevel::Info:
      return "INFO";
    case LogLevel::Warn:
      return "WARN";
    case LogLevel::Error:
      return "ERROR";
  }
  return "INFO";
}

// Pads with zeros on the left: 5 at width 2 gives "05". A longer number is kept whole.
void append_padded(std::string& out, int value, int width) {
  std::string digits = std::to_string(value);
  if (digits.size() < static_cast<std::size_t>(width)) out.append(width - digits.size(), '0');
  out.append(digits);
}

// write() may take only part of the text, so the rest is offered again, also after a signal
// interrupted it. On another error the remainder is dropped silently; a caller never learns that
// its record was lost.
void write_whole(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

// The mutex guards the list and the files in it. LogFile cannot be copied or moved, hence the
// pointers.
struct Sinks {
  std::mutex mutex;
  std::vector<std::unique_ptr<LogFile>> files;
};

// Built on first use, so a record logged during static initialisation finds it ready.
Sinks& sinks() {
  static Sinks instance;
  return instance;
}

LogLevel from_db_level(store::LogLevel level) {
  switch (level) {
    case store::LogLevel::debug:
      return LogLevel::Debug;
    case store::LogLevel::info:
      return LogLevel::Info;
    case store::LogLevel::warn:
      return LogLevel::Warn;
    case store::LogLevel::error:
      return LogLevel::Error;
  }
  return LogLevel::Info;
}

// "zelmo.log.2" has the extension ".2" and passes through the search for ".log". A file named just
// ".log" counts as having no extension and is kept.
bool is_retention_candidate(const std::filesystem::path& entry) {
  std::string extension = entry.extension().string();
  if (extension.empty()) return false;
  if (extension == ".log" || extension == ".bak") return true;
  return entry.filename().string().find(".log") != std::string::npos;
}

}  // namespace

std::string format_log_line(const std::tm& local, std::string_view target, LogLevel level, std::string_view text) {
  std::string line;
  // The fixed parts take at most 33 characters: 12 for the date, 10 for the time, 2 brackets
  // around the target, 8 for a five-letter level with its brackets and space, 1 for the newline.
  // So 40 spares a second allocation.
  line.reserve(text.size() + target.size() + 40);
  line.push_back('[');
  // tm_year counts from 1900 and tm_mon from 0: 126 and 2 print as 2026-03.
  append_padded(line, local.tm_year + 1900, 4);
  line.push_back('-');
  append_padded(line, local.tm_mon + 1, 2);
  line.push_back('-');
  append_padded(line, local.tm_mday, 2);
  line.append("][");
  append_padded(line, local.tm_hour, 2);
  line.push_back(':');
  append_padded(line, local.tm_min, 2);
  line.push_back(':');
  append_padded(line, local.tm_sec, 2);
  line.append("][").append(target).append("][").append(level_name(level)).append("] ").append(text);
  line.push_back('\n');
  return line;
}

void log_record(LogLevel level, std::string_view target, std::string_view text) {
  if (level == LogLevel::Debug) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills our own buffer; localtime shares one between threads, and the lock is not
  // held yet.
  localtime_r(&now, &local);
  // Redacting here, ahead of the outputs, covers standard output and the files alike.
  std::string line = format_log_line(local, target, level, redact_secrets(text));
  Sinks& all = sinks();
  // The mutex is not recursive: nothing called below may log, or the thread would block on itself.
  std::lock_guard lock(all.mutex);
  write_whole(STDOUT_FILENO, line);
  for (auto& file : all.files) file->write(line);
}

void log(LogLevel level, std::string_view text) { log_record(level, kDefaultLogTarget, text); }

// --- log files -------------------------------------------------------------------

LogFile::LogFile(std::filesystem::path path) : path_(std::move(path)) {
  struct stat info {};
  // Only a regular file is removed here; at exactly 40000 bytes it already counts as full.
  if (::stat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uintmax_t>(info.st_size) >= kMaxLogFileBytes)
    ::unlink(path_.c_str());
  open();
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

// O_APPEND puts each write at the current end of the file, O_CLOEXEC keeps the descriptor from
// programs started later, and O_NOFOLLOW refuses a symbolic link in the file's place. The mode
// 0600 applies only when the file is created.
void LogFile::open() { fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600); }

void LogFile::write(std::string_view line) {
  // An earlier reopen failed; each later record tries again.
  if (fd_ < 0) {
    open();
    if (fd_ < 0) return;
  }
  struct stat info {};
  // With 39950 bytes in the file, a line of 50 still fits exactly, while one of 60 starts the file
  // afresh.
  if (::fstat(fd_, &info) == 0 && info.st_size > 0 &&
      static_cast<std::uintmax_t>(info.st_size) + line.size() > kMaxLogFileBytes) {
    ::close(fd_);
    ::unlink(path_.c_str());
    // Also replaces the closed descriptor's number in fd_, with -1 on failure, so it is not used
    // or closed again.
    open();
    if (fd_ < 0) return;
  }
  write_whole(fd_, line);
}

void start_logging(const std::filesystem::path& logs_folder) {
  (void)platform::ensure_private_folder(logs_folder);
  {
    Sinks& all = sinks();
    std::lock_guard lock(all.mutex);
    // A second start replaces the files instead of writing each record twice.
    all.files.clear();
    for (auto name : {std::string(config::kProductName) + ".log", std::string("zelmo.log")}) {
      auto file = std::make_unique<LogFile>(logs_folder / name);
      if (file->is_open()) all.files.push_back(std::move(file));
    }
  }
  // Set once the lock is released, because the sink takes the same lock through log_record.
  store::set_db_log_sink([](store::LogLevel level, std::string_view line) { log(from_db_level(level), line); });
}

void stop_logging() {
  store::set_db_log_sink({});
  Sinks& all = sinks();
  std::lock_guard lock(all.mutex);
  all.files.clear();
}

// --- retention --------------------------------------------------------------------

std::uint64_t log_retention_days(store::StoreRegistry& stores) {
  auto loaded = stores.load(store::kSettingsStoreName);
  if (!loaded) return kDefaultRetentionDays;
  auto settings = loaded->second->get("settings");
  if (!settings || !settings->is_object()) return kDefaultRetentionDays;
  auto days = settings->find("logRetentionDays");
  if (days == settings->end()) return kDefaultRetentionDays;
  // Non-negative integers parsed from text are held as unsigned, but a value set from a signed
  // integer is held as signed, so both forms are accepted. A stored -3, 7.5 or "7" gives the
  // default.
  if (days->is_number_unsigned()) return days->get<std::uint64_t>();
  if (days->is_number_integer() && days->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(days->get<std::int64_t>());
  return kDefaultRetentionDays;
}

void prune_old_logs(const std::filesystem::path& logs_folder, std::uint64_t days,
                    std::chrono::system_clock::time_point now) {
  if (days == 0) return;
  using std::chrono::seconds;
  using Clock = std::chrono::system_clock;
  // `days` can be any 64-bit number, so it is checked before it is multiplied. If the clock counts
  // nanoseconds in 64 bits, `earliest` is -9223372036; with now at 1700000000 the largest value
  // that goes on is 126427 days.
  std::int64_t now_seconds = std::chrono::duration_cast<seconds>(now.time_since_epoch()).count();
  std::int64_t earliest = std::chrono::duration_cast<seconds>(Clock::time_point::min().time_since_epoch()).count();
  // A cut-off before the clock's first moment keeps every file.
  if (days > static_cast<std::uint64_t>((now_seconds - earliest) / kSecondsPerDay)) return;
  auto cutoff = now - seconds(static_cast<std::int64_t>(days) * kSecondsPerDay);

  std::error_code error;
  // The error code form makes a missing or unreadable folder end the work quietly instead of
  // throwing.
  std::filesystem::directory_iterator listing(logs_folder, error);
  if (error) return;
  for (const auto& entry : listing) {
    const std::filesystem::path& path = entry.path();
    if (!is_retention_candidate(path.filename())) continue;
    struct stat info {};
    // lstat judges a symbolic link by its own time, in keeping with unlink, which removes the link
    // and not its target.
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    auto modified = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    // A file modified exactly at the cut-off stays. A failed delete is ignored and the loop goes
    // on.
    if (modified < cutoff) ::unlink(path.c_str());
  }
}

void prune_old_logs() {
  auto folder = platform::app_log_folder();
  if (!folder) return;
  std::uint64_t days = kDefaultRetentionDays;
  // Without process-wide stores the default of 7 days applies.
  if (auto* stores = store::process_stores()) days = log_retention_days(*stores);
  prune_old_logs(*folder, days, std::chrono::system_clock::now());
}

}  // namespace zelmo::app
