/*
 * Turns a phone's raw text into values: a message into JSON under a depth bound, and a request
 * target into one query parameter. Both give nullopt when there is nothing to return, and neither
 * keeps state.
 */
#include "remote/phone_messages.hpp"

#include "base/json_limits.hpp"

namespace zelmo::remote {

namespace {

using Json = nlohmann::json;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass, so decoded text is not decoded again: "%252B" gives "%2B". A "%" without two hex
  // digits after it stays as it is, as in "%4" or "%zz".
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
               hex_digit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::optional<Json> parse_phone_message(std::string_view text, std::size_t max_depth) {
  // The WebSocket already bounds a message's size.
  auto value = base::parse_json(text, {.max_bytes = text.size(), .max_depth = max_depth});
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::optional<std::string> query_parameter(std::string_view target, std::string_view name) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    auto eq = pair.find('=');
    // Splitting comes before decoding, so an escaped separator stays in the value: "token=a%26b"
    // gives "a&b". A name without "=" gives an empty string, which differs from nullopt for an
    // absent name.
    if (!pair.empty() && percent_decode(pair.substr(0, eq)) == name) {
      // A repeated name: the first one counts.
      return percent_decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

}  // namespace zelmo::remote
