#include "base/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/redaction.hpp"

namespace zelmo::base {

namespace {

const char* level_name(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return "DEBUG";
    case LogLevel::info:
      return "INFO";
    case LogLevel::warn:
      return "WARN";
    case LogLevel::error:
      return "ERROR";
  }
  return "INFO";
}

void append_padded(std::string& out, int value, int width) {
  std::string digits = std::to_string(value);
  if (digits.size() < static_cast<std::size_t>(width)) out.append(width - digits.size(), '0');
  out.append(digits);
}

void write_whole(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

struct Sinks {
  std::mutex mutex;
  std::vector<std::unique_ptr<LogFile>> files;
  LogLevel minimum = LogLevel::info;
  LogSink replacement;
};

Sinks& sinks() {
  static Sinks instance;
  return instance;
}

}  // namespace

std::string format_log_line(const std::tm& local, std::string_view target, LogLevel level, std::string_view text) {
  std::string line;
  line.reserve(text.size() + target.size() + 40);
  line.push_back('[');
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
  Sinks& all = sinks();
  {
    std::lock_guard lock(all.mutex);
    if (all.replacement) {
      all.replacement(level, redact_secrets(text));
      return;
    }
    if (level < all.minimum) return;
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string line = format_log_line(local, target, level, redact_secrets(text));
  std::lock_guard lock(all.mutex);
  write_whole(STDOUT_FILENO, line);
  for (auto& file : all.files) file->write(line);
}

void log(LogLevel level, std::string_view text) { log_record(level, kDefaultLogTarget, text); }

// --- log files -------------------------------------------------------------------

LogFile::LogFile(std::filesystem::path path) : path_(std::move(path)) {
  struct stat info {};
  if (::stat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uintmax_t>(info.st_size) >= kMaxLogFileBytes)
    ::unlink(path_.c_str());
  open();
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

void LogFile::open() { fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600); }

void LogFile::write(std::string_view line) {
  if (fd_ < 0) {
    open();
    if (fd_ < 0) return;
  }
  struct stat info {};
  if (::fstat(fd_, &info) == 0 && info.st_size > 0 &&
      static_cast<std::uintmax_t>(info.st_size) + line.size() > kMaxLogFileBytes) {
    ::close(fd_);
    ::unlink(path_.c_str());
    open();
    if (fd_ < 0) return;
  }
  write_whole(fd_, line);
}

void start_logging(const std::filesystem::path& logs_folder, std::initializer_list<std::string_view> file_names,
                   LogLevel minimum) {
  Sinks& all = sinks();
  std::lock_guard lock(all.mutex);
  all.files.clear();
  all.minimum = minimum;
  for (std::string_view name : file_names) {
    auto file = std::make_unique<LogFile>(logs_folder / name);
    if (file->is_open()) all.files.push_back(std::move(file));
  }
}

void stop_logging() {
  Sinks& all = sinks();
  std::lock_guard lock(all.mutex);
  all.files.clear();
}

LogSink set_log_sink(LogSink sink) {
  Sinks& all = sinks();
  std::lock_guard lock(all.mutex);
  return std::exchange(all.replacement, std::move(sink));
}

}  // namespace zelmo::base
