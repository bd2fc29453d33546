#pragma once
// Programme times: XMLTV's "YYYYMMDDhhmmss +zzzz" to ISO-8601 with the
// feed's zone, and any ISO-8601 time to the stored UTC form
// "YYYY-MM-DDThh:mm:ss.mmmZ" that the guide compares as text.

#include <string>
#include <string_view>

namespace zelmo::epg {

// Never fails: a text it cannot read comes back trimmed, or with zone "Z"
// when only the zone is unreadable.
std::string xmltv_time_to_iso(std::string_view text);

// Never fails: a text it cannot parse comes back unchanged.
std::string normalize_iso_time(std::string_view text);

// The same conversion written into `out`, reusing its storage; false (and
// `out` untouched) when the text cannot be parsed.
bool normalize_iso_time_into(std::string_view text, std::string& out);

}  // namespace zelmo::epg
