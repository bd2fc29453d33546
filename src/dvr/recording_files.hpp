#pragma once
// The file name of a new recording: "<start>_<name>_<title>.ts" in the
// recordings folder, made unique against the recordings table and the disk.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "dvr/dvr_records.hpp"
#include "store/dvr_database.hpp"

namespace zelmo::dvr {

// The start as "%Y-%m-%dT%H-%M-%S" in UTC, or "unknown" beyond the calendar.
std::string recording_time_stamp(std::int64_t unix_seconds);

// The first `max_chars` characters of `text` with the characters a file
// name cannot hold (`"*/:<>?\|`) and control characters as "_". A byte that
// is not well-formed UTF-8 counts as one character and becomes "_" too.
std::string recording_name_part(std::string_view text, std::size_t max_chars);

struct RecordingFileName {
  std::string file_name;
  std::filesystem::path full_path;
};

// The first free of "<stem>.ts", "<stem>_1.ts", ...: free when the table
// does not list the path (a failing query counts as free) and nothing is on
// disk there. The stem is cut on a character boundary so that any name stays
// within 200 bytes (file systems allow 255); ASCII names never reach it.
RecordingFileName recording_file_name(const store::DvrDatabase& database, const std::filesystem::path& folder,
                                      const DvrSchedule& schedule, std::string_view display_name);

}  // namespace zelmo::dvr
