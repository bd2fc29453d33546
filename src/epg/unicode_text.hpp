#pragma once
// Small UTF-8 helpers shared by the guide code: white-space trimming by the
// Unicode White_Space property, code point encoding and safe truncation.

#include <cstddef>
#include <string>
#include <string_view>

namespace zelmo::epg {

// Trims the characters with the Unicode White_Space property at both ends.
std::string_view trim_unicode_whitespace(std::string_view text);

// Trims space, tab, carriage return and line feed at both ends.
std::string_view trim_xml_whitespace(std::string_view text);

void append_utf8(std::string& out, char32_t code_point);

// Length of the longest prefix of `text` that is at most `limit` bytes and
// does not end inside a multi-byte character.
std::size_t utf8_prefix_length(std::string_view text, std::size_t limit);

// Appends `piece` to `out` without letting `out` grow past `limit` bytes; a
// cut never splits a character. Answers false when something was dropped.
bool append_bounded(std::string& out, std::string_view piece, std::size_t limit);

// A text from a feed as a message may quote it: at most `limit` bytes,
// everything but printable ASCII (and '"') shown as '?'.
std::string printable_ascii(std::string_view text, std::size_t limit);

}  // namespace zelmo::epg
