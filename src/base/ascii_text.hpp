#pragma once
// Letter case of ASCII text, the same in every locale: the window's toolkit
// sets the user's, where `tolower` may map 'I' to a letter of its own.
// For protocol words (playlist directives, attribute keys, provider states).

#include <string>
#include <string_view>

namespace zelmo::base {

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The blanks of the "C" locale: space, tab, line feed, vertical tab, form
// feed and carriage return.
inline bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// `text` without the blanks of `ascii_space` around it: the one rule for
// trimming what a user typed into an address field.
inline std::string_view trim_ascii_space(std::string_view text) {
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

inline bool ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

inline bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  return true;
}

inline bool equals_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && starts_with_nocase(a, b);
}

// Only the ASCII digits of `text` (ffmpeg's and yt-dlp's sizes and times;
// any other digit script is dropped).
inline std::string keep_ascii_digits(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

}  // namespace zelmo::base
