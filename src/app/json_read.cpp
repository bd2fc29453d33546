/*
 * Turns the text of a call's arguments into a JSON document and words the errors for values of the
 * wrong kind. parse_arguments first runs FastArguments over the text; when that gives up, its
 * half-built document is dropped and nlohmann's SAX parser starts again from the first byte,
 * feeding ArgumentsSax. Both builders must therefore give the same document for whatever the fast
 * one accepts, repeated keys included: the first value stays under the key, a later one goes under
 * the key with kDuplicateKeyMark in front. A change to one builder needs the same change in the
 * other.
 */
#include "app/json_read.hpp"

#include <charconv>

namespace zelmo::app {
namespace json_read {

// Scalars are shown with their value, containers only by kind: 5 gives "integer `5`", 5.0 gives
// "floating point `5.0`". A string goes through dump(), which adds the quotes and escapes.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "byte array";
  }
}

// A found 5 with the expectation "a string" reads "invalid type: integer `5`, expected a string".
std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const Json& found, std::string_view expected) {
  return "invalid value: " + describe(found) + ", expected " + std::string(expected);
}

}  // namespace json_read

namespace {

// Builds the document like nlohmann's own DOM parser, except that a key that
// repeats inside one object is stored under a marked name.
class ArgumentsSax : public nlohmann::json_sax<Json> {
 public:
  // Keeps a reference, so `root` must outlive the handler.
  explicit ArgumentsSax(Json& root) : root_(root) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  // JSON text has no binary values; the SAX interface demands the method all the same.
  bool binary(binary_t& v) override { return put(Json::binary(std::move(v))); }

  bool start_object(std::size_t) override {
    stack_.push_back(place(Json::object()));
    return true;
  }
  // Only remembers the name; the member is created when its value reaches place(). By then the
  // members before it are stored, so contains() sees each earlier key of this object.
  bool key(string_t& key) override {
    Json& object = *stack_.back();
    if (object.contains(key)) {
      std::string marked(json_read::kDuplicateKeyMark);
      marked += key;
      // A third occurrence keeps the mark; one is enough to refuse the record.
      pending_key_ = std::move(marked);
    } else {
      pending_key_ = std::move(key);
    }
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    stack_.push_back(place(Json::array()));
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  // The message is kept for parse_arguments; returning false ends the parse.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = ex.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  bool put(Json&& value) {
    place(std::move(value));
    return true;
  }
  // Stores a finished scalar or a fresh, empty container where the document stands now, and
  // returns its address so that start_object and start_array can push it.
  Json* place(Json&& value) {
    // Nothing is open, so this is the top-level value.
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // A third occurrence uses the same marked name as the second and overwrites it:
    // {"a":1,"a":2,"a":3} keeps 1 under "a" and 3 under the marked key.
    Json& slot = parent[pending_key_];
    slot = std::move(value);
    return &slot;
  }

  Json& root_;
  // The open containers, innermost last. The pointers stay valid because only the innermost one
  // grows: an array can reallocate its elements only after the containers inside it were closed
  // and popped.
  std::vector<Json*> stack_;
  std::string pending_key_;
  std::string error_;
};

// Builds the same document as ArgumentsSax straight from the text, without
// nlohmann's lexer (which copies every character it reads into a buffer kept
// for error messages): a sync hands over calls of a hundred megabytes. It
// accepts only what nlohmann accepts; anything it is not sure of (an error, a
// byte-order mark, a number out of range, very deep nesting) makes it give up
// so that the SAX parser decides, with its own wording of the error.
class FastArguments {
 public:
  // Keeps pointers into the text, which must stay alive during the parse.
  explicit FastArguments(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // True only when one value and the space around it use up the whole text. After false, `root`
  // may be partly filled and must be thrown away.
  bool parse(Json& root) {
    skip_space();
    if (!value(root, 0)) return false;
    skip_space();
    return p_ == end_;
  }

 private:
  // value, object and array call each other, so nesting costs call stack. 256 containers inside
  // one another are read here; the 257th hands over to the SAX pass, which tracks open containers
  // in a vector.
  static constexpr int kMaxDepth = 256;

  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool value(Json& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': {
        ++p_;
        std::string text;
        if (!string(text)) return false;
        out = Json(std::move(text));
        return true;
      }
      case 't': return literal("true", Json(true), out);
      case 'f': return literal("false", Json(false), out);
      case 'n': return literal("null", Json(nullptr), out);
      default: return number(out);
    }
  }

  // The length is compared first, so the view never reaches past the end. What follows the word is
  // left to the caller: in "truex" the x is no comma, bracket or end, and the parse gives up.
  bool literal(std::string_view word, Json&& made, Json& out) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    out = std::move(made);
    return true;
  }

  bool object(Json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;
    out = Json::object();
    // Taken after the assignment, since get_ref throws unless `out` already holds an object.
    auto& members = out.get_ref<Json::object_t&>();
    skip_space();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    std::string key;
    for (;;) {
      if (p_ == end_ || *p_ != '"') return false;
      ++p_;
      key.clear();
      if (!string(key)) return false;
      skip_space();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skip_space();
      // One lookup both finds a repeat and makes the slot. The key is copied rather than moved
      // because the marked name below still needs it.
      auto [slot, fresh] = members.try_emplace(key);
      if (fresh) {
        if (!value(slot->second, depth)) return false;
      } else {
        std::string marked(json_read::kDuplicateKeyMark);
        marked += key;
        if (!value(members[marked], depth)) return false;
      }
      skip_space();
      if (p_ == end_) return false;
      if (*p_ == ',') {
        // The loop then insists on a quote, so the trailing comma in {"a":1,} makes the parse give
        // up.
        ++p_;
        skip_space();
        continue;
      }
      if (*p_ != '}') return false;
      ++p_;
      return true;
    }
  }

  bool array(Json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;
    out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    skip_space();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      // The element is added as null and built in place, which avoids moving large subtrees. The
      // recursion touches only this element, so the reference holds. After a trailing comma,
      // value() meets the bracket and fails in number().
      elements.emplace_back();
      if (!value(elements.back(), depth)) return false;
      skip_space();
      if (p_ == end_) return false;
      if (*p_ == ',') {
        ++p_;
        skip_space();
        continue;
      }
      if (*p_ != ']') return false;
      ++p_;
      return true;
    }
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits after "\u".
  bool code_unit(unsigned& unit) {
    // Compares the bytes left, as p_ + 4 could point past the text.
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

  // Expects a code point of at most 0x10FFFF that is no surrogate; string() sees to both. Example:
  // 0xE9 becomes C3 A9, from 0xC0 | 3 and 0x80 | 0x29.
  static void append_utf8(std::string& out, unsigned cp) {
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

  // One well-formed UTF-8 sequence of two to four bytes at p_ (RFC 3629).
  bool utf8_sequence() {
    // The caller has checked that one byte is there; further bytes are read only after `left` is
    // compared. C0 and C1 match no range, as they could only start overlong forms of ASCII.
    auto byte = [this](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
    auto in = [](unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; };
    std::ptrdiff_t left = end_ - p_;
    unsigned char lead = byte(0);
    if (in(lead, 0xC2, 0xDF)) {
      if (left < 2 || !in(byte(1), 0x80, 0xBF)) return false;
      p_ += 2;
      return true;
    }
    if (in(lead, 0xE0, 0xEF)) {
      if (left < 3) return false;
      // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
      // encode a surrogate.
      unsigned char lo = lead == 0xE0 ? 0xA0 : 0x80;
      unsigned char hi = lead == 0xED ? 0x9F : 0xBF;
      if (!in(byte(1), lo, hi) || !in(byte(2), 0x80, 0xBF)) return false;
      p_ += 3;
      return true;
    }
    if (in(lead, 0xF0, 0xF4)) {
      if (left < 4) return false;
      // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
      // U+10FFFF.
      unsigned char lo = lead == 0xF0 ? 0x90 : 0x80;
      unsigned char hi = lead == 0xF4 ? 0x8F : 0xBF;
      if (!in(byte(1), lo, hi) || !in(byte(2), 0x80, 0xBF) || !in(byte(3), 0x80, 0xBF)) return false;
      p_ += 4;
      return true;
    }
    return false;
  }

  // The rest of a string whose opening quote was read.
  bool string(std::string& out) {
    for (;;) {
      // Bytes that need no decoding are appended as one run up to the next quote, backslash or
      // control character, not one at a time.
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
      out.append(run, static_cast<std::size_t>(p_ - run));
      if (p_ == end_) return false;
      char c = *p_++;
      if (c == '"') return true;
      // Also catches a raw control character, which ended the run above but may not stand in a
      // JSON string.
      if (c != '\\' || p_ == end_) return false;
      switch (*p_++) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned unit = 0;
          if (!code_unit(unit)) return false;
          // A low surrogate may only follow a high one, which the next branch reads together with
          // it.
          if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!code_unit(low) || low < 0xDC00 || low > 0xDFFF) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, unit);
          break;
        }
        default: return false;
      }
    }
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)? read as nlohmann does:
  // an unsigned integer when it fits, a signed one when negative and it
  // fits, otherwise a double.
  bool number(Json& out) {
    const char* start = p_;
    bool negative = false;
    if (p_ != end_ && *p_ == '-') {
      negative = true;
      ++p_;
    }
    auto digit = [this] { return p_ != end_ && *p_ >= '0' && *p_ <= '9'; };
    if (!digit()) return false;
    // A leading zero stands alone: in "01" the number ends after the 0 and the caller stumbles
    // over the 1.
    if (*p_ == '0') {
      ++p_;
    } else {
      while (digit()) ++p_;
    }
    // The spelling decides, not the value: 1.0 and 1e2 become doubles.
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
      integral = false;
      ++p_;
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
    const char* digits = start + (negative ? 1 : 0);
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
        // 18446744073709551615 still fits; one more is out of range and falls through to the
        // double below.
        auto [ptr, ec] = std::from_chars(digits, p_, n);
        if (ec == std::errc() && ptr == p_) {
          out = Json(n);
          return true;
        }
      }
    }
    // Correctly rounded like strtod, but independent of the locale.
    double d = 0;
    auto [ptr, ec] = std::from_chars(start, p_, d);
    // A number too large for a double, such as 1e999, is left to the SAX pass and its error.
    if (ec != std::errc() || ptr != p_) return false;
    out = Json(d);
    return true;
  }

  const char* p_;
  const char* end_;
};

}  // namespace

std::expected<Json, std::string> parse_arguments(std::string_view text) {
  {
    // The inner scope frees a half-built document before the second pass builds its own.
    Json fast;
    if (FastArguments(text).parse(fast)) return fast;
  }
  Json root;
  ArgumentsSax sax(root);
  if (!Json::sax_parse(text.begin(), text.end(), &sax)) {
    auto message = sax.error();
    if (message.empty()) message = "invalid JSON";
    return std::unexpected(message);
  }
  return root;
}

}  // namespace zelmo::app
