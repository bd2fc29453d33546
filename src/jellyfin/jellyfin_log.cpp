/*
 * Turns desktop messages and page batches into text and keeps that text in a log file that is
 * opened anew for each append. A desktop message is stamped and then appended; a batch is only
 * joined here, and its caller hands the result on. Appending and clearing share one mutex that is
 * not recursive, so neither may be called with it held. The on/off flag is looked at before the
 * folder is made, so a switched-off log leaves the disk untouched on that path.
 */
#include "jellyfin/jellyfin_log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

#include "base/redaction.hpp"
#include "platform/folders.hpp"
#include "platform/system_opener.hpp"

namespace zelmo::jellyfin {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogName = "jellyfin.log";
constexpr const char* kBackupName = "jellyfin.log.bak";

// Two appends that both found the file over the limit would rename twice and
// move a fresh log over the backup just made.
std::mutex& append_lock() {
  static std::mutex lock;
  return lock;
}

// The folder, made with its parents (a failure shows at the open after).
std::expected<fs::path, std::string> made_folder() {
  auto folder = jellyfin_log_folder();
  if (!folder) return folder;
  std::error_code ignored;
  fs::create_directories(*folder, ignored);
  return folder;
}

// `line` cut to `limit` bytes without splitting a UTF-8 character.
std::string_view cut(std::string_view line, std::size_t limit) {
  if (line.size() <= limit) return line;
  // line[end] is the first byte left out. If it continues a character, end steps back to that
  // character's lead byte, which is dropped too: "abc€" is 6 bytes, and with a limit of 4 end
  // moves from 4 to 3 and "abc" remains.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  return line.substr(0, end);
}

std::expected<void, std::string> open_in_session(const fs::path& path) {
  auto uri = platform::file_uri(path.string());
  if (!uri) return std::unexpected(uri.error());
  return platform::launch_default_for_uri(*uri);
}

}  // namespace

std::expected<fs::path, std::string> jellyfin_log_folder() { return platform::app_log_folder(); }

void append_jellyfin_log_lines(const JellyfinEmbedState& state, std::string_view text) {
  if (!state.debug_logging_enabled.load()) return;
  auto folder = made_folder();
  if (!folder) return;
  // Masking runs before the lock is taken, so other writers do not wait for it. The empty() test
  // below must come first, since back() on an empty string is undefined.
  std::string masked = base::redact_secrets(text);
  if (masked.empty() || masked.back() != '\n') masked += '\n';
  const fs::path log = *folder / kLogName;
  std::lock_guard lock(append_lock());
  std::error_code ec;
  // A missing log sets ec, which skips the rotation. The rename replaces an older backup; if it
  // fails, the text goes to the end of the large file. The size is tested before the write, so one
  // append may take the file past the limit.
  if (auto size = fs::file_size(log, ec); !ec && size > kJellyfinLogLimit) fs::rename(log, *folder / kBackupName, ec);
  std::ofstream out(log, std::ios::binary | std::ios::app);
  if (!out) return;
  out.write(masked.data(), static_cast<std::streamsize>(masked.size()));
}

std::string bridge_line(std::string_view level, std::string_view message) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
  std::string line = "[";
  line.append(stamp).append("] [BRIDGE] [").append(level).append("] ").append(message).append("\n");
  return line;
}

void format_jellyfin_log_line(const JellyfinEmbedState& state, std::string_view level, std::string_view message) {
  if (!state.debug_logging_enabled.load()) return;
  append_jellyfin_log_lines(state, bridge_line(level, message));
}

std::string join_log_batch(const std::vector<std::string>& lines) {
  std::string text;
  const std::size_t first = lines.size() > kMaxBatchLines ? lines.size() - kMaxBatchLines : 0;
  for (std::size_t i = first; i < lines.size(); ++i) {
    std::string line(cut(lines[i], kMaxLineBytes));
    for (char& c : line)
      if (c == '\r' || c == '\n') c = ' ';
    text.append(line).append("\n");
  }
  return text;
}

std::expected<void, std::string> clear_jellyfin_log(const JellyfinEmbedState& state) {
  auto folder = jellyfin_log_folder();
  if (!folder) return std::unexpected(folder.error());
  const fs::path log = *folder / kLogName;
  {
    // The block ends the lock before the closing log line, whose append takes the same mutex and
    // would deadlock. The backup file is left as it is.
    std::lock_guard lock(append_lock());
    std::error_code ec;
    if (fs::exists(log, ec)) {
      fs::resize_file(log, 0, ec);
      if (ec) return std::unexpected(ec.message());
    }
  }
  format_jellyfin_log_line(state, "INFO", "Log file cleared by user");
  return {};
}

std::expected<void, std::string> open_jellyfin_log_file() {
  auto folder = made_folder();
  if (!folder) return std::unexpected(folder.error());
  const fs::path log = *folder / kLogName;
  std::error_code ec;
  // The temporary stream creates an empty file and closes at once. Append mode matters: if another
  // thread creates the log after the check, its lines are not truncated.
  if (!fs::exists(log, ec)) std::ofstream(log, std::ios::binary | std::ios::app);
  return open_in_session(log);
}

std::expected<void, std::string> open_jellyfin_log_folder() {
  auto folder = made_folder();
  if (!folder) return std::unexpected(folder.error());
  return open_in_session(*folder);
}

}  // namespace zelmo::jellyfin
