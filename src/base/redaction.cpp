#include "base/redaction.hpp"

#include <array>

#include "base/ascii_text.hpp"

namespace zelmo::base {

namespace {

bool is_scheme_char(char c) { return ascii_alnum(c) || c == '+' || c == '-' || c == '.'; }

// Letters of a key name: "api_key", "x-api-key", "user.password".
bool is_key_char(char c) { return ascii_alnum(c) || c == '_' || c == '-' || c == '.'; }

// Where a URL's authority (and a path segment) ends.
bool ends_authority(char c) {
  return c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' || ascii_space(c);
}

bool ends_value(char c) {
  return c == '&' || c == '#' || c == '"' || c == '\'' || c == ',' || c == ';' || c == '<' || c == '>' ||
         ascii_space(c);
}

// Asked for every '=' and ':' of a line: no folded copy of the name is made.
bool ends_with_nocase(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() && equals_nocase(name.substr(name.size() - ending.size()), ending);
}

// Names whose value is a credential: the Xtream and portal query keys
// (username, password, mac), tokens and API keys, also as the end of a longer
// name (access_token, apiKey, socks5ProxyPassword).
bool is_credential_name(std::string_view name) {
  // key, sig and signature: the signed-link and API-key forms of CDNs;
  // cookie(s): ffmpeg's and yt-dlp's options that carry a whole cookie.
  // pw: the password field of a media server's login body ("Pw").
  static constexpr std::array<std::string_view, 11> kWhole = {"user", "pass",      "pwd",    "pw",     "auth", "mac",
                                                              "key",  "signature", "cookie", "cookies", "sig"};
  static constexpr std::array<std::string_view, 8> kEndings = {"username", "password", "passwd",  "token",
                                                               "secret",   "apikey",   "api_key", "api-key"};
  for (auto whole : kWhole)
    if (equals_nocase(name, whole)) return true;
  for (auto ending : kEndings)
    if (ends_with_nocase(name, ending)) return true;
  return false;
}

std::string redact_user_info(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t marker = text.find("://", pos);
    if (marker == std::string_view::npos) break;
    std::size_t start = marker;
    while (start > pos && is_scheme_char(text[start - 1])) --start;
    std::size_t authority = marker + 3;
    std::size_t end = authority;
    while (end < text.size() && !ends_authority(text[end])) ++end;
    std::size_t at = text.substr(authority, end - authority).rfind('@');
    out.append(text.substr(pos, authority - pos));
    if (start < marker && at != std::string_view::npos) {
      out.append(kRedacted);
      out.append(text.substr(authority + at, end - authority - at));
    } else {
      out.append(text.substr(authority, end - authority));
    }
    pos = end;
  }
  out.append(text.substr(pos));
  return out;
}

// name=value, in a URL query or in any other key=value run; a quoted value
// (Token="abc", also with the quotes escaped inside a JSON string) is masked
// between its quotes.
std::string redact_pairs(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t equals = text.find('='); equals != std::string_view::npos; equals = text.find('=', equals + 1)) {
    std::size_t name = equals;
    while (name > copied && is_key_char(text[name - 1])) --name;
    if (name == equals || !is_credential_name(text.substr(name, equals - name))) continue;
    std::size_t value = equals + 1;
    std::size_t end = value;
    std::string_view quote = text.substr(value).starts_with("\\\"") ? "\\\"" : text.substr(value, 1);
    if (quote == "\"" || quote == "'" || quote == "\\\"") {
      value += quote.size();
      end = std::min(text.find(quote, value), text.size());
    } else {
      while (end < text.size() && !ends_value(text[end])) ++end;
    }
    if (end == value) continue;
    out.append(text.substr(copied, value - copied)).append(kRedacted);
    copied = end;
    equals = end - 1;
  }
  out.append(text.substr(copied));
  return out;
}

std::size_t skip_spaces(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  return at;
}

// HTTP headers whose whole value is a credential. Their value runs to the end
// of the header: a line end, a quote, or the comma between the fields of
// mpv's --http-header-fields.
bool is_credential_header(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kHeaders = {
      "authorization", "proxy-authorization", "cookie", "set-cookie", "x-api-key", "x-emby-token", "x-auth-token"};
  for (auto header : kHeaders)
    if (equals_nocase(name, header)) return true;
  return false;
}

// Names whose "name: value" is a credential in prose ("password: abc"). Fewer
// than for key=value: "Unexpected token: }" and "key: Enter" are no secrets.
bool is_colon_credential_name(std::string_view name) {
  static constexpr std::array<std::string_view, 6> kEndings = {"password", "passwd",  "secret",
                                                               "apikey",   "api_key", "api-key"};
  if (equals_nocase(name, "pwd")) return true;
  for (auto ending : kEndings)
    if (ends_with_nocase(name, ending)) return true;
  return false;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A MAC address "00:1A:79:12:34:56" starting at `at`, not inside a longer run
// of hex digits and colons (an IPv6 address): a Stalker portal's credential.
bool is_mac_at(std::string_view text, std::size_t at) {
  constexpr std::size_t kLength = 17;
  if (at + kLength > text.size()) return false;
  for (std::size_t i = 0; i < kLength; ++i) {
    const char c = text[at + i];
    if (i % 3 == 2 ? c != ':' : !is_hex(c)) return false;
  }
  const bool starts = at == 0 || !(ascii_alnum(text[at - 1]) || text[at - 1] == ':');
  const bool ends = at + kLength == text.size() || !(ascii_alnum(text[at + kLength]) || text[at + kLength] == ':');
  return starts && ends;
}

// What stands around a colon: credential headers ("Cookie: a=b; c=d"),
// credentials written as "name: value" ("password: abc", "X-Api-Key: k")
// and MAC addresses. One walk over the colons of the text finds all three.
// In place: most lines have colons and none of these, and are left as they are.
void redact_colon_forms(std::string& line) {
  const std::string_view text = line;
  std::string out;
  std::size_t copied = 0;
  std::size_t colon = text.find(':');
  while (colon != std::string_view::npos) {
    std::size_t resume = colon + 1;
    if (colon >= 2 && colon - 2 >= copied && is_mac_at(text, colon - 2)) {
      out.append(text.substr(copied, colon - 2 - copied)).append(kRedacted);
      copied = colon - 2 + 17;
      resume = copied;
    } else {
      std::size_t name = colon;
      while (name > copied && is_key_char(text[name - 1])) --name;
      const std::string_view key = text.substr(name, colon - name);
      const bool header = !key.empty() && is_credential_header(key);
      if (header || (!key.empty() && is_colon_credential_name(key))) {
        const std::size_t value = skip_spaces(text, colon + 1);
        std::size_t end = value;
        if (header) {
          while (end < text.size() && text[end] != '\r' && text[end] != '\n' && text[end] != '"' &&
                 text[end] != '\'' && text[end] != ',' && text[end] != '\\')
            ++end;
          end = credential_header_end(text, value, end);
        } else {
          while (end < text.size() && !ends_value(text[end])) ++end;
        }
        // "http://", "time: 12:30" and a value already masked stay.
        if (end > value && text.substr(value, end - value) != kRedacted && !text.substr(value).starts_with("//")) {
          out.append(text.substr(copied, value - copied)).append(kRedacted);
          copied = end;
          resume = end;
        }
      }
    }
    colon = resume < text.size() ? text.find(':', resume) : std::string_view::npos;
  }
  if (copied == 0) return;
  out.append(text.substr(copied));
  line = std::move(out);
}

// "name": "value" and "name": value of JSON-like text, also inside a JSON
// text that is itself a string of another one (\"name\":\"value\").
std::string redact_fields(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  std::size_t quote = text.find('"');
  while (quote != std::string_view::npos) {
    std::size_t next_search = quote + 1;
    std::size_t name = quote + 1;
    std::size_t name_end = name;
    while (name_end < text.size() && is_key_char(text[name_end])) ++name_end;
    std::size_t at = name_end;
    bool escaped = at < text.size() && text[at] == '\\';
    if (escaped) ++at;
    if (name_end > name && at < text.size() && text[at] == '"' &&
        is_credential_name(text.substr(name, name_end - name))) {
      at = skip_spaces(text, at + 1);
      if (at < text.size() && text[at] == ':') {
        std::size_t value = skip_spaces(text, at + 1);
        std::size_t end = value;
        std::size_t resume = value;
        if (escaped && text.substr(value).starts_with("\\\"")) {
          value += 2;
          end = std::min(text.find("\\\"", value), text.size());
          resume = end + 2;
        } else if (!escaped && value < text.size() && text[value] == '"') {
          ++value;
          end = value;
          while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
          end = std::min(end, text.size());
          resume = end + 1;
        } else {
          while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != ']' && text[end] != '"' &&
                 text[end] != '\\' && text[end] != '{' && text[end] != '[' && !ascii_space(text[end]))
            ++end;
          if (text.substr(value, end - value) == "null") end = value;
          resume = end;
        }
        if (end > value) {
          out.append(text.substr(copied, value - copied)).append(kRedacted);
          copied = end;
        }
        next_search = std::max(resume, next_search);
      }
    }
    quote = next_search < text.size() ? text.find('"', next_search) : std::string_view::npos;
  }
  out.append(text.substr(copied));
  return out;
}

// Whether the path at `at` is the first of its URL: "scheme://host[:port]" right before it.
bool starts_url_path(std::string_view text, std::size_t at) {
  std::size_t host = at;
  while (host > 0 && !ends_authority(text[host - 1])) --host;
  return host > 3 && text.substr(host - 3, 3) == "://";
}

std::string redact_stream_paths(std::string_view text) {
  static constexpr std::array<std::string_view, 4> kKinds = {"/live/", "/movie/", "/series/", "/timeshift/"};
  std::string folded = ascii_lower(text);
  // The next place of each kind, found again only once passed: a long text
  // is searched once per kind, not once per link.
  std::array<std::size_t, kKinds.size()> next{};
  for (std::size_t k = 0; k < kKinds.size(); ++k) next[k] = folded.find(kKinds[k]);
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t best = std::string_view::npos;
    std::size_t best_length = 0;
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
      if (next[k] < pos) next[k] = folded.find(kKinds[k], pos);
      if (next[k] < best) {
        best = next[k];
        best_length = kKinds[k].size();
      }
    }
    if (best == std::string_view::npos) break;
    std::size_t user = best + best_length;
    std::size_t user_end = user;
    while (user_end < text.size() && !ends_authority(text[user_end])) ++user_end;
    std::size_t pass = user_end + 1;
    std::size_t pass_end = pass;
    while (pass_end < text.size() && !ends_authority(text[pass_end])) ++pass_end;
    // The two-segments-then-more shape is a credential path wherever it
    // stands; two segments alone (an account's base link) only right after
    // a URL's host, so a folder named /live/a/b in plain text stays.
    const bool two_segments = user_end > user && user_end < text.size() && text[user_end] == '/' && pass_end > pass;
    const bool credential_path =
        two_segments && ((pass_end < text.size() && text[pass_end] == '/') || starts_url_path(text, best));
    out.append(text.substr(pos, user - pos));
    if (!credential_path) {
      pos = user;
      continue;
    }
    out.append(kRedacted).append("/").append(kRedacted);
    pos = pass_end;
  }
  out.append(text.substr(pos));
  return out;
}

bool is_word_byte(char c) { return ascii_alnum(c) || static_cast<unsigned char>(c) >= 0x80; }

// A bearer token outside its header ("sent Bearer abc", a header echoed
// after its name was cut): the word after "Bearer " is the credential.
void redact_bearer_tokens(std::string& line) {
  constexpr std::string_view kBearer = "bearer ";
  constexpr std::string_view kStops = "\t\r\n \"',;)>\\|";
  const std::string_view text = line;
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = text.find_first_of("bB"); at != std::string_view::npos; at = text.find_first_of("bB", at + 1)) {
    if (!equals_nocase(text.substr(at, kBearer.size()), kBearer) || (at > 0 && ascii_alnum(text[at - 1]))) continue;
    const std::size_t value = at + kBearer.size();
    const std::size_t end = std::min(text.find_first_of(kStops, value), text.size());
    if (end == value || text.substr(value, end - value) == kRedacted) continue;
    out.append(text.substr(copied, value - copied)).append(kRedacted);
    copied = end;
    at = end - 1;
  }
  if (copied == 0) return;
  out.append(text.substr(copied));
  line = std::move(out);
}

}  // namespace

std::size_t credential_header_end(std::string_view text, std::size_t value, std::size_t end) {
  if (end > value && end + 1 < text.size() && text[end] == '\'' && ascii_alnum(text[end - 1]) &&
      ascii_alnum(text[end + 1])) {
    std::size_t blank = end;
    while (blank > value && text[blank - 1] != ' ' && text[blank - 1] != '\t') --blank;
    if (blank > value) end = blank;
  }
  while (end > value && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return end;
}

std::string redact_secrets(std::string_view text) {
  std::string out = redact_user_info(text);
  redact_colon_forms(out);
  redact_bearer_tokens(out);
  return redact_stream_paths(redact_fields(redact_pairs(out)));
}

bool contains_word(std::string_view text, std::string_view value) {
  if (value.empty()) return false;
  for (std::size_t at = text.find(value); at != std::string_view::npos; at = text.find(value, at + 1)) {
    std::size_t end = at + value.size();
    bool starts = at == 0 || !is_word_byte(text[at - 1]) || !is_word_byte(value.front());
    bool ends = end == text.size() || !is_word_byte(text[end]) || !is_word_byte(value.back());
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace zelmo::base
