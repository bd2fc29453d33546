#include "epg/xml_text.hpp"

#include <cstdint>
#include <cstring>

#include "base/utf8.hpp"
#include "base/windows_1252.hpp"
#include "epg/unicode_text.hpp"

namespace zelmo::epg {
namespace {

char32_t single_byte(unsigned char b, XmlEncoding encoding) {
  if (b < 0x80) return b;
  if (encoding == XmlEncoding::windows_1252) return base::windows_1252_code_point(b);
  switch (b) {
    case 0xA4: return 0x20AC;
    case 0xA6: return 0x0160;
    case 0xA8: return 0x0161;
    case 0xB4: return 0x017D;
    case 0xB8: return 0x017E;
    case 0xBC: return 0x0152;
    case 0xBD: return 0x0153;
    case 0xBE: return 0x0178;
    default: return b;
  }
}

bool xml_char_allowed(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

bool word_has_byte(std::uint64_t word, unsigned char byte) {
  std::uint64_t x = word ^ (kOnes * byte);
  return ((x - kOnes) & ~x & kHighs) != 0;
}

// Whether a word of ASCII bytes holds one below 0x20 (a control character).
bool word_has_control(std::uint64_t word) { return ((word - kOnes * 0x20) & ~word & kHighs) != 0; }

bool is_plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '&'; }

// Tab, line feed and carriage return are text; every other control
// character is dropped.
bool kept_control(unsigned char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Length of the run at `from` that is printable ASCII and holds no '&'.
std::size_t plain_run(const unsigned char* s, std::size_t n, std::size_t from) {
  std::size_t i = from;
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, s + i, 8);
    if ((word & kHighs) != 0 || word_has_byte(word, '&') || word_has_control(word)) break;
    i += 8;
  }
  while (i < n && is_plain(s[i])) ++i;
  return i - from;
}

// Resolves the reference at s[i] == '&'; answers the bytes it took, or 0
// when no reference starts there (the '&' is then text). A numeric reference
// to a character XML forbids is taken and gives nothing.
std::size_t resolve_reference(std::string_view s, std::size_t i, std::string& out) {
  // The longest legal reference is "&#x10FFFF;" plus leading zeros; a short
  // window keeps a stray '&' from scanning the whole text.
  std::size_t semi = s.find(';', i + 1);
  if (semi == std::string_view::npos || semi - i > 32) return 0;
  std::string_view name = s.substr(i + 1, semi - i - 1);
  if (name == "amp") out.push_back('&');
  else if (name == "lt") out.push_back('<');
  else if (name == "gt") out.push_back('>');
  else if (name == "quot") out.push_back('"');
  else if (name == "apos") out.push_back('\'');
  else if (name.size() >= 2 && name[0] == '#') {
    bool hex = name[1] == 'x';
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    char32_t value = 0;
    for (char c : digits) {
      unsigned d;
      if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
      else if (hex && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
      else if (hex && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
      else return 0;
      // Past the last code point the value only needs to stay out of range.
      if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + d;
    }
    if (xml_char_allowed(value)) append_utf8(out, value);
  } else {
    return 0;
  }
  return semi - i + 1;
}

}  // namespace

std::optional<XmlEncoding> xml_encoding_from_label(std::string_view label) {
  std::string lower;
  for (char c : label) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  // Browsers read Latin-1 labels as Windows-1252 because feeds that say
  // Latin-1 usually hold Windows-1252 quotes and dashes; we do the same.
  for (std::string_view l : {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1", "windows-1252", "cp1252",
                             "us-ascii", "ascii", "iso-ir-100", "cp819", "ibm819"})
    if (lower == l) return XmlEncoding::windows_1252;
  for (std::string_view l : {"iso-8859-15", "iso8859-15", "iso_8859-15", "latin9", "latin-9", "l9"})
    if (lower == l) return XmlEncoding::iso_8859_15;
  if (lower == "utf-8" || lower == "utf8") return XmlEncoding::utf8;
  return std::nullopt;
}

bool decode_xml_text(std::string_view raw, XmlEncoding encoding, std::string& out) {
  out.clear();
  const auto* s = reinterpret_cast<const unsigned char*>(raw.data());
  const std::size_t n = raw.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = plain_run(s, n, i);
    out.append(raw.data() + i, run);
    i += run;
    if (i >= n) break;
    if (s[i] == '&') {
      std::size_t taken = resolve_reference(raw, i, out);
      if (taken == 0) {
        out.push_back('&');
        taken = 1;
      }
      i += taken;
    } else if (s[i] < 0x20) {
      if (kept_control(s[i])) out.push_back(static_cast<char>(s[i]));
      ++i;
    } else if (encoding == XmlEncoding::utf8) {
      std::size_t len = base::utf8_sequence_length(s + i, n - i);
      if (len == 0) return false;
      out.append(raw.data() + i, len);
      i += len;
    } else {
      append_utf8(out, single_byte(s[i], encoding));
      ++i;
    }
  }
  return true;
}

void decode_cdata(std::string_view raw, XmlEncoding encoding, std::string& out) {
  out.clear();
  const auto* s = reinterpret_cast<const unsigned char*>(raw.data());
  const std::size_t n = raw.size();
  std::size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      if (s[i] >= 0x20 || kept_control(s[i])) out.push_back(static_cast<char>(s[i]));
      ++i;
    } else if (encoding != XmlEncoding::utf8) {
      append_utf8(out, single_byte(s[i], encoding));
      ++i;
    } else if (std::size_t len = base::utf8_sequence_length(s + i, n - i); len != 0) {
      out.append(raw.data() + i, len);
      i += len;
    } else {
      append_utf8(out, 0xFFFD);
      ++i;
    }
  }
}

}  // namespace zelmo::epg
