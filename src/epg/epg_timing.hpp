#pragma once
// What one guide parse measured (`EpgTimingRecord`, the answer of the parse
// commands), its log line, and the optional timing log `epg_timings.jsonl`
// beside the library database: one line per record and one per sync run
// while the environment variable `ZELMO_EPG_TIMING` is set (read at start).

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/invocation.hpp"

namespace zelmo::epg {

struct EpgTimingRecord {
  std::string source_id;
  std::uint64_t total_programs = 0;
  std::uint64_t matched_programs = 0;
  std::uint64_t inserted_programs = 0;
  std::uint64_t unmatched_channels = 0;
  std::uint64_t matched_channels = 0;
  std::uint64_t duration_ms = 0;
  std::uint64_t bytes_processed = 0;
  std::uint64_t download_ms = 0;
  std::uint64_t decompress_ms = 0;
  std::uint64_t parse_ms = 0;
  std::uint64_t insert_ms = 0;
  std::uint64_t lock_wait_ms = 0;

  // The thirteen keys in the order above.
  commands::AnswerJson to_json() const;
};

// Whole milliseconds from `since` to now, for the timing records.
inline std::uint64_t ms_since(std::chrono::steady_clock::time_point since) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

// "[EPG TIMING] source="..." url="..." download_ms=... unmatched_channels=..."
// with the URL redacted.
std::string epg_timing_log_line(const std::string& source, const std::string& url, const EpgTimingRecord& record);

// Sets the timing switch from the value of `ZELMO_EPG_TIMING` (null when
// absent), once at start: on when present and valid UTF-8, whatever it says
// (an empty value, 0 and false turn it on too).
void decide_epg_timing(const char* variable_value);
bool epg_timing_enabled();

// Appends the record's line to `folder`/epg_timings.jsonl and counts it in
// the run totals, when timing is on. Never fails its caller.
void append_epg_timing_record(const std::filesystem::path& folder, const std::string& source_id,
                              const std::string& source_name, const std::string& url, const EpgTimingRecord& record);

// Appends the run line with the totals since the last run end and starts a
// new run, when timing is on.
std::expected<void, std::string> write_epg_run_summary(const std::filesystem::path& folder,
                                                       std::optional<std::uint64_t> alignment_max_ms,
                                                       std::optional<std::uint64_t> sources_ok,
                                                       std::optional<std::uint64_t> sources_failed);

}  // namespace zelmo::epg
