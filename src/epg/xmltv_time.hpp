#pragma once
// Programme times: XMLTV's "YYYYMMDDhhmmss +zzzz" to ISO-8601 with the
// feed's zone, and any ISO-8601 time to the stored UTC form
// "YYYY-MM-DDThh:mm:ss.mmmZ" that the guide compares as text.

#include <optional>
#include <string>
#include <string_view>

namespace zelmo::epg {

// Reads the forms feeds write: "YYYYMMDDhhmmss" or "YYYYMMDDhhmm", or the
// ISO form "YYYY-MM-DD hh:mm[:ss]" (a "T" or a space between), each with an
// optional zone: numeric ("+hhmm", "+hh:mm", "+hh"), a common zone name
// ("CET", "BST", "EST", ...) or none (UTC). Answers none for a time that is
// not a real one (too few digits, a month 13, an unknown zone name): the
// programme cannot be placed. The empty text stays empty (no time given).
std::optional<std::string> xmltv_time_to_iso(std::string_view text);

// Never fails: a text it cannot parse comes back unchanged.
std::string normalize_iso_time(std::string_view text);

// The same conversion written into `out`, reusing its storage; false (and
// `out` untouched) when the text cannot be parsed.
bool normalize_iso_time_into(std::string_view text, std::string& out);

}  // namespace zelmo::epg
