/*
 * Gives each playlist entry a provider id that stays the same while the provider changes URLs,
 * names or order, by matching the entries against the stored channels through 64-bit keys. The
 * `*_pieces` templates hand normalized text to a callback, so the matcher hashes the same
 * characters that the `*_match_key` functions return as text. A matcher is driven in a fixed
 * order: `add_stored` for the stored channels, `assign` for the entries in playlist order,
 * `assign_waiting` for those that came back waiting, and only then the ids are read. Stored and
 * newly made ids are claimed in one table, `taken_`, which keeps a new id from repeating a held
 * one.
 */
#include "sync/provider_ids.hpp"

#include <algorithm>
#include <functional>

#include "base/ascii_text.hpp"

namespace zelmo::sync {
namespace {

bool all_digits(std::string_view text) {
  // Eighteen digits stay below 2^63 (about 9.22e18), so a number accepted here fits a signed
  // 64-bit integer.
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Rule 1's candidate as views: `prefix` + `digits`; empty digits: none.
struct XtreamCandidate {
  // `prefix` points at a literal but `digits` points into the URL, so a candidate must not outlive
  // the URL it came from.
  std::string_view prefix;
  std::string_view digits;
  // The prefixes differ in length, so adding it keeps "7" and "movie-7"
  // apart in the table without building either text.
  std::size_t hash() const { return std::hash<std::string_view>{}(digits) + prefix.size(); }
};

XtreamCandidate xtream_candidate(std::string_view url) {
  std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return {};
  std::string_view path = rest.substr(slash);
  // A plain loop: find_first_of calls memchr once per character.
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Cut before the segments are counted, since a '/' inside a query would otherwise pass for a
    // path separator.
    if (path[i] == '?' || path[i] == '#') {
      path = path.substr(0, i);
      break;
    }
  }
  // Only the last four non-empty segments matter, and whether there are
  // exactly three; the path starts with '/', so every search finds one.
  std::string_view segments[4];  // last first
  std::size_t count = 0;
  std::size_t end = path.size();
  while (end > 0 && count < 4) {
    std::size_t start = path.rfind('/', end - 1);
    // Two slashes in a row enclose nothing and are skipped: "/u//p/7" yields "7", "p", "u" and
    // counts as three segments.
    if (end > start + 1) segments[count++] = path.substr(start + 1, end - start - 1);
    end = start;
  }
  if (count < 3) return {};
  // Cut at the first dot, so "42.m3u8" gives "42"; without a dot `find` answers npos and the
  // segment is used whole.
  std::string_view id = segments[0].substr(0, segments[0].find('.'));
  if (!all_digits(id)) return {};
  if (count == 3) return {"", id};  // the short live form: /<user>/<pass>/<id>
  // A count of 4 means four or more, as the walk stops there. The kind is the fourth segment from
  // the end, so "/x/live/u/p/42" is read like "/live/u/p/42".
  std::string_view kind = segments[3];
  if (kind == "live") return {"", id};
  if (kind == "movie") return {"movie-", id};
  if (kind == "series") return {"series-", id};
  return {};
}

// Written out here because the result becomes part of ids that are stored: std::hash promises
// equal values only within one run of the program.
std::uint64_t fnv1a(std::string_view name, std::string_view url) {
  std::uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](std::string_view text) {
    for (unsigned char c : text) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
  };
  mix(name);
  // The separator keeps the boundary between the texts in the hash; without it name "ab" with URL
  // "c" and name "a" with URL "bc" would mix the same bytes.
  mix(std::string_view("\n", 1));
  mix(url);
  return hash;
}

void append_hashed_id(std::string_view name, std::string_view url, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t hash = fnv1a(name, url);
  out += "m3u-";
  // Sixteen digits, highest four bits first, leading zeros included, so the appended id is always
  // 20 characters long.
  for (int shift = 60; shift >= 0; shift -= 4) out.push_back(kHex[(hash >> shift) & 0xF]);
}

}  // namespace

std::string xtream_style_id(std::string_view url) {
  XtreamCandidate candidate = xtream_candidate(url);
  std::string id;
  id.reserve(candidate.prefix.size() + candidate.digits.size());
  if (!candidate.digits.empty()) id.append(candidate.prefix).append(candidate.digits);
  return id;
}

std::string hashed_id(std::string_view name, std::string_view url) {
  std::string id;
  append_hashed_id(name, url, id);
  return id;
}

namespace {

// Plain ASCII tests: the <cctype> functions depend on the locale and are undefined for negative
// char values, which UTF-8 bytes can be.
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::uint64_t hash_text(std::string_view text) { return std::hash<std::string_view>{}(text); }

// Two hashes as one, order mattering.
std::uint64_t combine(std::uint64_t a, std::uint64_t b) {
  // The shifts touch only `a`, which is what makes the order count. A bare XOR would also turn two
  // equal hashes into 0.
  return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
}

// Declared ahead of `name_in_group`; the definition needs `KeyHash` and `name_key_pieces`, which
// come later.
std::uint64_t name_key_hash(std::string_view name);

// The group is hashed as it is, case and blanks included, while the name is normalized first. An
// empty group acts as a group of its own.
std::uint64_t name_in_group(std::string_view group, std::string_view name) {
  return combine(hash_text(group), name_key_hash(name));
}

// The key of a repeat: one stream id names one stream whatever the entry's
// name; other URLs are the same channel only under the same name.
std::uint64_t repeat_key(const EntryTexts& entry) {
  std::uint64_t key = hash_text(entry.url);
  if (xtream_candidate(entry.url).digits.empty()) key = combine(key, hash_text(entry.name));
  return key;
}

}  // namespace

bool is_token_like_segment(std::string_view segment) {
  std::string_view stem = segment;
  // A tail after the last dot that is too long or not alphanumeric is no extension. The dot then
  // stays in the stem, which lets tokens made of dotted parts be judged whole.
  if (std::size_t dot = segment.rfind('.'); dot != std::string_view::npos) {
    std::string_view extension = segment.substr(dot + 1);
    if (!extension.empty() && extension.size() <= 5 &&
        std::all_of(extension.begin(), extension.end(), [](char c) { return is_alnum(c); }))
      stem = segment.substr(0, dot);
  }
  // Digits are hex digits too, so a stem of 16 or more decimal digits already counts as a token.
  if (stem.size() >= 16 && std::all_of(stem.begin(), stem.end(), [](char c) { return is_hex(c); })) return true;
  if (stem.size() < 20) return false;
  bool digit = false, lower = false, upper = false;
  for (char c : stem) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c >= 'a' && c <= 'z') {
      lower = true;
    } else if (c >= 'A' && c <= 'Z') {
      upper = true;
    } else if (c != '_' && c != '=' && c != '+' && c != '.' && c != '-') {
      return false;
    }
  }
  // All three kinds are required so that long readable names stay in the key:
  // "the-world-news-channel-24" is over 20 characters but has no upper-case letter.
  return digit && lower && upper;
}

namespace {

// Hands the key's characters to `out(std::string_view)` piece by piece, so
// the key is hashed without being built.
// The first of `/`, `?` or `#` (`stop_at_slash` false: of `?` or `#`), or
// npos. A plain loop: find_first_of calls memchr once per character.
std::size_t find_delimiter(std::string_view text, bool stop_at_slash) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '?' || text[i] == '#' || (stop_at_slash && text[i] == '/')) return i;
  return std::string_view::npos;
}

template <class Out>
void url_key_pieces(std::string_view url, Out&& out) {
  std::string_view rest = url;
  if (std::size_t scheme = url.find("://"); scheme != std::string_view::npos) rest = url.substr(scheme + 3);
  std::size_t authority_end = find_delimiter(rest, true);
  std::string_view authority = rest.substr(0, authority_end);
  // The last '@' is used, so a user or password that itself contains one is dropped entirely.
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  // The host is lowered in chunks of up to 256 bytes without allocating. The buffer is reused, so
  // `out` has to consume a piece before it returns.
  char lower[256];
  while (!authority.empty()) {
    std::size_t n = std::min(authority.size(), sizeof lower);
    for (std::size_t i = 0; i < n; ++i) lower[i] = base::ascii_lower(authority[i]);
    out(std::string_view(lower, n));
    authority.remove_prefix(n);
  }
  std::string_view path = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  // When the authority ended at '?' or '#', the path begins with that character and becomes empty
  // here.
  path = path.substr(0, find_delimiter(path, false));
  // The segments are counted first because the credentials are found by their distance from the
  // last one. A segment starts at a non-slash that is first or follows a slash.
  std::size_t count = 0;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (path[i] != '/' && (i == 0 || path[i - 1] == '/')) ++count;
  // The user and the password of an Xtream-style URL sit just before its id.
  const bool xtream = !xtream_candidate(url).digits.empty();
  std::size_t index = 0;
  for (std::size_t at = 0; at < path.size();) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > at) {
      std::string_view segment = path.substr(at, slash - at);
      // With four segments the id is index 3 and the credentials are 1 and 2: 1 + 3 >= 4 and 2 + 1
      // < 4 hold. Written with sums because `count - 3` would wrap below zero for short paths.
      const bool credentials = xtream && index + 3 >= count && index + 1 < count;
      if (!credentials && !is_token_like_segment(segment)) {
        // The slash goes out only with a kept segment, so doubled slashes and dropped segments
        // leave no trace in the key.
        out(std::string_view("/", 1));
        out(segment);
      }
      ++index;
    }
    at = slash + 1;
  }
}

// A blank is only remembered, and goes out before the next visible character. Trailing blanks are
// thus never sent, and `any` holds back leading ones: "  BBC \t One " becomes "bbc one".
template <class Out>
void name_key_pieces(std::string_view name, Out&& out) {
  bool blank = false, any = false;
  for (char c : name) {
    if (is_blank(c)) {
      blank = any;
      continue;
    }
    if (blank) out(' ');
    blank = false;
    any = true;
    out(base::ascii_lower(c));
  }
}

// FNV-1a over a key's characters as they come.
struct KeyHash {
  // The state advances one character at a time, so the result does not depend on how a key is cut
  // into pieces.
  std::uint64_t value = 14695981039346656037ull;
  void operator()(char c) {
    value ^= static_cast<unsigned char>(c);
    value *= 1099511628211ull;
  }
  void operator()(std::string_view text) {
    for (char c : text) (*this)(c);
  }
};

std::uint64_t url_key_hash(std::string_view url) {
  KeyHash hash;
  // `Out&&` binds to `hash` by reference here, so the pieces add up in this object; a copy would
  // leave its value at the start.
  url_key_pieces(url, hash);
  return hash.value;
}

std::uint64_t name_key_hash(std::string_view name) {
  KeyHash hash;
  name_key_pieces(name, hash);
  return hash.value;
}

}  // namespace

std::string url_match_key(std::string_view url) {
  std::string key;
  url_key_pieces(url, [&key](std::string_view piece) { key.append(piece); });
  return key;
}

std::string name_match_key(std::string_view name) {
  std::string key;
  name_key_pieces(name, [&key](char c) { key.push_back(c); });
  return key;
}

// Slot counts are powers of two, since probing masks the hash with size - 1. For 100 keys: 64 * 3
// and 128 * 3 are below 400, 256 * 3 is not, so 256 slots.
void FlatKeyMap::reserve(std::size_t keys) {
  std::size_t slots = 64;
  while (slots * 3 < keys * 4) slots *= 2;
  if (slots <= slots_.size()) return;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slots, Slot{});
  used_ = 0;
  // A key's place depends on the mask, so each is inserted anew. The table has at least doubled by
  // now, so these calls to `find_or_add` do not grow it again.
  for (const Slot& slot : old) {
    if (slot.key == 0) continue;
    bool added = false;
    find_or_add(slot.key, slot.value, added);
  }
}

std::uint32_t FlatKeyMap::find(std::uint64_t key) const {
  if (slots_.empty()) return kNone;
  // Key 0 marks a free slot, so a real 0 has to become something else, here and in `find_or_add`
  // alike.
  if (key == 0) key = 1;
  const std::size_t mask = slots_.size() - 1;
  // Ends because at least a quarter of the slots is free. Keys are never removed, so the first
  // free slot proves the key absent.
  for (std::size_t i = (key ^ (key >> 29)) & mask;; i = (i + 1) & mask) {
    if (slots_[i].key == key) return slots_[i].value;
    if (slots_[i].key == 0) return kNone;
  }
}

// The returned reference points into the table and holds only until the next growth, which can
// happen even when the key turns out to be present.
std::uint32_t& FlatKeyMap::find_or_add(std::uint64_t key, std::uint32_t value, bool& added) {
  // At most three of four slots in use: probes stay short.
  if ((used_ + 1) * 4 > slots_.size() * 3) reserve(std::max<std::size_t>(64, (used_ + 1) * 2));
  if (key == 0) key = 1;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = (key ^ (key >> 29)) & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.key == key) {
      added = false;
      return slot.value;
    }
    if (slot.key == 0) {
      slot = {key, value};
      ++used_;
      added = true;
      return slot.value;
    }
  }
}

void ChannelIdMatcher::reserve(std::size_t stored) {
  stored_.reserve(stored);
  for (FlatKeyMap* table : {&by_tvg_, &by_url_, &by_name_, &repeats_}) table->reserve(stored);
  // Twice the room, as this table takes the stored ids and the ids minted for new channels.
  taken_.reserve(stored * 2);
}

void ChannelIdMatcher::add_stored(std::string_view provider_id, const EntryTexts& texts, std::int64_t order) {
  const auto row = static_cast<std::uint32_t>(stored_.size());
  Stored& stored = stored_.emplace_back();
  stored.order = order;
  // Offsets rather than views, because `stored_ids_` moves its text as it grows. They are 32 bits
  // wide, so the ids together must stay under 4 GiB.
  stored.id_offset = static_cast<std::uint32_t>(stored_ids_.size());
  stored.id_size = static_cast<std::uint32_t>(provider_id.size());
  stored_ids_.append(provider_id);
  stored.url_key = url_key_hash(texts.url);
  stored.name_key = name_in_group(texts.group, texts.name);
  stored.bare_name_key = name_key_hash(texts.name);
  bool added = false;
  taken_.find_or_add(hash_text(provider_id), row, added);
  if (!texts.tvg_id.empty()) {
    // Chained in stored order (ties in the order added): the first holder
    // is met first.
    std::uint32_t& first = by_tvg_.find_or_add(hash_text(texts.tvg_id), row, added);
    // Rows 0, 1, 2 added with orders 5, 2, 5 end up chained 1, 0, 2: row 1 becomes the head, and
    // row 2 goes behind its equal.
    if (!added) {
      if (stored_[first].order > order) {
        stored_[row].next_same_tvg = first;
        // `first` refers to the value inside `by_tvg_`, so this makes the new row the head that
        // `find` answers.
        first = row;
      } else {
        std::uint32_t at = first;
        while (stored_[at].next_same_tvg != FlatKeyMap::kNone && stored_[stored_[at].next_same_tvg].order <= order)
          at = stored_[at].next_same_tvg;
        stored_[row].next_same_tvg = stored_[at].next_same_tvg;
        stored_[at].next_same_tvg = row;
      }
    }
  }
  for (auto [table, key] : {std::pair{&by_url_, stored.url_key}, std::pair{&by_name_, stored.name_key}}) {
    std::uint32_t& value = table->find_or_add(key, row, added);
    // The mark stays once set: a third holder finds the key present and writes it again.
    if (!added) value = kAmbiguous;
  }
}

// `channel_ids_` and `channel_row_` grow together, as both are indexed by channel number. Until
// `set_id` runs, the id reads as empty.
std::uint32_t ChannelIdMatcher::new_channel() {
  const auto channel = static_cast<std::uint32_t>(channel_ids_.size());
  channel_ids_.emplace_back();
  channel_row_.push_back(FlatKeyMap::kNone);
  return channel;
}

void ChannelIdMatcher::set_id(std::uint32_t channel, std::string_view id) {
  channel_ids_[channel] = {static_cast<std::uint32_t>(channel_id_text_.size()), static_cast<std::uint32_t>(id.size())};
  channel_id_text_.append(id);
}

// The view points into `channel_id_text_`, so a later `set_id` can invalidate it.
std::string_view ChannelIdMatcher::id_of(std::uint32_t channel) const {
  const Span span = channel_ids_[channel];
  return {channel_id_text_.data() + span.offset, span.size};
}

void ChannelIdMatcher::take(std::uint32_t channel, std::uint32_t row) {
  // This flag is what limits a stored channel to one match. The id needs no claim, since
  // `add_stored` already put it in `taken_`.
  stored_[row].matched = true;
  channel_row_[channel] = row;
  set_id(channel, stored_id(stored_[row]));
}

void ChannelIdMatcher::mint(std::uint32_t channel, const EntryTexts& entry) {
  bool added = false;
  // Claims `id` if nobody holds it; a refused claim moves on to the next candidate. Ids are
  // compared by hash, so a collision merely counts as held.
  auto claim = [&](std::string_view id) {
    taken_.find_or_add(hash_text(id), channel, added);
    if (added) set_id(channel, id);
    return added;
  };
  if (XtreamCandidate candidate = xtream_candidate(entry.url); !candidate.digits.empty()) {
    std::string id;
    id.append(candidate.prefix).append(candidate.digits);
    if (claim(id)) return;
  }
  if (!entry.tvg_id.empty()) {
    std::string id = "tvg-";
    id.append(entry.tvg_id);
    if (claim(id)) return;
  }
  std::string id;
  append_hashed_id(entry.name, entry.url, id);
  if (claim(id)) return;
  const std::size_t plain = id.size();
  for (int n = 2;; ++n) {
    // Drops the previous suffix, so "-2" is followed by "-3" and not by "-2-3".
    id.resize(plain);
    id.append("-").append(std::to_string(n));
    if (claim(id)) return;
  }
}

ChannelIdMatcher::Assignment ChannelIdMatcher::assign(const EntryTexts& entry) {
  bool added = false;
  const std::uint32_t next = channels();
  // Registered under the number `new_channel` is about to give out, so no channel may be created
  // between reading `next` and that call.
  const std::uint32_t earlier = repeats_.find_or_add(repeat_key(entry), next, added);
  if (!added) return {Outcome::repeat, earlier};
  const std::uint32_t channel = new_channel();
  // Without stored channels there is nothing to match or wait for, so the keys are not computed.
  if (stored_.empty()) {
    mint(channel, entry);
    return {Outcome::assigned, channel};
  }

  // 1. The tvg-id, confirmed by the URL or the name.
  bool waits = false;
  const std::uint64_t url_key = url_key_hash(entry.url);
  const std::uint64_t name_key = name_in_group(entry.group, entry.name);
  if (!entry.tvg_id.empty()) {
    const std::uint64_t bare_name = name_key_hash(entry.name);
    for (std::uint32_t row = by_tvg_.find(hash_text(entry.tvg_id)); row != FlatKeyMap::kNone;
         row = stored_[row].next_same_tvg) {
      const Stored& stored = stored_[row];
      // Skipped before `waits` is set: when every holder of the tvg-id is already matched, waiting
      // could bring nothing and the entry goes on to the other keys.
      if (stored.matched) continue;
      waits = true;
      // The name is compared whatever the group: the tvg-id already ties them.
      if (stored.url_key == url_key || stored.bare_name_key == bare_name) {
        take(channel, row);
        return {Outcome::assigned, channel};
      }
    }
  }
  // 2. The URL key, 3. the name within the group: only keys one stored
  // channel holds.
  for (auto [table, key] : {std::pair{&by_url_, url_key}, std::pair{&by_name_, name_key}}) {
    const std::uint32_t row = table->find(key);
    // The two special values must be ruled out before `row` is used as an index.
    if (row == FlatKeyMap::kNone || row == kAmbiguous || stored_[row].matched) continue;
    take(channel, row);
    return {Outcome::assigned, channel};
  }
  // Reached only when the URL key and the name key found no free row either. No id is minted yet,
  // as the entry may still take a leftover row.
  if (waits) return {Outcome::waiting, channel};
  mint(channel, entry);
  return {Outcome::assigned, channel};
}

// Two waiting entries that share a tvg-id take its free rows in the order of these calls; once the
// rows run out, the rest get new ids.
void ChannelIdMatcher::assign_waiting(std::uint32_t channel, const EntryTexts& entry) {
  for (std::uint32_t row = by_tvg_.find(hash_text(entry.tvg_id)); row != FlatKeyMap::kNone;
       row = stored_[row].next_same_tvg) {
    if (!stored_[row].matched) {
      take(channel, row);
      return;
    }
  }
  mint(channel, entry);
}

std::vector<std::string> ChannelIdMatcher::unmatched_stored() const {
  std::vector<std::string> ids;
  for (const Stored& row : stored_)
    if (!row.matched) ids.emplace_back(stored_id(row));
  return ids;
}

std::vector<std::string> assign_provider_ids(const std::vector<M3uEntry>& entries,
                                             const std::vector<StoredEntry>& stored,
                                             std::vector<std::string>* unmatched) {
  // The result only views the entry's texts, so `entries` and `stored` must stay unchanged while
  // the matcher works on them.
  auto texts = [](const M3uEntry& e) { return EntryTexts{e.name, e.url, e.tvg_id, e.group}; };
  ChannelIdMatcher matcher;
  std::int64_t order = 0;
  for (const auto& row : stored) matcher.add_stored(row.provider_id, texts(row.entry), order++);
  std::vector<std::uint32_t> channel_of(entries.size());
  std::vector<std::uint32_t> waiting;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto assigned = matcher.assign(texts(entries[i]));
    // A repeat gets its earlier channel's number, so both entries end up with the same id in the
    // result.
    channel_of[i] = assigned.channel;
    if (assigned.outcome == ChannelIdMatcher::Outcome::waiting) waiting.push_back(static_cast<std::uint32_t>(i));
  }
  // Must follow the whole first pass: a later entry may match a row by URL or name, and only what
  // is left is open to the waiting ones.
  for (std::uint32_t i : waiting) matcher.assign_waiting(channel_of[i], texts(entries[i]));
  std::vector<std::string> ids;
  ids.reserve(entries.size());
  // Copied out after the last id is set, when the views can no longer move.
  for (std::uint32_t channel : channel_of) ids.emplace_back(matcher.id_of(channel));
  if (unmatched) *unmatched = matcher.unmatched_stored();
  return ids;
}

}  // namespace zelmo::sync
