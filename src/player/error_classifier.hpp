#pragma once
// Raw player failures turned into the few fixed texts the interface shows and
// recognises by their beginnings ("HTTP Error", "Access Denied", "Stream Not
// Found", "Stream Error:").

#include <optional>
#include <string>
#include <string_view>

namespace zelmo::player {

// The HTTP status (400 to 599) that a player log line reports after the words
// "http error", as its message; nothing for any other line.
std::optional<std::string> classify_mpv_error(std::string_view line);

// The part of such a line that goes into the log beside its message: trimmed,
// its links in their log form (mpv names the link it failed on, account path
// included), at most 160 bytes.
std::string error_report_excerpt(std::string_view line);

// The message for a file that ended with `reason`; nothing unless the reason
// is "error". `error` is mpv's error text for the file (may be empty).
std::optional<std::string> classify_end_file_error(std::string_view reason, std::string_view error);

}  // namespace zelmo::player
