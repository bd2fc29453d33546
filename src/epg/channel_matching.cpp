/*
 * Builds the table from feed channel keys to library stream ids. Each mapping is entered under its
 * guide id and its name, both as written and in a simplified form, so that a lookup can try the
 * raw text first and the normalised one second. Display names from the feed can then add further
 * keys to a finished table. Lists may gather duplicates while they grow, and both builders end by
 * removing them.
 */
#include "epg/channel_matching.hpp"

#include <algorithm>
#include <array>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "base/ascii_text.hpp"
#include "epg/unicode_text.hpp"

namespace zelmo::epg {
namespace {

// Provider prefixes, tried once each in this order.
constexpr std::array<std::string_view, 4> kPrefixes = {"prime:", "il:", "f:", "ss:"};

// Decorations some providers put in names: modifier letters and
// superscripts that would otherwise count as letters or digits.
constexpr std::array<char32_t, 10> kRemoved = {0x1D3F, 0x1D2C, 0x1D42, 0x1D34, 0x1D35,
                                                0x2076, 0x2070, 0x1DA0, 0x1D56, 0x02E2};

// Only `text` is folded; `prefix` must already be in lower case.
bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool is_alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// ASCII text takes a short path; other text goes through UTF-16, where ICU does the mapping. If
// ICU reports a failure, the text comes back unchanged.
std::string lower_case(std::string_view text) {
  if (is_ascii(text)) return base::ascii_lower(text);
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  u_strFromUTF8WithSub(nullptr, 0, &units, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  // The sizing call with no buffer leaves an overflow status, and ICU functions do nothing when
  // handed a failed status.
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(wide.data()), units, nullptr, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  // Full mapping: a lower-cased text may be longer than its source.
  std::u16string lower(wide.size() * 3 + 1, u'\0');
  status = U_ZERO_ERROR;
  // The empty locale is ICU's root locale, so keys do not depend on the system's language
  // settings.
  int32_t lower_len = u_strToLower(reinterpret_cast<UChar*>(lower.data()), static_cast<int32_t>(lower.size()),
                                   reinterpret_cast<const UChar*>(wide.data()), units, "", &status);
  if (U_FAILURE(status)) return std::string(text);
  // Three bytes per UTF-16 unit are enough: a single unit needs at most three, and a surrogate
  // pair needs four for two units.
  std::string out(static_cast<std::size_t>(lower_len) * 3, '\0');
  int32_t out_len = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, reinterpret_cast<const UChar*>(lower.data()),
              lower_len, &status);
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<std::size_t>(out_len));
  return out;
}

void add_stream(ChannelLookup& lookup, std::string_view key, const std::string& stream_id) {
  // Searching by view builds a string only for a key that is new.
  auto it = lookup.find(key);
  if (it == lookup.end()) it = lookup.emplace(std::string(key), std::vector<std::string>{}).first;
  it->second.push_back(stream_id);
}

// Calls `visit(code point, its bytes)` for each character of `text`; an
// ill-formed sequence comes as a negative code point.
template <class Visit>
void for_each_code_point(std::string_view text, Visit&& visit) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    visit(c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
}

}  // namespace

// Drops spaces, punctuation and ill-formed bytes but keeps "+", so "News 1" and "News 1+" stay
// different channels.
std::string keep_alphanumeric_and_plus(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](UChar32 c, std::string_view bytes) {
    if (c < 0) return;
    if (c < 0x80) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+')
        out.push_back(static_cast<char>(c));
      return;
    }
    if (is_alphanumeric(c)) out.append(bytes);
  });
  return out;
}

// Trims, strips prefixes, removes decorations, keeps letters, digits and "+", then lower-cases.
// The prefixes are tried in one pass, so their order matters: "Prime:IL:Sport 1" gives "sport1",
// but "IL:Prime:Sport 1" gives "primesport1", as "prime:" was tried before "il:" came off. The
// result may be empty.
std::string normalize_channel_name(std::string_view name) {
  std::string_view current = trim_unicode_whitespace(name);
  // The prefixes are ASCII and no other character lower-cases to exactly
  // one of their letters, so comparing the ASCII letters without case is
  // the same as comparing the lower-cased text.
  for (std::string_view prefix : kPrefixes)
    if (starts_with_ascii_nocase(current, prefix)) current.remove_prefix(prefix.size());

  std::string cleaned;
  if (is_ascii(current)) {
    cleaned = keep_alphanumeric_and_plus(current);
  } else {
    std::string without;
    without.reserve(current.size());
    for_each_code_point(current, [&](UChar32 c, std::string_view bytes) {
      // Decorations must go before the next step, which would keep those that count as letters or
      // digits. Ill-formed bytes pass here and are dropped there.
      if (c >= 0 && std::find(kRemoved.begin(), kRemoved.end(), static_cast<char32_t>(c)) != kRemoved.end()) return;
      without.append(bytes);
    });
    cleaned = keep_alphanumeric_and_plus(without);
  }
  return lower_case(cleaned);
}

// `std::unique` drops only neighbouring equals, hence the sort; a list of two or more therefore
// ends up in id order.
ChannelLookup dedupe_channel_lookup(ChannelLookup lookup) {
  for (auto& [key, streams] : lookup) {
    if (streams.size() < 2) continue;
    std::sort(streams.begin(), streams.end());
    streams.erase(std::unique(streams.begin(), streams.end()), streams.end());
  }
  return lookup;
}

ChannelLookup build_channel_lookup(std::vector<ChannelMapping> mappings) {
  ChannelLookup lookup;
  for (const ChannelMapping& mapping : mappings) {
    if (!mapping.epg_channel_id.empty()) {
      std::string_view key = trim_unicode_whitespace(mapping.epg_channel_id);
      add_stream(lookup, key, mapping.stream_id);
      // The guide id is only lower-cased, keeping its punctuation: "News.One" is entered as itself
      // and as "news.one", whereas the name "News One" also gets "newsone".
      std::string lower = lower_case(key);
      if (lower != key) add_stream(lookup, lower, mapping.stream_id);
    }
    if (!mapping.channel_name.empty()) {
      std::string_view key = trim_unicode_whitespace(mapping.channel_name);
      add_stream(lookup, key, mapping.stream_id);
      std::string norm = normalize_channel_name(key);
      // An empty form would put unrelated channels under one key, and an equal one would enter the
      // stream twice.
      if (!norm.empty() && norm != key) add_stream(lookup, norm, mapping.stream_id);
    }
  }
  return dedupe_channel_lookup(std::move(lookup));
}

// Maps the name and its normalised form to the feed's channel id. When two channels share a name,
// the one registered last wins.
void register_display_name(DisplayNameMap& names, std::string_view display_name, std::string_view channel_id) {
  names.insert_or_assign(std::string(display_name), std::string(channel_id));
  std::string norm = normalize_channel_name(display_name);
  if (!norm.empty() && norm != display_name) names.insert_or_assign(std::move(norm), std::string(channel_id));
}

ChannelLookup merge_display_names(ChannelLookup lookup, const DisplayNameMap& names) {
  if (names.empty()) return lookup;
  // The keys are copied because the loop inserts into `lookup`, and a rehash would invalidate its
  // iterators. Keys added on the way are not visited themselves.
  std::vector<std::string> keys;
  keys.reserve(lookup.size());
  for (const auto& entry : lookup) keys.push_back(entry.first);
  for (const std::string& key : keys) {
    auto name = names.find(key);
    if (name == names.end()) name = names.find(normalize_channel_name(key));
    if (name == names.end()) continue;
    // Copy first: the insertion below may rehash and move the source list.
    std::vector<std::string> streams = lookup.find(key)->second;
    // With "newsone" listing stream "s1" and the display name "newsone" belonging to feed channel
    // "ch.7", "s1" is added under "ch.7" and stays under "newsone".
    auto& target = lookup[name->second];
    target.insert(target.end(), streams.begin(), streams.end());
  }
  return dedupe_channel_lookup(std::move(lookup));
}

}  // namespace zelmo::epg
