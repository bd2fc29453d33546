/*
 * Turns the measurements of a guide parse into a JSON answer, a log line and, while the timing
 * switch is on, a line in the timing file. Each record that reaches the file step also adds to
 * totals shared by the whole process under a mutex. The run summary takes those totals, resets
 * them and writes them as one line of its own. The switch starts off, so it has to be decided
 * before the first record that should count.
 */
#include "epg/epg_timing.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "base/log.hpp"
#include "base/redaction.hpp"
#include "base/utf8.hpp"
#include "platform/folders.hpp"
#include "store/bulk_writers.hpp"

namespace zelmo::epg {

namespace {

using Clock = std::chrono::system_clock;

// Sums over the records since the last run end. Parses that overlap in time each add their full
// duration, so sum_total_ms can exceed the wall time.
struct RunTotals {
  std::uint64_t sources = 0;
  std::uint64_t total_inserted = 0;
  std::uint64_t sum_download_ms = 0;
  std::uint64_t sum_parse_ms = 0;
  std::uint64_t sum_insert_ms = 0;
  std::uint64_t sum_lock_wait_ms = 0;
  std::uint64_t sum_total_ms = 0;
  // Empty until a record is counted. Both mark when records were appended, not when their parses
  // began.
  std::optional<Clock::time_point> first;
  std::optional<Clock::time_point> last;
};

std::mutex totals_mutex;
RunTotals totals;

// Atomic, so it can be read without taking totals_mutex.
std::atomic<bool> timing_switch{false};

// One whole line in one append, so lines of writers at the same time never mix.
std::expected<void, std::string> append_line(const std::filesystem::path& file, const std::string& line,
                                             bool& opened) {
  // Tells the caller which step failed: still false after an error means the open, true means the
  // write.
  opened = false;
  // O_APPEND puts the write at the current end of the file, and 0600 lets only the owner read a
  // newly created log.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  opened = true;
  const std::string text = line + "\n";
  ssize_t written = ::write(fd, text.data(), text.size());
  // Saved before the close, which may overwrite errno.
  int error = errno;
  ::close(fd);
  // A write can store fewer bytes than asked without setting errno, say 200 of 300, so that case
  // gets a text of its own.
  if (written != static_cast<ssize_t>(text.size()))
    return std::unexpected(written < 0 ? std::string(std::strerror(error)) : std::string("short write"));
  return {};
}

// An absent number becomes null rather than 0, so a reader can tell "not reported" from "none".
nlohmann::json optional_number(std::optional<std::uint64_t> value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

// The duration keeps the name duration_ms here, while the log line and the timing file call it
// total_ms.
commands::AnswerJson EpgTimingRecord::to_json() const {
  commands::AnswerJson out = commands::AnswerJson::object();
  out["source_id"] = source_id;
  out["total_programs"] = total_programs;
  out["matched_programs"] = matched_programs;
  out["inserted_programs"] = inserted_programs;
  out["unmatched_channels"] = unmatched_channels;
  out["matched_channels"] = matched_channels;
  out["duration_ms"] = duration_ms;
  out["bytes_processed"] = bytes_processed;
  out["download_ms"] = download_ms;
  out["decompress_ms"] = decompress_ms;
  out["parse_ms"] = parse_ms;
  out["insert_ms"] = insert_ms;
  out["lock_wait_ms"] = lock_wait_ms;
  return out;
}

std::string epg_timing_log_line(const std::string& source, const std::string& url, const EpgTimingRecord& r) {
  auto n = [](std::uint64_t v) { return std::to_string(v); };
  return "[EPG TIMING] source=\"" + source + "\" url=\"" + base::redact_secrets(url) + "\" download_ms=" +
         n(r.download_ms) + " decompress_ms=" + n(r.decompress_ms) + " parse_ms=" + n(r.parse_ms) +
         " insert_ms=" + n(r.insert_ms) + " lock_wait_ms=" + n(r.lock_wait_ms) + " total_ms=" + n(r.duration_ms) +
         " bytes=" + n(r.bytes_processed) + " programs=" + n(r.total_programs) + " matched=" + n(r.matched_programs) +
         " inserted=" + n(r.inserted_programs) + " unmatched_channels=" + n(r.unmatched_channels);
}

void decide_epg_timing(const char* variable_value) {
  timing_switch = variable_value != nullptr && base::is_valid_utf8(variable_value);
}

bool epg_timing_enabled() { return timing_switch.load(); }

void append_epg_timing_record(const std::filesystem::path& folder, const std::string& source_id,
                              const std::string& source_name, const std::string& url, const EpgTimingRecord& r) {
  // With timing off neither the file nor the totals are touched.
  if (!epg_timing_enabled()) return;
  // Keys in ascending byte order (nlohmann's object is sorted).
  nlohmann::json line = {{"bytes_processed", r.bytes_processed},
                         {"decompress_ms", r.decompress_ms},
                         {"download_ms", r.download_ms},
                         {"insert_ms", r.insert_ms},
                         {"inserted_programs", r.inserted_programs},
                         {"lock_wait_ms", r.lock_wait_ms},
                         {"matched_programs", r.matched_programs},
                         {"parse_ms", r.parse_ms},
                         {"source_id", source_id},
                         {"source_name", source_name},
                         {"total_ms", r.duration_ms},
                         {"total_programs", r.total_programs},
                         {"ts", store::utc_timestamp_now()},
                         {"unmatched_channels", r.unmatched_channels},
                         {"url", base::redact_secrets(url)}};
  const auto file = folder / platform::kEpgTimingsFileName;
  bool opened = false;
  // Names come from outside and may hold broken UTF-8. The replace handler puts a substitute
  // character there, where the default handler would throw.
  auto written = append_line(file, line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), opened);
  // A failed append is only logged; the record still counts in the totals below.
  if (!written) {
    if (!opened) {
      base::log_warn("[EPG] Failed to open timing log " + file.string() + ": " + written.error());
    } else {
      base::log_warn("[EPG] Failed to write timing record: " + written.error());
    }
  }
  // Taken after the file work, so a slow disk does not make other threads wait for the totals.
  std::lock_guard lock(totals_mutex);
  const auto now = Clock::now();
  // Set by the first record only, while last moves with each one. A run with a single record has
  // both equal.
  if (!totals.first) totals.first = now;
  totals.last = now;
  totals.sources += 1;
  totals.total_inserted += r.inserted_programs;
  totals.sum_download_ms += r.download_ms;
  totals.sum_parse_ms += r.parse_ms;
  totals.sum_insert_ms += r.insert_ms;
  totals.sum_lock_wait_ms += r.lock_wait_ms;
  totals.sum_total_ms += r.duration_ms;
}

std::expected<void, std::string> write_epg_run_summary(const std::filesystem::path& folder,
                                                       std::optional<std::uint64_t> alignment_max_ms,
                                                       std::optional<std::uint64_t> sources_ok,
                                                       std::optional<std::uint64_t> sources_failed) {
  if (!epg_timing_enabled()) return {};
  RunTotals run;
  {
    // Copy and reset happen under one lock, so a record counted at the same moment lands in this
    // run or the next, not in both and not in neither. The new run begins here even if the write
    // below fails.
    std::lock_guard lock(totals_mutex);
    run = totals;
    totals = RunTotals{};
  }
  std::uint64_t wall_ms = 0;
  // The system clock can be set back, and a negative difference would turn into a huge unsigned
  // number; such a run reports 0. Otherwise, records at 10:00:00.000 and 10:00:02.500 give 2500.
  if (run.first && run.last && *run.last > *run.first)
    wall_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(*run.last - *run.first).count());
  nlohmann::json line = {{"alignment_max_ms", optional_number(alignment_max_ms)},
                         {"kind", "run"},
                         {"sources", run.sources},
                         {"sources_failed", optional_number(sources_failed)},
                         {"sources_ok", optional_number(sources_ok)},
                         {"sum_download_ms", run.sum_download_ms},
                         {"sum_insert_ms", run.sum_insert_ms},
                         {"sum_lock_wait_ms", run.sum_lock_wait_ms},
                         {"sum_parse_ms", run.sum_parse_ms},
                         {"sum_total_ms", run.sum_total_ms},
                         {"total_inserted", run.total_inserted},
                         {"ts", store::utc_timestamp_now()},
                         {"wall_ms", wall_ms}};
  const auto file = folder / platform::kEpgTimingsFileName;
  bool opened = false;
  // Unlike a failed record line, a failed summary goes back to the caller as an error.
  if (auto written = append_line(file, line.dump(), opened); !written) {
    if (!opened) return std::unexpected("Failed to open timing log " + file.string() + ": " + written.error());
    return std::unexpected("Failed to write run timing record: " + written.error());
  }
  base::log_info("[EPG] Run summary written: " + std::to_string(run.sources) + " sources, " +
                 std::to_string(run.total_inserted) + " programs, " + std::to_string(wall_ms) + "ms wall");
  return {};
}

}  // namespace zelmo::epg
