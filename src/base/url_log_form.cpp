#include "base/url_log_form.hpp"

#include <array>

#include "base/ascii_text.hpp"
#include "base/redaction.hpp"

namespace zelmo::base {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

bool is_plain_segment(std::string_view segment) {
  if (segment.empty() || segment.size() > 48) return false;
  for (char c : segment)
    if (!ascii_alnum(c) && c != '-' && c != '.' && c != '_') return false;
  return true;
}

// Where a URL inside free text ends: at a blank, a control character, or a
// character that quotes or brackets it in a tool's line.
bool ends_url_in_text(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

// The schemes whose links media tools print.
constexpr std::array<std::string_view, 5> kStreamSchemes = {"https://", "http://", "rtmps://", "rtmp://", "rtsp://"};

// The length of the stream scheme (with "://") that starts at `at`, or 0.
std::size_t stream_scheme_at(std::string_view text, std::size_t at) {
  for (auto scheme : kStreamSchemes)
    if (starts_with_nocase(text.substr(at), scheme)) return scheme.size();
  return 0;
}

}  // namespace

std::string url_log_form(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const std::size_t marker = url.find("://");
  if (marker == std::string_view::npos) return std::string(url);
  const std::string_view scheme = url.substr(0, marker);
  const std::string_view rest = url.substr(marker + 3);
  const std::size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  const std::size_t at = authority.rfind('@');
  const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);

  if (!equals_nocase(scheme, "http") && !equals_nocase(scheme, "https")) {
    std::string out(url.substr(0, marker + 3));
    out.append(host);
    if (slash != std::string_view::npos) out.append(rest.substr(slash));
    return out;
  }

  std::string out(scheme);
  out.append("://");
  if (host.empty()) {
    out.append(kEllipsis);
    return out;
  }
  out.append(host).append("/").append(kEllipsis);
  const std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  const std::string_view last = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  if (is_plain_segment(last)) out.append("/").append(last);
  return out;
}

std::string redact_urls_in_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t scheme = stream_scheme_at(text, at);
    if (scheme == 0) {
      ++at;
      continue;
    }
    // The user information may hold quotes and brackets (RFC 3986 allows
    // them there): the link reaches at least to the last "@" before the
    // path, and from there to the first character that ends it in text.
    std::size_t end = at + scheme;
    std::size_t authority_end = end;
    while (authority_end < text.size() && text[authority_end] != '/' && text[authority_end] != '?' &&
           text[authority_end] != '#' && static_cast<unsigned char>(text[authority_end]) > 0x20)
      ++authority_end;
    const std::size_t last_at = text.substr(end, authority_end - end).rfind('@');
    if (last_at != std::string_view::npos) end += last_at + 1;
    while (end < text.size() && !ends_url_in_text(text[end])) ++end;
    out.append(text.substr(copied, at - copied));
    out.append(url_log_form(text.substr(at, end - at)));
    copied = at = end;
  }
  out.append(text.substr(copied));
  return redact_secrets(out);
}

}  // namespace zelmo::base
