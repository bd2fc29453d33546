#pragma once
// Stable provider ids for playlist entries. A channel's stored key is the
// source id, "_" and this id, and the user's favourites, hidden channels,
// groups and recordings hang on that key, so an entry that is still in the
// playlist must keep its id whatever the provider changed around it: its
// position, its URL's tokens, its name, a second entry sharing its tvg-id.
//
// The rule. The source's stored channels are read first; each new entry, in
// playlist order, takes the first that applies:
//   0. A repeat of an earlier entry of this sync (the same stream URL, and
//      the same name unless the URL carries an Xtream stream id) is the same
//      channel: its group is added to that channel's groups.
//   1. tvg-id: an unmatched stored channel with the entry's tvg-id (its
//      `epg_channel_id`) whose URL key or name key (below; whatever the
//      group) also agrees, the first such in stored provider order. When
//      stored channels have the tvg-id but none agrees otherwise, the entry
//      waits until the end of the playlist (step 4), so that the entry that
//      held the id (the HD one of an HD/SD pair, listed later) keeps it.
//   2. URL key: the one stored channel with the entry's URL key.
//   3. Name key within the group: the one stored channel of the entry's
//      group with the entry's name key.
//   4. After the last entry, each waiting entry takes the first unmatched
//      stored channel with its tvg-id, in stored provider order.
// A match reuses the stored id, and each stored channel is matched at most
// once. An entry that matches nothing gets a new id, the first of these
// that no stored channel and no entry of this sync holds:
//   a. the stream id of an Xtream-style URL (`/live/<user>/<pass>/<id>.ts`,
//      `/<user>/<pass>/<id>`): "<id>" for live streams, "movie-<id>" and
//      "series-<id>" for `/movie/` and `/series/` links (live ids match
//      those of the Xtream sync, so catch-up and the guide treat both alike);
//   b. "tvg-" and the entry's tvg-id;
//   c. "m3u-" and a 64-bit FNV-1a hash of the name and the URL, in hex,
//      with "-2", "-3", ... added while that too is held.
// So the first holder of a tvg-id keeps the plain id and a later variant
// sharing it gets its own. Stored channels not matched are the ones the
// provider no longer lists.
//
// Keys:
//   - URL key: host (lower case) and port, then the path without its query,
//     its fragment and its token-like segments. A segment is token-like when
//     the part of it before a short extension (".ts", ".m3u8": 1 to 5
//     letters or digits after the last dot) is 16 or more hex digits, or 20
//     or more characters of [A-Za-z0-9_=+.-] with a digit, a lower-case and
//     an upper-case letter among them (base64 and JWT-like tokens), and the
//     two user and password segments of an Xtream-style URL are token-like
//     too. The scheme is left out (a provider moving to https is the same
//     stream).
//   - Name key: the name trimmed, runs of blanks made one space, ASCII
//     letters in lower case (other letters are compared as they are).
// A URL key or a name key held by more than one stored channel is not used
// (two streams that differ only in their query would both claim one row).
// Keys are compared by their 64-bit hashes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/m3u_parser.hpp"

namespace zelmo::sync {

// The stream-id candidate of rule a, or empty.
std::string xtream_style_id(std::string_view url);

// The hash candidate of rule c.
std::string hashed_id(std::string_view name, std::string_view url);

// The keys of the rule, as texts.
std::string url_match_key(std::string_view url);
std::string name_match_key(std::string_view name);
bool is_token_like_segment(std::string_view segment);

// The texts of an entry, or of a stored channel, that the rule looks at.
// `group`: the group's name, empty for none.
struct EntryTexts {
  std::string_view name;
  std::string_view url;
  std::string_view tvg_id;
  std::string_view group = {};
};

// A 64-bit key to a 32-bit value, open addressing; key 0 is taken as 1.
class FlatKeyMap {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  void reserve(std::size_t keys);
  // The value of `key`, or kNone.
  std::uint32_t find(std::uint64_t key) const;
  // Adds `key` with `value` unless present; answers the stored value.
  std::uint32_t& find_or_add(std::uint64_t key, std::uint32_t value, bool& added);
  std::size_t size() const { return used_; }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t value = 0;
  };
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// The rule over one sync: stored channels first, then the entries in order.
class ChannelIdMatcher {
 public:
  // Room for `stored` stored channels and as many entries, so the tables
  // are not grown while they fill.
  void reserve(std::size_t stored);
  // A stored channel; `provider_id` is its key without the source's prefix,
  // `order` its place in the playlist it was stored from (channels sharing
  // a tvg-id are tried in this order, whatever order they are added in).
  void add_stored(std::string_view provider_id, const EntryTexts& texts, std::int64_t order = 0);

  enum class Outcome : std::uint8_t {
    assigned,  // `channel` is a new channel, its id known
    repeat,    // `channel` is the earlier channel the entry repeats
    waiting,   // `channel` is a new channel; its id comes from `assign_waiting`
  };
  struct Assignment {
    Outcome outcome = Outcome::assigned;
    std::uint32_t channel = 0;  // channels are numbered 0, 1, ... in order of first appearance
  };
  Assignment assign(const EntryTexts& entry);
  // After the last `assign`: the id of a waiting channel, in their order.
  void assign_waiting(std::uint32_t channel, const EntryTexts& entry);

  std::uint32_t channels() const { return static_cast<std::uint32_t>(channel_ids_.size()); }
  std::string_view id_of(std::uint32_t channel) const;
  bool from_stored(std::uint32_t channel) const { return channel_row_[channel] != FlatKeyMap::kNone; }
  // The stored channel whose id `channel` took, numbered in the order they
  // were added; FlatKeyMap::kNone for a new id.
  std::uint32_t stored_row_of(std::uint32_t channel) const { return channel_row_[channel]; }
  // Stored channels no entry matched, once every id is assigned.
  std::vector<std::string> unmatched_stored() const;
  std::size_t stored() const { return stored_.size(); }

 private:
  struct Stored {
    std::uint32_t id_offset = 0;
    std::uint32_t id_size = 0;
    std::uint64_t url_key = 0;
    std::uint64_t name_key = 0;       // within its group
    std::uint64_t bare_name_key = 0;  // whatever its group
    std::int64_t order = 0;
    std::uint32_t next_same_tvg = FlatKeyMap::kNone;
    bool matched = false;
  };
  std::string_view stored_id(const Stored& row) const { return {stored_ids_.data() + row.id_offset, row.id_size}; }
  std::uint32_t new_channel();
  void take(std::uint32_t channel, std::uint32_t row);
  void mint(std::uint32_t channel, const EntryTexts& entry);
  void set_id(std::uint32_t channel, std::string_view id);

  std::vector<Stored> stored_;
  std::string stored_ids_;
  FlatKeyMap by_tvg_;       // first stored row of a tvg-id; the rest chained
  // kAmbiguous when held by several stored channels.
  static constexpr std::uint32_t kAmbiguous = FlatKeyMap::kNone - 1;
  FlatKeyMap by_url_;
  FlatKeyMap by_name_;      // name key within its group
  FlatKeyMap taken_;        // every id held, stored or assigned, by hash
  FlatKeyMap repeats_;      // repeat key -> channel
  struct Span {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };
  std::string channel_id_text_;
  std::vector<Span> channel_ids_;  // into channel_id_text_; a waiting channel's is set last
  std::vector<std::uint32_t> channel_row_;
};

// One provider id per entry, in entry order, by the rule above with the
// `stored` channels (provider id and texts) as the source's stored ones.
struct StoredEntry {
  std::string provider_id;
  M3uEntry entry;
};
// `unmatched`, when given, receives the provider ids of the stored channels
// no entry matched.
std::vector<std::string> assign_provider_ids(const std::vector<M3uEntry>& entries,
                                             const std::vector<StoredEntry>& stored = {},
                                             std::vector<std::string>* unmatched = nullptr);

}  // namespace zelmo::sync
