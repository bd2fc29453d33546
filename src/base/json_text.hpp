#pragma once
// A forward reader over JSON text for the calls too large to turn into a
// document first (a guide's replace is a hundred megabytes). It accepts only
// what nlohmann's parser accepts: strict numbers, well-formed UTF-8, paired
// surrogates. Callers treat every refusal as "let the document parser
// decide", which words the error as the interface expects.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelmo::base::json_text {

using Json = nlohmann::json;

// Deeper nesting than this is left to the document parser.
inline constexpr int kMaxDepth = 256;

class Cursor {
 public:
  explicit Cursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool at_end() const { return p_ == end_; }
  // The next character, or '\0' at the end.
  char peek() const { return p_ == end_ ? '\0' : *p_; }
  bool take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  const char* position() const { return p_; }

  // A string value at its opening quote, unescaped into `out` (appended).
  bool string(std::string& out) { return read_string(&out); }
  // One of true, false, null.
  bool literal(std::string_view word);
  // A number read as nlohmann reads it: an unsigned integer when it fits, a
  // signed one when negative and it fits, otherwise a double.
  bool number(Json& out);
  // Steps over one value of any kind, checking it like the parser would.
  bool skip_value(int depth = 0);

 private:
  bool read_string(std::string* out);
  bool code_unit(unsigned& unit);
  bool escape(std::string* out);
  bool utf8_sequence();
  bool number_span(const char*& start, bool& integral);

  const char* p_;
  const char* end_;
};

// Reads the object at `in` member by member: `member(key)` is called with
// the cursor at the member's value and must read it, or answer false to give
// up. The key's buffer is reused from member to member.
template <class Member>
bool read_object(Cursor& in, Member&& member) {
  if (!in.take('{')) return false;
  in.skip_space();
  if (in.take('}')) return true;
  std::string key;
  for (;;) {
    key.clear();
    if (!in.string(key)) return false;
    in.skip_space();
    if (!in.take(':')) return false;
    in.skip_space();
    if (!member(key)) return false;
    in.skip_space();
    if (in.take(',')) {
      in.skip_space();
      continue;
    }
    return in.take('}');
  }
}

// Reads the array at `in` element by element: `element()` is called with the
// cursor at each element and must read it, or answer false to give up.
template <class Element>
bool read_array(Cursor& in, Element&& element) {
  if (!in.take('[')) return false;
  in.skip_space();
  if (in.take(']')) return true;
  for (;;) {
    if (!element()) return false;
    in.skip_space();
    if (in.take(',')) {
      in.skip_space();
      continue;
    }
    return in.take(']');
  }
}

}  // namespace zelmo::base::json_text
