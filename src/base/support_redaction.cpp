#include "base/support_redaction.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstring>

#include "base/redaction.hpp"

namespace zelmo::base {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_alnum(char c) { return ascii_letter(c) || (c >= '0' && c <= '9'); }

// `pattern` is lower case and ends in a character that is not a letter, so
// the search can jump between occurrences of that character (memchr) and
// compare backwards from there: the passes run over whole player logs.
std::size_t find_ignoring_case(std::string_view line, std::string_view pattern, std::size_t from) {
  const std::size_t n = pattern.size();
  if (n == 0 || line.size() < n) return std::string_view::npos;
  const char last = pattern.back();
  for (std::size_t i = from + n - 1; i < line.size();) {
    const void* hit = std::memchr(line.data() + i, last, line.size() - i);
    if (!hit) return std::string_view::npos;
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(hit) - line.data());
    const std::size_t start = end + 1 - n;
    std::size_t k = 0;
    while (k + 1 < n && lower(line[start + k]) == pattern[k]) ++k;
    if (k + 1 == n) return start;
    i = end + 1;
  }
  return std::string_view::npos;
}

std::size_t value_end(std::string_view line, std::size_t start, std::string_view stops) {
  std::size_t end = line.find_first_of(stops, start);
  return end == std::string_view::npos ? line.size() : end;
}

// Masks [start, end) when not empty; answers where the search goes on.
std::size_t mask(std::string& line, std::size_t start, std::size_t end) {
  if (end == start) return start + 1;
  line.replace(start, end - start, kRedacted);
  return start + kRedacted.size();
}

constexpr std::string_view kValueStops{"\r \"&')>,\\|", 10};
constexpr std::string_view kAddressStops{"\r \"#&')>,/?\\|", 13};
constexpr std::string_view kNameStops{"\t\r \"')>,/;\\]|", 13};

void key_value_pass(std::string& line) {
  static constexpr std::array<std::string_view, 9> kKeys = {"password=", "username=", "api_key=", "apikey=", "token=",
                                                            "auth=",     "pass=",     "pwd=",     "user="};
  for (std::string_view key : kKeys) {
    std::size_t from = 0;
    while ((from = find_ignoring_case(line, key, from)) != std::string_view::npos) {
      std::size_t start = from + key.size();
      from = mask(line, start, value_end(line, start, kValueStops));
    }
  }
}

void address_pass(std::string& line) {
  std::size_t from = 0;
  while ((from = line.find("://", from)) != std::string::npos) {
    std::size_t start = from + 3;
    std::size_t at = line.find('@', start);
    if (at == std::string::npos || line.find_first_of(kAddressStops, start) < at) {
      from = start;
      continue;
    }
    if (at > start) line.replace(start, at - start, kRedacted);
    from = at > start ? start + kRedacted.size() : start;
  }
}

void windows_profile_pass(std::string& line) {
  static constexpr std::array<std::string_view, 3> kPatterns = {":\\users\\", ":/users/", ":\\\\users\\\\"};
  for (std::string_view pattern : kPatterns) {
    std::size_t from = 0;
    while ((from = find_ignoring_case(line, pattern, from)) != std::string_view::npos) {
      std::size_t p = from;
      bool counts = p >= 1 && ascii_letter(line[p - 1]) && (p == 1 || !ascii_alnum(line[p - 2]));
      if (!counts) {
        from = p + 1;
        continue;
      }
      std::size_t start = p + pattern.size();
      from = mask(line, start, value_end(line, start, kNameStops));
    }
  }
}

// Whether the character that ends right before `at` is a letter or digit of
// any script (undecodable bytes count as neither).
bool word_character_before(std::string_view line, std::size_t at) {
  std::int32_t i = static_cast<std::int32_t>(at);
  UChar32 c;
  U8_PREV(reinterpret_cast<const std::uint8_t*>(line.data()), 0, i, c);
  return c >= 0 && u_isalnum(c);
}

void home_folder_pass(std::string& line) {
  static constexpr std::array<std::string_view, 2> kPatterns = {"/users/", "/home/"};
  for (std::string_view pattern : kPatterns) {
    std::size_t from = 0;
    while ((from = find_ignoring_case(line, pattern, from)) != std::string_view::npos) {
      bool counts = from == 0 || (line[from - 1] != '-' && line[from - 1] != '.' && !word_character_before(line, from));
      std::size_t start = from + pattern.size();
      if (!counts) {
        from = start;
        continue;
      }
      from = mask(line, start, value_end(line, start, kNameStops));
    }
  }
}

// "Authorization:" keeps its name and loses everything after it; a bearer
// token elsewhere (a header echoed by a tool, a JSON field) loses the token.
void http_credentials_pass(std::string& line) {
  constexpr std::string_view kHeader = "authorization:";
  std::size_t from = 0;
  while ((from = find_ignoring_case(line, kHeader, from)) != std::string_view::npos) {
    std::size_t start = from + kHeader.size();
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    std::size_t end = credential_header_end(line, start, value_end(line, start, "\r\"'"));
    if (line.compare(start, end - start, kRedacted) == 0) {
      from = end;
      continue;
    }
    from = mask(line, start, end);
  }
  constexpr std::string_view kBearer = "bearer ";
  from = 0;
  while ((from = find_ignoring_case(line, kBearer, from)) != std::string_view::npos) {
    if (from > 0 && ascii_alnum(line[from - 1])) {
      from += kBearer.size();
      continue;
    }
    std::size_t start = from + kBearer.size();
    from = mask(line, start, value_end(line, start, "\t\r \"',;)>\\|"));
  }
}

}  // namespace

std::string redact_sensitive_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  std::string line;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    line.assign(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    key_value_pass(line);
    address_pass(line);
    windows_profile_pass(line);
    home_folder_pass(line);
    http_credentials_pass(line);
    out += redact_secrets(line);
    out += '\n';
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::string redact_sensitive_value(std::string_view text) {
  std::string out = redact_sensitive_text(text);
  // Trailing white space, Unicode's included (U+0085, U+00A0, U+2000.. ).
  while (!out.empty()) {
    std::int32_t i = static_cast<std::int32_t>(out.size());
    UChar32 c;
    U8_PREV(reinterpret_cast<const std::uint8_t*>(out.data()), 0, i, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    out.resize(static_cast<std::size_t>(i));
  }
  return out;
}

}  // namespace zelmo::base
