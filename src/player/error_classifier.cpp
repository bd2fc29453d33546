/*
 * Turns a player's error output into short messages for the user. classify_mpv_error() looks for
 * an HTTP status in a log line, while classify_end_file_error() matches words in the error given
 * with an end reason. Both compare in lower case and answer nothing when the input reports no
 * error they know.
 */
#include "player/error_classifier.hpp"

#include <charconv>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/ascii_text.hpp"
#include "base/url_log_form.hpp"

namespace zelmo::player {

namespace {

icu::UnicodeString lowered(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))).toLower();
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::optional<unsigned> status_word(std::string word) {
  auto strip = [&](char c) {
    while (!word.empty() && word.front() == c) word.erase(word.begin());
    while (!word.empty() && word.back() == c) word.pop_back();
  };
  strip(':');
  strip(',');
  std::string_view digits = word;
  // from_chars accepts no plus sign, so one is taken off by hand.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // Sixteen bits: a number above 65535 is out of range and gives no status.
  std::uint16_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string error_report_excerpt(std::string_view line) {
  // Redacted before the cut, so that a URL reaching past the limit is still whole when it is
  // looked for.
  std::string excerpt = base::redact_urls_in_text(base::trim_ascii_space(line));
  if (excerpt.size() > 160) excerpt.resize(160);
  return excerpt;
}

std::optional<std::string> classify_mpv_error(std::string_view line) {
  icu::UnicodeString text = lowered(line);
  int32_t at = text.indexOf(icu::UnicodeString("http error"));
  if (at < 0) return std::nullopt;
  icu::UnicodeString rest = text.tempSubString(at + 10);
  std::optional<unsigned> code;
  // Goes word by word to the first number from 400 to 599: "HTTP error 302 then 503" gives 503,
  // and in "http error: 404" the lone colon is passed over.
  for (int32_t i = 0; i < rest.length() && !code;) {
    while (i < rest.length() && u_isUWhiteSpace(rest.char32At(i))) i = rest.moveIndex32(i, 1);
    int32_t start = i;
    while (i < rest.length() && !u_isUWhiteSpace(rest.char32At(i))) i = rest.moveIndex32(i, 1);
    // Only trailing white space was left, so there is no further word.
    if (i == start) break;
    auto value = status_word(utf8(rest.tempSubString(start, i - start)));
    if (value && *value >= 400 && *value <= 599) code = value;
  }
  if (!code) return std::nullopt;
  switch (*code) {
    case 401: return "Access Denied (401): Authentication required";
    case 403: return "Access Denied (403): Stream blocked by server";
    case 404: return "Stream Not Found (404)";
    default: return "HTTP Error (" + std::to_string(*code) + "): Unable to load stream";
  }
}

std::optional<std::string> classify_end_file_error(std::string_view reason, std::string_view error) {
  if (reason != "error") return std::nullopt;
  std::string text = utf8(lowered(error));
  auto has = [&](std::string_view word) { return text.find(word) != std::string::npos; };
  // The order decides when several words match: "401 forbidden" is answered as 403.
  if (has("403") || has("forbidden")) return "Access Denied (403): Stream blocked by server";
  if (has("401") || has("unauthorized")) return "Access Denied (401): Authentication required";
  if (has("404")) return "Stream Not Found (404)";
  if (has("demuxer") || has("unsupported")) return "Stream Unavailable: Server returned invalid content";
  // Shows the text as it came, not the lowered copy used for matching.
  if (!error.empty()) return "Stream Error: " + std::string(error);
  return "Stream Error: Unknown playback error";
}

}  // namespace zelmo::player
