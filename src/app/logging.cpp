/*
 * Starts logging to files, installs the event filter and deletes old log files. The one-argument
 * prune_old_logs finds the log folder and the retention days, then passes both with the current
 * time to the three-argument one, which does the deleting. Without a log folder that work ends
 * early, and a setting that is absent or of the wrong kind falls back to the default days.
 */
#include "app/logging.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/log.hpp"
#include "config/app_config.hpp"
#include "platform/folders.hpp"
#include "store/settings_store.hpp"

namespace zelmo::app {

namespace {

constexpr std::uint64_t kDefaultRetentionDays = 7;
constexpr std::int64_t kSecondsPerDay = 86400;

bool is_retention_candidate(const std::filesystem::path& entry) {
  std::string extension = entry.extension().string();
  // A name that only starts with a dot, such as ".log", has no extension for std::filesystem, so
  // that file is kept.
  if (extension.empty()) return false;
  if (extension == ".log" || extension == ".bak") return true;
  return entry.filename().string().find(".log") != std::string::npos;
}

}  // namespace

void start_app_logging() {
  auto logs = platform::app_log_folder();
  if (!logs) return;
  (void)platform::ensure_private_folder(*logs);
  std::string product_log = std::string(config::kProductName) + ".log";
  base::start_logging(*logs, {product_log, "zelmo.log"});
}

base::EventFilter app_event_filter() {
  return {.level = base::LogLevel::info, .targets = {{"zelmo::store::sqlite", base::LogLevel::warn}}};
}

void build_log_filter() { (void)base::install_event_subscriber(app_event_filter()); }

std::uint64_t log_retention_days(store::StoreRegistry& stores) {
  auto loaded = stores.load(store::kSettingsStoreName);
  if (!loaded) return kDefaultRetentionDays;
  auto settings = loaded->second->get("settings");
  if (!settings || !settings->is_object()) return kDefaultRetentionDays;
  auto days = settings->find("logRetentionDays");
  if (days == settings->end()) return kDefaultRetentionDays;
  if (days->is_number_unsigned()) return days->get<std::uint64_t>();
  // An integer can also be held as signed, for example when set from a C++ int; 5 is accepted in
  // both forms, while -1, 2.5 and "5" give the default.
  if (days->is_number_integer() && days->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(days->get<std::int64_t>());
  return kDefaultRetentionDays;
}

void prune_old_logs(const std::filesystem::path& logs_folder, std::uint64_t days,
                    std::chrono::system_clock::time_point now) {
  if (days == 0) return;
  using std::chrono::seconds;
  using Clock = std::chrono::system_clock;
  std::int64_t now_seconds = std::chrono::duration_cast<seconds>(now.time_since_epoch()).count();
  // The span from here to now, in whole days, is the longest retention whose cut-off the clock can
  // hold, about 126,000 days for 64-bit nanoseconds. A larger value would overflow the arithmetic
  // below.
  std::int64_t earliest = std::chrono::duration_cast<seconds>(Clock::time_point::min().time_since_epoch()).count();
  // A cut-off before the clock's first moment keeps every file.
  if (days > static_cast<std::uint64_t>((now_seconds - earliest) / kSecondsPerDay)) return;
  auto cutoff = now - seconds(static_cast<std::int64_t>(days) * kSecondsPerDay);

  std::error_code error;
  std::filesystem::directory_iterator listing(logs_folder, error);
  if (error) return;
  for (const auto& entry : listing) {
    const std::filesystem::path& path = entry.path();
    if (!is_retention_candidate(path.filename())) continue;
    struct stat info {};
    // lstat judges a symbolic link by its own time, matching unlink, which removes the link and
    // not its target.
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    auto modified = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    if (modified < cutoff) ::unlink(path.c_str());
  }
}

void prune_old_logs(store::StoreRegistry* stores) {
  auto folder = platform::app_log_folder();
  if (!folder) return;
  std::uint64_t days = kDefaultRetentionDays;
  if (stores) days = log_retention_days(*stores);
  prune_old_logs(*folder, days, std::chrono::system_clock::now());
}

}  // namespace zelmo::app
