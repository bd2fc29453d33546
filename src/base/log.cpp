/*
 * Sends log lines to standard output and size-limited files, and structured events to one optional
 * subscriber. log derives a target from the caller's source path for log_record, which applies the
 * minimum level; log_event uses the subscriber's filter instead. Both routes redact the text, and
 * a replacement sink, when set, takes over from both before any level check. One mutex guards the
 * shared state; lines are formatted outside it and written under it.
 */
#include "base/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <mutex>
#include <utility>
#include <vector>

#include "base/redaction.hpp"

namespace zelmo::base {

std::string escape_control_characters(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      auto code = static_cast<unsigned char>(text[++i]);
      out.append("\\u{").push_back(kHex[code >> 4]);
      out.push_back(kHex[code & 0xF]);
      out.push_back('}');
    } else if (c == '\n') {
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (c == '\t') {
      out.append("\\t");
    } else if (c < 0x20 || c == 0x7F) {
      out.append("\\x").push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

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
  // A number wider than the field is kept whole; the test also keeps the unsigned subtraction from
  // wrapping.
  if (digits.size() < static_cast<std::size_t>(width)) out.append(width - digits.size(), '0');
  out.append(digits);
}

void append_date(std::string& out, const std::tm& when) {
  append_padded(out, when.tm_year + 1900, 4);
  out.push_back('-');
  append_padded(out, when.tm_mon + 1, 2);
  out.push_back('-');
  append_padded(out, when.tm_mday, 2);
}

void append_time(std::string& out, const std::tm& when) {
  append_padded(out, when.tm_hour, 2);
  out.push_back(':');
  append_padded(out, when.tm_min, 2);
  out.push_back(':');
  append_padded(out, when.tm_sec, 2);
}

// A write may take just part of the text, so the loop continues with the remainder. An interrupted
// call is repeated; after another error the rest is dropped.
void write_whole(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

// The mutex covers every other field. The minimum applies to log_record alone, the subscriber to
// log_event alone.
struct Sinks {
  std::mutex mutex;
  std::vector<std::unique_ptr<LogFile>> files;
  LogLevel minimum = LogLevel::info;
  LogSink replacement;
  std::optional<EventFilter> subscriber;
  int subscriber_fd = STDOUT_FILENO;
};

Sinks& sinks() {
  static Sinks instance;
  return instance;
}

}  // namespace

// Gives "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] text" and a newline.
std::string format_log_line(const std::tm& local, std::string_view target, LogLevel level, std::string_view text) {
  std::string line;
  line.reserve(text.size() + target.size() + 40);
  line.push_back('[');
  append_date(line, local);
  line.append("][");
  append_time(line, local);
  line.append("][").append(target).append("][").append(level_name(level)).append("] ").append(text);
  line.push_back('\n');
  return line;
}

void log_record(LogLevel level, std::string_view target, std::string_view text) {
  Sinks& all = sinks();
  {
    std::lock_guard lock(all.mutex);
    if (all.replacement) {
      // Runs with the mutex held, so a replacement must not log or change the sinks itself: the
      // mutex is not recursive.
      all.replacement(level, redact_secrets(text));
      return;
    }
    if (level < all.minimum) return;
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string line = format_log_line(local, target, level, redact_secrets(text));
  // Locked again so that lines from different threads do not mix and the file list cannot change
  // during the loop.
  std::lock_guard lock(all.mutex);
  write_whole(STDOUT_FILENO, line);
  for (auto& file : all.files) file->write(line);
}

// "src/base/log.cpp" gives kDefaultLogTarget followed by "::base::log". In a longer path the last
// "/src/" counts; a path with neither form gets the bare default.
std::string log_target_of(std::string_view source_file) {
  std::size_t start;
  if (source_file.starts_with("src/")) {
    start = 4;
  } else {
    std::size_t found = source_file.rfind("/src/");
    if (found == std::string_view::npos) return std::string(kDefaultLogTarget);
    start = found + 5;
  }
  std::string_view module = source_file.substr(start);
  std::size_t dot = module.rfind('.');
  // A dot starts an extension just when no slash follows it; in "a.b/c" it belongs to a folder and
  // stays.
  if (dot != std::string_view::npos && module.find('/', dot) == std::string_view::npos) module = module.substr(0, dot);
  std::string target(kDefaultLogTarget);
  target.append("::");
  for (char c : module) {
    if (c == '/')
      target.append("::");
    else
      target.push_back(c);
  }
  return target;
}

void log(LogLevel level, std::string_view text, SourceHere where) {
  log_record(level, log_target_of(where.file_name()), text);
}

// --- structured events -----------------------------------------------------------

bool EventFilter::enabled(std::string_view target, LogLevel event) const {
  // The longest matching name decides, and among equal names the later one. Without a match the
  // filter's general level applies.
  LogLevel floor = level;
  std::size_t matched = 0;
  for (const auto& named : targets) {
    if (named.target.size() < matched || !target.starts_with(named.target)) continue;
    std::string_view rest = target.substr(named.target.size());
    // A match has to end at a "::" border: "app::net" covers "app::net::http" but not
    // "app::network".
    if (!rest.empty() && !rest.starts_with("::")) continue;
    matched = named.target.size();
    floor = named.level;
  }
  return event >= floor;
}

std::string format_event_line(std::chrono::system_clock::time_point when, std::string_view target, LogLevel level,
                              std::string_view text) {
  using namespace std::chrono;
  auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  long fraction = static_cast<long>(micros % 1000000);
  // Before the epoch the remainder can be negative: -1 microsecond becomes second -1 with fraction
  // 999999.
  if (fraction < 0) {
    fraction += 1000000;
    --seconds;
  }
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  std::string line;
  line.reserve(text.size() + target.size() + 40);
  append_date(line, utc);
  line.push_back('T');
  append_time(line, utc);
  line.push_back('.');
  append_padded(line, static_cast<int>(fraction), 6);
  line.push_back('Z');
  // The level right-aligned in five columns, so that the targets line up.
  std::string_view name = level_name(level);
  line.append(5 - std::min<std::size_t>(name.size(), 5) + 1, ' ');
  line.append(name).append(" ").append(target).append(": ").append(text);
  line.push_back('\n');
  return line;
}

// Without a subscriber or replacement the event is dropped; the minimum level and the log files
// play no part.
void log_event(LogLevel level, std::string_view text, SourceHere where) {
  Sinks& all = sinks();
  std::string target = log_target_of(where.file_name());
  {
    std::lock_guard lock(all.mutex);
    if (all.replacement) {
      all.replacement(level, redact_secrets(text));
      return;
    }
    if (!all.subscriber || !all.subscriber->enabled(target, level)) return;
  }
  std::string line = format_event_line(std::chrono::system_clock::now(), target, level, redact_secrets(text));
  std::lock_guard lock(all.mutex);
  write_whole(all.subscriber_fd, line);
}

// The first subscriber stays for the life of the process; a later call changes nothing and answers
// false.
bool install_event_subscriber(EventFilter filter, int fd) {
  Sinks& all = sinks();
  std::lock_guard lock(all.mutex);
  if (all.subscriber) return false;
  all.subscriber = std::move(filter);
  all.subscriber_fd = fd;
  return true;
}

bool event_subscriber_installed() {
  Sinks& all = sinks();
  std::lock_guard lock(all.mutex);
  return all.subscriber.has_value();
}

// --- log files -------------------------------------------------------------------

LogFile::LogFile(std::filesystem::path path) : path_(std::move(path)) {
  // A regular file that has reached the limit is deleted, so the log starts empty.
  struct stat info {};
  if (::stat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uintmax_t>(info.st_size) >= kMaxLogFileBytes)
    ::unlink(path_.c_str());
  open();
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Each write goes to the current end of the file, a symbolic link as the last path component is
// refused, and a new file is accessible to its owner alone.
void LogFile::open() { fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600); }

void LogFile::write(std::string_view line) {
  if (fd_ < 0) {
    open();
    if (fd_ < 0) return;
  }
  struct stat info {};
  // The old content is discarded, not rotated. Testing for a size above 0 lets a line longer than
  // the whole limit go into an empty file without deleting it first.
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
  // Destroying the old entries closes their descriptors before the same paths may be opened again.
  all.files.clear();
  all.minimum = minimum;
  for (std::string_view name : file_names) {
    auto file = std::make_unique<LogFile>(logs_folder / name);
    // A file that cannot be opened now is left out, so the retry in write serves just files that
    // opened here.
    if (file->is_open()) all.files.push_back(std::move(file));
  }
}

// Standard output keeps receiving lines, at the same minimum level.
void stop_logging() {
  Sinks& all = sinks();
  std::lock_guard lock(all.mutex);
  all.files.clear();
}

// Returns the previous sink so that a caller can put it back; an empty one restores normal output.
LogSink set_log_sink(LogSink sink) {
  Sinks& all = sinks();
  std::lock_guard lock(all.mutex);
  return std::exchange(all.replacement, std::move(sink));
}

}  // namespace zelmo::base
