/*
 * Parses an absolute URL with libcurl's URL parser and reads its parts back in the form origins
 * are compared in. One parser handle carries the work: the text is set on it, the host is folded
 * in place, and the parts are then read from the same handle. Parser failures come back as error
 * text.
 */
#include "platform/absolute_url.hpp"

#include <curl/curl.h>

#include <memory>

#include "base/ascii_text.hpp"

namespace zelmo::platform {

namespace {

struct UrlHandle {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlText {
  void operator()(char* text) const { curl_free(text); }
};

// One part of the parsed URL; empty when the URL has none.
std::string part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* raw = nullptr;
  // A part that is absent and one that cannot be read both give empty text.
  if (curl_url_get(url, which, &raw, flags) != CURLUE_OK || !raw) return {};
  std::unique_ptr<char, CurlText> text(raw);
  return text.get();
}

std::string invalid(CURLUcode code) { return std::string("Invalid URL: ") + curl_url_strerror(code); }

}  // namespace

std::expected<AbsoluteUrl, std::string> parse_absolute_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlHandle> url(curl_url());
  if (!url) return std::unexpected(invalid(CURLUE_OUT_OF_MEMORY));
  // The parser needs a terminated string, which a `string_view` does not promise.
  const std::string copy(text);
  // The flag lets through schemes this libcurl cannot transfer.
  if (CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME);
      code != CURLUE_OK)
    return std::unexpected(invalid(code));
  // libcurl keeps the host's letters as written; origins compare it folded.
  if (std::string host = part(url.get(), CURLUPART_HOST); !host.empty()) {
    // Written back before any part is read, so `href` and `origin` both carry the folded host.
    if (CURLUcode code = curl_url_set(url.get(), CURLUPART_HOST, base::ascii_lower(host).c_str(), 0); code != CURLUE_OK)
      return std::unexpected(invalid(code));
  }
  AbsoluteUrl parsed;
  parsed.scheme = part(url.get(), CURLUPART_SCHEME);
  parsed.href = part(url.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  parsed.host = part(url.get(), CURLUPART_HOST);
  parsed.path = part(url.get(), CURLUPART_PATH);
  parsed.query = part(url.get(), CURLUPART_QUERY);
  parsed.origin = parsed.scheme + "://" + parsed.host;
  if (std::string port = part(url.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT); !port.empty())
    parsed.origin += ":" + port;
  return parsed;
}

// The comparison is exact, so an `origin` with capitals or a default port matches nothing.
bool has_origin(std::string_view url, std::string_view origin) {
  auto parsed = parse_absolute_url(url);
  return parsed && parsed->origin == origin;
}

}  // namespace zelmo::platform
