#pragma once
// An absolute URL as libcurl's URL parser reads it, in the normal form that
// origins are compared in: scheme and host in lower case, a port that is the
// scheme's default dropped. Any scheme parses; what a caller accepts is its
// own rule.

#include <expected>
#include <string>
#include <string_view>

namespace zelmo::platform {

struct AbsoluteUrl {
  std::string scheme;  // "http"
  std::string href;    // the whole URL in normal form
  std::string origin;  // scheme "://" host [":" port]; no user info, path or query
  std::string host;    // lower case; empty when the URL has none
  std::string path;    // "/" and on, dot segments resolved, percent escapes kept
  std::string query;   // after "?", as written; empty when none
};

// Fails with "Invalid URL: " and the parser's reason (a text without a
// scheme, a bad host, spaces in the path, ...).
std::expected<AbsoluteUrl, std::string> parse_absolute_url(std::string_view text);

// Whether `url` parses and has the origin `origin` (in normal form).
bool has_origin(std::string_view url, std::string_view origin);

}  // namespace zelmo::platform
