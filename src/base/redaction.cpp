#include "base/redaction.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "base/ascii_text.hpp"

namespace zelmo::base {

namespace {

constexpr std::size_t kShortestLiteralSecret = 4;

std::shared_mutex& secrets_mutex() {
  static std::shared_mutex mutex;
  return mutex;
}

std::map<std::string, std::string, std::less<>>& secrets() {
  static std::map<std::string, std::string, std::less<>> values;
  return values;
}

bool is_scheme_char(char c) { return ascii_alnum(c) || c == '+' || c == '-' || c == '.'; }

// Where a URL's authority ends.
bool ends_authority(char c) {
  return c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' ||
         ascii_space(c);
}

bool ends_value(char c) {
  return c == '&' || c == '#' || c == '"' || c == '\'' || c == ',' || c == ';' || c == '<' || c == '>' ||
         ascii_space(c);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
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

std::string redact_parameters(std::string_view text) {
  static constexpr std::array<std::string_view, 3> kNames = {"password=", "token=", "api_key="};
  std::string folded = lower(text);
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t best = std::string_view::npos;
    std::size_t best_length = 0;
    for (auto name : kNames) {
      std::size_t found = folded.find(name, pos);
      if (found < best) {
        best = found;
        best_length = name.size();
      }
    }
    if (best == std::string_view::npos) break;
    std::size_t value = best + best_length;
    std::size_t end = value;
    while (end < text.size() && !ends_value(text[end])) ++end;
    out.append(text.substr(pos, value - pos));
    if (end > value) out.append(kRedacted);
    pos = end;
  }
  out.append(text.substr(pos));
  return out;
}

std::string redact_stream_paths(std::string_view text) {
  static constexpr std::array<std::string_view, 3> kKinds = {"/live/", "/movie/", "/series/"};
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t best = std::string_view::npos;
    std::size_t best_length = 0;
    for (auto kind : kKinds) {
      std::size_t found = text.find(kind, pos);
      if (found < best) {
        best = found;
        best_length = kind.size();
      }
    }
    if (best == std::string_view::npos) break;
    std::size_t user = best + best_length;
    std::size_t user_end = user;
    while (user_end < text.size() && !ends_authority(text[user_end])) ++user_end;
    std::size_t pass = user_end + 1;
    std::size_t pass_end = pass;
    while (pass_end < text.size() && !ends_authority(text[pass_end])) ++pass_end;
    // Only the two-segments-then-more shape is a credential path.
    bool credential_path = user_end > user && user_end < text.size() && text[user_end] == '/' && pass_end > pass &&
                           pass_end < text.size() && text[pass_end] == '/';
    if (!credential_path) {
      out.append(text.substr(pos, user - pos));
      pos = user;
      continue;
    }
    out.append(text.substr(pos, user - pos));
    out.append(kRedacted).append("/").append(kRedacted);
    pos = pass_end;
  }
  out.append(text.substr(pos));
  return out;
}

void replace_all(std::string& text, std::string_view secret) {
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kRedacted.size()))
    text.replace(at, secret.size(), kRedacted);
}

}  // namespace

std::string redact_secrets(std::string_view text) {
  std::string out = redact_stream_paths(redact_parameters(redact_user_info(text)));
  std::shared_lock lock(secrets_mutex());
  for (const auto& [slot, secret] : secrets()) replace_all(out, secret);
  return out;
}

void remember_secret(std::string_view slot, std::string_view value) {
  std::unique_lock lock(secrets_mutex());
  if (value.size() < kShortestLiteralSecret) {
    if (auto it = secrets().find(slot); it != secrets().end()) secrets().erase(it);
    return;
  }
  secrets().insert_or_assign(std::string(slot), std::string(value));
}

}  // namespace zelmo::base
