#pragma once
// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing
// above U+10FFFF. The checks are inline: the guide parser asks for every
// non-ASCII character of a feed. Any text from outside (a playlist, a tool's
// output) is made valid with `to_valid_utf8`.

#include <cstddef>
#include <string>
#include <string_view>

namespace zelmo::base {

// How many bytes the sequence led by `lead` has: 1 for ASCII, 2 to 4, or 0
// for a byte that cannot start one.
inline std::size_t utf8_lead_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The bytes the second byte of a sequence led by `lead` may be; narrower
// than 0x80..0xBF where that keeps out overlong forms, surrogates and code
// points above U+10FFFF.
struct Utf8ByteRange {
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
};
inline Utf8ByteRange utf8_second_byte(unsigned char lead) {
  switch (lead) {
    case 0xE0: return {0xA0, 0xBF};
    case 0xED: return {0x80, 0x9F};
    case 0xF0: return {0x90, 0xBF};
    case 0xF4: return {0x80, 0x8F};
    default: return {};
  }
}

// The length of the well-formed sequence at `p` (with `left` bytes there),
// or 0.
inline std::size_t utf8_sequence_length(const unsigned char* p, std::size_t left) {
  const std::size_t n = utf8_lead_length(p[0]);
  if (n <= 1) return n;
  if (left < n) return 0;
  const Utf8ByteRange second = utf8_second_byte(p[0]);
  if (p[1] < second.lo || p[1] > second.hi) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return n;
}

// Whether the bytes are well-formed UTF-8 as a whole.
inline bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8_sequence_length(p + i, text.size() - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The length of the Unicode white-space character (property White_Space) at
// `p`, with `left` bytes there, or 0: the blanks a user's text is trimmed of
// and split at.
inline std::size_t unicode_space_length(const unsigned char* p, std::size_t left) {
  if (left == 0) return 0;
  if (p[0] == ' ' || (p[0] >= '\t' && p[0] <= '\r')) return 1;
  if (left >= 2 && p[0] == 0xC2 && (p[1] == 0x85 || p[1] == 0xA0)) return 2;
  if (left < 3) return 0;
  if (p[0] == 0xE1 && p[1] == 0x9A && p[2] == 0x80) return 3;  // U+1680
  if (p[0] == 0xE2 && p[1] == 0x80 && (p[2] <= 0x8A || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF))
    return p[2] >= 0x80 ? 3 : 0;                                  // U+2000..200A, 2028, 2029, 202F
  if (p[0] == 0xE2 && p[1] == 0x81 && p[2] == 0x9F) return 3;  // U+205F
  if (p[0] == 0xE3 && p[1] == 0x80 && p[2] == 0x80) return 3;  // U+3000
  return 0;
}

// `text` without Unicode white space at either end.
inline std::string_view trim_unicode_space(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t begin = 0;
  while (std::size_t n = unicode_space_length(p + begin, text.size() - begin)) begin += n;
  std::size_t end = text.size();
  // White space ends in an ASCII byte or in one of 0x80..0xAF; step back over
  // a whole character whenever one ends here.
  while (end > begin) {
    std::size_t n = 0;
    for (std::size_t length = 1; length <= 3 && length <= end - begin && n == 0; ++length)
      if (unicode_space_length(p + end - length, length) == length) n = length;
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

}  // namespace zelmo::base
