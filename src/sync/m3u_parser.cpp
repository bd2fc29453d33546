/*
 * Turns M3U playlist text into entries, either whole or chunk by chunk. Chunks enter through
 * `feed`, which holds text back from the first non-ASCII byte until an encoding can be chosen;
 * `split` then cuts lines, `line` decodes them and decides whether the body is a playlist, and
 * directives fill one shared entry that the next stream line completes and sends to the sink.
 * State carries over between chunks, so they must come in body order, with `finish` called after
 * the last one to read what is still buffered.
 */
#include "sync/m3u_parser.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "base/ascii_text.hpp"
#include "base/utf8.hpp"
#include "base/windows_1252.hpp"

namespace zelmo::sync {
namespace {

using base::ascii_lower;
using base::equals_nocase;
using base::starts_with_nocase;

// A line longer than this is not a playlist line; holding it whole would let
// a hostile body grow the buffer without end.
constexpr std::size_t kMaxLineBytes = 1024 * 1024;

// Character classes as tables: they are asked for every byte of a
// playlist, and a lookup beats a chain of comparisons.
enum : std::uint8_t { kBlank = 1, kKey = 2 };
// Built at compile time. Bytes from 0x80 up belong to neither class, so a non-ASCII byte ends a
// key and is never trimmed.
constexpr auto kClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (unsigned char c : {' ', '\t', '\r', '\n', '\f', '\v'}) classes[c] = kBlank;
  for (int c = 0; c < 256; ++c)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == ':')
      classes[c] = kKey;
  return classes;
}();

// The cast matters: where plain `char` is signed, a byte above 0x7F would become a negative index.
inline bool is_blank(char c) { return kClasses[static_cast<unsigned char>(c)] & kBlank; }
inline bool is_key_char(char c) { return kClasses[static_cast<unsigned char>(c)] & kKey; }

inline std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Reads `key = value` at `pos` (blanks already skipped). On success moves
// `pos` past the value; a value that opens a quote and never closes it runs
// to the end of the text. `key` is as written, `value` trimmed.
bool read_attribute(std::string_view text, std::size_t& pos, std::string_view& key, std::string_view& value) {
  // Works on a copy of `pos`, so a failed read leaves `pos`, `key` and `value` as they were and
  // the caller can skip the token itself.
  std::size_t p = pos;
  while (p < text.size() && is_key_char(text[p])) ++p;
  if (p == pos) return false;
  std::string_view k = text.substr(pos, p - pos);
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  if (p >= text.size() || text[p] != '=') return false;
  ++p;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  std::string_view v;
  if (p < text.size() && (text[p] == '"' || text[p] == '\'')) {
    char quote = text[p++];
    std::size_t close = text.find(quote, p);
    // Treating the end of the text as the closing quote needs the `min` below, which keeps `pos`
    // from passing the end by one.
    if (close == std::string_view::npos) close = text.size();
    v = text.substr(p, close - p);
    p = std::min(close + 1, text.size());
  } else {
    // An unquoted value stops at a comma too: `tvg-id=a1,News` gives `a1` and leaves the comma for
    // `scan_extinf` to find.
    std::size_t end = p;
    while (end < text.size() && !is_blank(text[end]) && text[end] != ',') ++end;
    v = text.substr(p, end - p);
    p = end;
  }
  key = k;
  value = trim(v);
  pos = p;
  return true;
}

// `text` trimmed, with every run of blanks made one space, into `out`.
void assign_collapsed(std::string& out, std::string_view text) {
  text = trim(text);
  bool plain = true;
  for (std::size_t i = 0; i < text.size() && plain; ++i)
    if (is_blank(text[i]) && (text[i] != ' ' || is_blank(text[i + 1]))) plain = false;  // trimmed: i + 1 exists
  if (plain) {
    out.assign(text);
    return;
  }
  // `text` must not be a view into `out`, which is overwritten from here on while `text` is still
  // being read.
  out.clear();
  out.reserve(text.size());
  for (char c : text) {
    if (is_blank(c) && !out.empty() && out.back() == ' ') continue;
    out.push_back(is_blank(c) ? ' ' : c);
  }
}

// Takes an #EXTINF text apart without copying it: `on_attribute(key, value)`
// for each attribute in order (keys as written), the name into `name`.
// Answers the duration (-1 when absent) and whether a comma was found.
template <class OnAttribute>
std::pair<double, bool> scan_extinf(std::string_view text, std::string& name, OnAttribute&& on_attribute) {
  double duration = -1;
  bool has_comma = false;
  std::size_t pos = 0;
  while (pos < text.size() && is_blank(text[pos])) ++pos;
  std::size_t end = pos;
  while (end < text.size() && !is_blank(text[end]) && text[end] != ',') ++end;
  if (end > pos) {
    // from_chars, not strtod: the window's toolkit sets the user's locale,
    // where "10.5" may not be a number.
    std::string_view number = text.substr(pos, end - pos);
    if (number.starts_with('+')) number.remove_prefix(1);
    double d = 0;
    auto [stop, ec] = std::from_chars(number.data(), number.data() + number.size(), d);
    // The whole token must be a number. In `tvg-id="x",News` the duration is missing; `pos` then
    // stays put and the same token is read as an attribute below.
    if (!number.empty() && ec == std::errc() && stop == number.data() + number.size()) {
      duration = d;
      pos = end;
    }
  }
  std::string_view key, value;
  while (pos < text.size()) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    if (pos >= text.size()) break;
    // Only a comma between tokens gets here, since `read_attribute` consumes those inside quotes:
    // `-1 group-title="A, B",News` has the name `News`. An unclosed quote swallows the comma as
    // well, and the name stays empty.
    if (text[pos] == ',') {
      has_comma = true;
      ++pos;
      break;
    }
    // Either branch moves `pos` on: a successful read takes at least a key, and a failed one skips
    // the current character, which is neither blank nor comma. The loop therefore ends.
    if (read_attribute(text, pos, key, value)) {
      on_attribute(key, value);
    } else {
      while (pos < text.size() && !is_blank(text[pos]) && text[pos] != ',') ++pos;
    }
  }
  name.clear();
  if (!has_comma) return {duration, has_comma};

  std::string_view rest = text.substr(pos);
  // Without an '=' no attribute can follow the name: the usual case.
  if (rest.find('=') == std::string_view::npos) {
    assign_collapsed(name, rest);
    return {duration, has_comma};
  }
  // Some generators write attributes after the name; take them out of it.
  std::string kept;
  std::size_t p = 0;
  while (p < rest.size()) {
    std::size_t at = p;
    // A key may start only at the front or after a blank, so the tail of a word in the name is not
    // taken for one.
    bool boundary = at == 0 || is_blank(rest[at - 1]);
    if (boundary && is_key_char(rest[at])) {
      std::size_t probe = at;
      std::size_t key_end = at;
      while (key_end < rest.size() && is_key_char(rest[key_end])) ++key_end;
      std::size_t eq = key_end;
      while (eq < rest.size() && (rest[eq] == ' ' || rest[eq] == '\t')) ++eq;
      std::size_t quote = eq + 1;
      while (quote < rest.size() && (rest[quote] == ' ' || rest[quote] == '\t')) ++quote;
      // After the name, only attributes with a closed quote are taken out. A title such as `E=mc2`
      // stays whole, and a lone quote cannot swallow the rest of the name. `News tvg-id="n1" HD`
      // leaves `News  HD`, which collapses to `News HD`.
      bool quoted = eq < rest.size() && rest[eq] == '=' && quote < rest.size() &&
                    (rest[quote] == '"' || rest[quote] == '\'') && rest.find(rest[quote], quote + 1) != rest.npos;
      if (quoted && read_attribute(rest, probe, key, value)) {
        on_attribute(key, value);
        p = probe;
        continue;
      }
    }
    kept.push_back(rest[p]);
    ++p;
  }
  // Blanks left where attributes were taken out collapse to one.
  assign_collapsed(name, kept);
  return {duration, has_comma};
}

// How many bytes at the front of `text` are ASCII, a word at a time: most
// playlists are ASCII throughout, and then no line needs decoding.
std::size_t ascii_prefix_length(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    // `memcpy` reads the word at any alignment. The mask tests the top bit of all eight bytes but
    // not which one is set, so the byte loop finds the exact place: with the first non-ASCII byte
    // at 10, this loop stops at 8 and the next at 10.
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

bool is_ascii(std::string_view text) { return ascii_prefix_length(text) == text.size(); }

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reads a leading decimal integer and ignores what follows it, so `7 days` gives 7. Empty text,
// text without a leading number and values outside `int` give none.
std::optional<int> to_int(std::string_view text) {
  text = trim(text);
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// `key` must be in lower case, as `parse_attributes` stores keys. Of duplicates the first wins.
// The pointer refers into `attributes` and lasts only while that is unchanged.
const std::string* find(const M3uAttributes& attributes, std::string_view key) {
  for (const auto& [k, v] : attributes)
    if (k == key) return &v;
  return nullptr;
}

// Puts one #EXTINF attribute into its field; a later attribute of the same
// field wins. Keys are told apart by length first, so most take one
// comparison.
void apply_attribute(M3uEntry& entry, std::string_view key, std::string_view value) {
  switch (key.size()) {
    case 6:
      if (base::equals_nocase(key, "tvg-id")) entry.tvg_id.assign(value);
      break;
    case 7:
      if (base::equals_nocase(key, "catchup")) {
        entry.catchup.assign(value);
      } else if (base::equals_nocase(key, "tvg-rec")) {
        // `tvg-rec` and `timeshift` share this field, so an unreadable value leaves alone what the
        // other may have set.
        if (auto days = to_int(value)) entry.archive_days = days;
      }
      break;
    case 8:
      if (base::equals_nocase(key, "tvg-name")) {
        entry.tvg_name.assign(value);
      } else if (base::equals_nocase(key, "tvg-logo")) {
        entry.tvg_logo.assign(value);
      }
      break;
    case 9:
      if (base::equals_nocase(key, "timeshift")) {
        if (auto days = to_int(value)) entry.archive_days = days;
      }
      break;
    case 11:
      if (base::equals_nocase(key, "group-title")) entry.group.assign(value);
      break;
    case 12:
      if (base::equals_nocase(key, "catchup-type")) {
        entry.catchup.assign(value);
      } else if (base::equals_nocase(key, "catchup-days")) {
        entry.catchup_days = to_int(value);
      }
      break;
    case 14:
      if (base::equals_nocase(key, "catchup-source")) entry.catchup_source.assign(value);
      break;
    default:
      break;
  }
}

// A stream line must name a scheme ("http://", "rtmp://", ...).
bool looks_like_url(std::string_view text) {
  std::size_t colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0 || colon + 3 >= text.size()) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = text[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

}  // namespace

PlaylistEncoding choose_playlist_encoding(std::string_view window, bool at_start) {
  if (at_start && window.starts_with(kByteOrderMark)) return PlaylistEncoding::utf8;
  // Callers may pass more than the window. Cutting it here makes `decode_playlist_text` weigh the
  // same bytes that `feed` collects.
  window = window.substr(0, kPlaylistSniffBytes);
  const auto* p = reinterpret_cast<const unsigned char*>(window.data());
  std::size_t valid = 0;
  std::size_t invalid = 0;
  for (std::size_t i = 0; i < window.size();) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t left = window.size() - i;
    if (base::utf8_lead_length(p[i]) > left) break;  // cut off by the window's end
    if (std::size_t n = base::utf8_sequence_length(p + i, left)) {
      ++valid;
      i += n;
    } else {
      ++invalid;
      // Only one byte is passed over, so a valid sequence right behind a bad byte still counts.
      ++i;
    }
  }
  // A tie stays UTF-8: two invalid against two valid keeps it, three against two makes the body
  // windows-1252.
  return invalid > valid ? PlaylistEncoding::windows_1252 : PlaylistEncoding::utf8;
}

std::string decode_playlist_text(std::string_view bytes) {
  const std::size_t ascii = ascii_prefix_length(bytes);
  if (ascii == bytes.size()) return std::string(bytes);
  if (choose_playlist_encoding(bytes.substr(ascii), ascii == 0) == PlaylistEncoding::windows_1252)
    return base::windows_1252_to_utf8(bytes);
  return base::to_valid_utf8(bytes);
}

M3uAttributes parse_attributes(std::string_view text) {
  M3uAttributes attributes;
  std::size_t pos = 0;
  std::string_view key, value;
  while (pos < text.size()) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    if (pos >= text.size()) break;
    if (read_attribute(text, pos, key, value)) {
      attributes.emplace_back(base::ascii_lower(key), std::string(value));
    } else {
      while (pos < text.size() && !is_blank(text[pos])) ++pos;
    }
  }
  return attributes;
}

ExtinfLine parse_extinf(std::string_view text) {
  ExtinfLine line;
  std::tie(line.duration, line.has_comma) =
      scan_extinf(text, line.name, [&line](std::string_view key, std::string_view value) {
        line.attributes.emplace_back(base::ascii_lower(key), std::string(value));
      });
  return line;
}

M3uParser::M3uParser(EntrySink sink) : sink_(std::move(sink)) {}

std::optional<std::string> M3uParser::epg_url() const {
  // An empty `url-tvg` counts as absent, so `x-tvg-url` still gets its turn.
  for (const char* key : {"url-tvg", "x-tvg-url"})
    if (const auto* value = find(header_, key); value && !value->empty()) return *value;
  return std::nullopt;
}

bool M3uParser::feed(std::string_view chunk) {
  if (chunk.empty() || kind_ == Kind::not_playlist) return kind_ != Kind::not_playlist;
  if (!encoding_) {
    if (sniff_.empty()) {
      const std::size_t ascii = ascii_prefix_length(chunk);
      // ASCII text reads the same in either encoding, so its lines are handled at once. An
      // unfinished last line waits in `partial_` and is joined to what follows the choice.
      split(chunk.substr(0, ascii), true);
      chunk.remove_prefix(ascii);
      if (chunk.empty() || kind_ == Kind::not_playlist) return kind_ != Kind::not_playlist;
      // Must be read before `fed_` is set below. `split` sets it for a non-empty ASCII part, so
      // this is true only when the body's very first byte is non-ASCII.
      sniff_at_start_ = !fed_;
    }
    fed_ = true;
    // Fills the window exactly and leaves the rest for `split`. With 65,000 bytes held and a chunk
    // of 4,096, 536 are taken to reach 65,536 and 3,560 remain.
    const std::size_t take = std::min(chunk.size(), kPlaylistSniffBytes - sniff_.size());
    sniff_.append(chunk.substr(0, take));
    chunk.remove_prefix(take);
    if (sniff_.size() < kPlaylistSniffBytes) return kind_ != Kind::not_playlist;
    decide_encoding();
  }
  split(chunk, is_ascii(chunk));
  return kind_ != Kind::not_playlist;
}

void M3uParser::decide_encoding() {
  // Set before `split` runs, because `line` looks at `encoding_` to decode the lines cut from the
  // window.
  encoding_ = choose_playlist_encoding(sniff_, sniff_at_start_);
  std::string window = std::move(sniff_);
  sniff_.clear();
  split(window, false);
}

void M3uParser::split(std::string_view chunk, bool ascii) {
  if (chunk.empty()) return;
  fed_ = true;
  if (skip_line_feed_) {
    // The CR already ended its line, so an LF at the front here is the second half of that line
    // end.
    skip_line_feed_ = false;
    if (chunk.front() == '\n') chunk.remove_prefix(1);
  }
  // Positions of the next CR and LF; a body with LF ends only finds no CR
  // in one pass over the chunk.
  std::size_t next_cr = chunk.find('\r');
  std::size_t next_lf = chunk.find('\n');
  std::size_t pos = 0;
  while (pos < chunk.size() && kind_ != Kind::not_playlist) {
    // `npos` is the largest value and never below `pos`, so a search that found nothing is not
    // repeated.
    if (next_cr < pos) next_cr = chunk.find('\r', pos);
    if (next_lf < pos) next_lf = chunk.find('\n', pos);
    const std::size_t end = std::min(next_cr, next_lf);
    if (end == std::string_view::npos) {
      std::string_view rest = chunk.substr(pos);
      if (!discarding_) partial_.append(rest);
      if (partial_.size() > kMaxLineBytes) {
        partial_.clear();
        // If nothing has yet marked the body as a playlist, an overlong line rejects it whole.
        // Otherwise just that line is dropped, and with it the entry waiting for a stream line, so
        // that a later URL is not attached to the wrong name.
        if (kind_ == Kind::undecided) {
          kind_ = Kind::not_playlist;
        } else {
          discarding_ = true;
          skip_pending();
        }
      }
      break;
    }
    std::string_view piece = chunk.substr(pos, end - pos);
    pos = end + 1;
    if (chunk[end] == '\r') {
      if (pos == chunk.size()) {
        skip_line_feed_ = true;
      } else if (chunk[pos] == '\n') {
        ++pos;
      }
    }
    if (discarding_) {
      // `piece` is the tail of the overlong line and goes with it; normal reading resumes after
      // this line end.
      discarding_ = false;
      partial_.clear();
      continue;
    }
    if (partial_.empty()) {
      line(piece, ascii);
    } else {
      partial_.append(piece);
      std::string whole = std::move(partial_);
      partial_.clear();
      // `ascii` speaks for the current chunk alone, while the start of this line came from an
      // earlier one, so `line` has to check for itself.
      line(whole, false);
    }
  }
}

bool M3uParser::finish() {
  // A body that ends before the window is full has its encoding chosen from what arrived. This
  // comes before the last line is read, since the held text may continue or end the line in
  // `partial_`.
  if (!encoding_ && !sniff_.empty() && kind_ != Kind::not_playlist) decide_encoding();
  if (kind_ != Kind::not_playlist && !discarding_ && !partial_.empty()) {
    std::string last = std::move(partial_);
    partial_.clear();
    line(last, false);
  }
  if (kind_ == Kind::playlist && pending_) skip_pending();
  // Reached by a body that is empty or holds nothing but blank lines and other comments.
  if (kind_ == Kind::undecided) kind_ = Kind::not_playlist;
  return kind_ == Kind::playlist;
}

// Gives up an entry whose `#EXTINF` was read but which gets no stream line. Without a pending
// entry it does nothing, so callers need not check and none is counted twice.
void M3uParser::skip_pending() {
  if (pending_) {
    pending_ = false;
    ++skipped_;
  }
}

// Resets every field of the shared entry, whose texts have unspecified content after a move to the
// sink. A field added to `M3uEntry` needs resetting here too, or its value carries over to the
// next entry.
void M3uParser::start_entry() {
  pending_ = true;
  M3uEntry& entry = entry_;
  entry.duration = -1;
  for (std::string* text : {&entry.name, &entry.url, &entry.tvg_id, &entry.tvg_name, &entry.tvg_logo, &entry.group,
                            &entry.catchup, &entry.catchup_source, &entry.user_agent, &entry.referrer})
    text->clear();
  entry.catchup_days.reset();
  entry.archive_days.reset();
}

void M3uParser::line(std::string_view raw, bool ascii) {
  if (first_line_) {
    first_line_ = false;
    // Left in place, the mark would hide the `#` of the header from the checks below, and the body
    // would be rejected.
    if (raw.starts_with(kByteOrderMark)) raw.remove_prefix(3);
  }
  // Declared out here because `raw`, and `text` after it, may view it until the function returns.
  std::string decoded;
  if (!ascii && !is_ascii(raw)) {
    decoded = encoding_ == PlaylistEncoding::windows_1252 ? base::windows_1252_to_utf8(raw) : base::to_valid_utf8(raw);
    raw = decoded;
  }
  std::string_view text = trim(raw);
  if (text.empty()) return;

  if (kind_ == Kind::undecided) {
    if (base::starts_with_nocase(text, "#EXTM3U")) {
      kind_ = Kind::playlist;
      header_ = parse_attributes(text.substr(7));
      return;
    }
    if (base::starts_with_nocase(text, "#EXTINF")) {
      // A playlist may lack its header. There is no return here: this line must still go on to
      // `directive` to start its entry.
      kind_ = Kind::playlist;
    } else if (text.front() == '#') {
      return;
    } else {
      kind_ = Kind::not_playlist;
      return;
    }
  }
  if (text.front() == '#') {
    directive(text);
  } else {
    stream_line(text);
  }
}

void M3uParser::directive(std::string_view text) {
  if (base::starts_with_nocase(text, "#EXTINF:") || base::starts_with_nocase(text, "#EXTINF ")) {
    // Has to come before `start_entry` sets `pending_` again; of two `#EXTINF` lines in a row, the
    // first is counted as skipped.
    skip_pending();
    // Filled in place: the attribute values go straight into their fields.
    start_entry();
    M3uEntry& entry = entry_;
    entry.duration = scan_extinf(text.substr(8), entry.name, [&entry](std::string_view key, std::string_view value) {
                       apply_attribute(entry, key, value);
                     }).first;
    // `group-title` wins over an earlier `#EXTGRP`. The `next_` texts serve one entry and are
    // cleared below even when unused, so they do not spread to later ones.
    if (entry.group.empty()) entry.group = std::move(next_group_);
    entry.user_agent = std::move(next_user_agent_);
    entry.referrer = std::move(next_referrer_);
    next_group_.clear();
    next_user_agent_.clear();
    next_referrer_.clear();
    return;
  }
  if (base::starts_with_nocase(text, "#EXTGRP:")) {
    std::string group(trim(text.substr(8)));
    if (pending_) {
      // After the `#EXTINF` line a group only fills a gap, so the first one holds; ahead of it, a
      // later `#EXTGRP` replaces an earlier one.
      if (entry_.group.empty()) entry_.group = std::move(group);
    } else {
      next_group_ = std::move(group);
    }
    return;
  }
  if (base::starts_with_nocase(text, "#EXTVLCOPT:")) {
    std::string_view option = trim(text.substr(11));
    // Splits at the first `=`, so the value may contain more of them.
    std::size_t eq = option.find('=');
    if (eq == std::string_view::npos) return;
    std::string key = base::ascii_lower(trim(option.substr(0, eq)));
    std::string value(trim(option.substr(eq + 1)));
    if (key == "http-user-agent") {
      (pending_ ? entry_.user_agent : next_user_agent_) = std::move(value);
    } else if (key == "http-referrer" || key == "http-referer") {
      (pending_ ? entry_.referrer : next_referrer_) = std::move(value);
    }
  }
}

void M3uParser::stream_line(std::string_view text) {
  if (!pending_) {
    // A stream line without its #EXTINF carries no name to show.
    ++skipped_;
    return;
  }
  // Cleared before the checks, so each `#EXTINF` serves one stream line at most, and a second URL
  // below it is counted as skipped.
  pending_ = false;
  M3uEntry& entry = entry_;
  if (entry.name.empty()) entry.name = entry.tvg_name;
  if (entry.name.empty() || !looks_like_url(text)) {
    ++skipped_;
    return;
  }
  entry.url.assign(text);
  // Counted before the sink runs, so a callback that asks `entries()` finds this entry included.
  ++entries_;
  sink_(std::move(entry));
}

}  // namespace zelmo::sync
