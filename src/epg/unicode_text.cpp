/*
 * Trims, encodes and cuts UTF-8 text held as raw bytes, without failing on malformed input. The
 * Unicode trim walks inward from both ends, decoding one character at a time and stopping at the
 * first that is malformed or not white space. Both trims return views into the caller's buffer, so
 * that buffer must outlive the result. The length-limited append relies on the prefix cut to keep
 * from splitting a character.
 */
#include "epg/unicode_text.hpp"

namespace zelmo::epg {
namespace {

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes the character that starts at `i`; answers its length, or 0 when
// the bytes there are not a whole character.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& c) {
  // Reads `s[i]` unchecked, so callers must pass `i` below the size.
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    c = b;
    return 1;
  }
  std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  // Keeps the lead byte's payload bits: five for length 2, four for 3, three for 4. C2 A0 gives 2,
  // then (2 << 6) | 0x20 = 0xA0, the no-break space.
  c = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) return 0;
    c = (c << 6) | (cont & 0x3F);
  }
  return len;
}

// Finds where the character that ends at `end` (exclusive) starts.
std::size_t char_start_before(std::string_view s, std::size_t end) {
  // Needs `end` above 0, or the subtraction wraps. Three steps back suffice because a character
  // has at most four bytes.
  std::size_t i = end - 1;
  std::size_t steps = 0;
  while (i > 0 && steps < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
    --i;
    ++steps;
  }
  return i;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    std::size_t len = decode_at(text, begin, c);
    if (len == 0 || !is_white_space(c)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = char_start_before(text, end);
    char32_t c = 0;
    // The decoded length must reach exactly to `end`; otherwise stray continuation bytes after a
    // complete character would be trimmed with it.
    if (start < begin || decode_at(text, start, c) != end - start || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string_view trim_xml_whitespace(std::string_view text) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && ws(text[begin])) ++begin;
  while (end > begin && ws(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t utf8_prefix_length(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t cut = limit;
  // Step back over continuation bytes so the cut lands on a character start.
  std::size_t steps = 0;
  // `text[cut]` is in range because the text is longer than `limit` here. With C3 A9 and a limit
  // of 1, the cut moves back to 0.
  while (cut > 0 && steps < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
    ++steps;
  }
  return cut;
}

bool append_bounded(std::string& out, std::string_view piece, std::size_t limit) {
  if (out.size() + piece.size() <= limit) {
    out.append(piece);
    return true;
  }
  // `out` may already exceed the limit, where a plain subtraction would wrap to a huge room.
  std::size_t room = out.size() < limit ? limit - out.size() : 0;
  out.append(piece.substr(0, utf8_prefix_length(piece, room)));
  return false;
}

std::string printable_ascii(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : text.substr(0, limit)) out.push_back(c >= 0x20 && c < 0x7F && c != '"' ? c : '?');
  return out;
}

}  // namespace zelmo::epg
