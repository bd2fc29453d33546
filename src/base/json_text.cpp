/*
 * Reads JSON text in place by moving one pointer forward. Strings go through read_string, which
 * hands escapes and multi-byte sequences to helpers; numbers are delimited by number_span and then
 * converted. skip_value combines these with read_object and read_array, which call back into it
 * for nested values. A refusal may leave the cursor partway and the output partly filled, so a
 * caller has to give up there.
 */
#include "base/json_text.hpp"

#include <charconv>

#include "base/utf8.hpp"

namespace zelmo::base::json_text {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects a code point up to 0x10FFFF that is not a surrogate, which escape ensures. For example,
// 0xE9 becomes C3 A9 and 0x1F600 becomes F0 9F 98 80.
void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool Cursor::literal(std::string_view word) {
  // The length is compared first, as the view would otherwise reach past the end. What follows the
  // word is not checked: "trueish" leaves the cursor before "ish".
  if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
  p_ += word.size();
  return true;
}

// Four hex digits after "\u".
bool Cursor::code_unit(unsigned& unit) {
  if (end_ - p_ < 4) return false;
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = hex_digit(p_[i]);
    if (digit < 0) return false;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  p_ += 4;
  return true;
}

// One well-formed UTF-8 sequence of two to four bytes at p_.
bool Cursor::utf8_sequence() {
  const std::size_t n =
      utf8_sequence_length(reinterpret_cast<const unsigned char*>(p_), static_cast<std::size_t>(end_ - p_));
  if (n < 2) return false;
  p_ += n;
  return true;
}

// The escape after a backslash; written to `out` unless it is null.
bool Cursor::escape(std::string* out) {
  if (p_ == end_) return false;
  char decoded = 0;
  switch (*p_++) {
    case '"': decoded = '"'; break;
    case '\\': decoded = '\\'; break;
    case '/': decoded = '/'; break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    case 'u': {
      unsigned unit = 0;
      if (!code_unit(unit)) return false;
      // A low surrogate cannot come first, and a high one needs an escaped low one right after it.
      if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        unsigned low = 0;
        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
        p_ += 2;
        if (!code_unit(low) || low < 0xDC00 || low > 0xDFFF) return false;
        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      }
      if (out) append_utf8(*out, unit);
      return true;
    }
    default: return false;
  }
  if (out) *out += decoded;
  return true;
}

// Plain stretches are appended in one piece, with decoded escapes between them. A null `out` keeps
// the checks and stores nothing.
bool Cursor::read_string(std::string* out) {
  if (!take('"')) return false;
  for (;;) {
    const char* run = p_;
    while (p_ != end_) {
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c < 0x80) {
        ++p_;
      } else if (!utf8_sequence()) {
        return false;
      }
    }
    if (out) out->append(run, static_cast<std::size_t>(p_ - run));
    if (p_ == end_) return false;
    char c = *p_++;
    if (c == '"') return true;
    // A raw control character also ends the run and is refused here, being neither quote nor
    // backslash.
    if (c != '\\' || !escape(out)) return false;
  }
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool Cursor::number_span(const char*& start, bool& integral) {
  start = p_;
  take('-');
  auto digit = [this] { return p_ != end_ && *p_ >= '0' && *p_ <= '9'; };
  if (!digit()) return false;
  // A leading zero ends the integer part, so "012" yields 0 and leaves the cursor at the 1.
  if (*p_ == '0') {
    ++p_;
  } else {
    while (digit()) ++p_;
  }
  integral = true;
  if (take('.')) {
    integral = false;
    if (!digit()) return false;
    while (digit()) ++p_;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    integral = false;
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (!digit()) return false;
    while (digit()) ++p_;
  }
  return true;
}

bool Cursor::number(Json& out) {
  const char* start = nullptr;
  bool integral = true;
  if (!number_span(start, integral)) return false;
  const bool negative = *start == '-';
  // An integer that overflows 64 bits falls through to the double below, as 18446744073709551616
  // does.
  if (integral) {
    if (negative) {
      std::int64_t n = 0;
      auto [ptr, ec] = std::from_chars(start, p_, n);
      if (ec == std::errc() && ptr == p_) {
        out = Json(n);
        return true;
      }
    } else {
      std::uint64_t n = 0;
      auto [ptr, ec] = std::from_chars(start, p_, n);
      if (ec == std::errc() && ptr == p_) {
        out = Json(n);
        return true;
      }
    }
  }
  // Correctly rounded like strtod, but independent of the locale.
  double d = 0;
  auto [ptr, ec] = std::from_chars(start, p_, d);
  // A value outside double's range, such as 1e999, is refused although its spelling is valid.
  if (ec != std::errc() || ptr != p_) return false;
  out = Json(d);
  return true;
}

// The cursor must already be at the value, since leading space is not skipped. From depth 0, 256
// nested containers pass and the next is refused, which bounds the recursion.
bool Cursor::skip_value(int depth) {
  switch (peek()) {
    case '"': return read_string(nullptr);
    case 't': return literal("true");
    case 'f': return literal("false");
    case 'n': return literal("null");
    case '{':
      if (depth >= kMaxDepth) return false;
      return read_object(*this, [&](const std::string&) { return skip_value(depth + 1); });
    case '[':
      if (depth >= kMaxDepth) return false;
      return read_array(*this, [&] { return skip_value(depth + 1); });
    default: {
      // Converting the number, not just delimiting it, refuses 1e999 here too. The end of the text
      // also lands here and fails for want of a digit.
      Json ignored;
      return number(ignored);
    }
  }
}

}  // namespace zelmo::base::json_text
