#pragma once
// Stable provider ids for playlist entries. A channel's stored key is the
// source id, "_" and this id, and the user's favourites, hidden channels,
// groups and recordings hang on that key, so the same entry must get the
// same id on every sync of the same playlist, whatever its position.
//
// The rule, first candidate that is usable wins:
//   1. The stream id of an Xtream-style URL (`/live/<user>/<pass>/<id>.ts`,
//      `/<user>/<pass>/<id>`): "<id>" for live streams, "movie-<id>" and
//      "series-<id>" for `/movie/` and `/series/` links. Live ids match those
//      of the Xtream sync, so catch-up and the guide treat both alike.
//   2. "tvg-" and the entry's `tvg-id`.
//   3. "m3u-" and a 64-bit FNV-1a hash of the name and the URL, in hex.
// A candidate is usable when every entry that has it shares one stream URL:
// the same stream listed in two groups keeps one id (the caller merges the
// two into one channel with both categories), while two different streams
// that share a `tvg-id` (HD and SD variants, say) fall through to the next
// candidate. None of this depends on the order of the entries.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/m3u_parser.hpp"

namespace zelmo::sync {

// The stream-id candidate of rule 1, or empty.
std::string xtream_style_id(std::string_view url);

// The hash candidate of rule 3.
std::string hashed_id(std::string_view name, std::string_view url);

enum class IdRule : std::uint8_t { xtream, tvg, hash };

struct IdChoice {
  IdRule rule = IdRule::hash;
  // The first entry with the same id (the entry itself when it is the
  // first), so callers merge repeats without keeping the id texts.
  std::uint32_t first = 0;
};

// The id `rule` gives an entry, appended to `out`.
void append_provider_id(IdRule rule, std::string_view name, std::string_view url, std::string_view tvg_id,
                        std::string& out);

// The texts of one entry that the rule looks at.
struct EntryTexts {
  std::string_view name;
  std::string_view url;
  std::string_view tvg_id;
};

// The rule over entries held anywhere: `texts(i)` gives the texts of entry
// i, which must stay in place while the assigner lives. Nothing is copied:
// the tables hold entry numbers, so a large playlist's tables stay small
// enough to be probed in cache.
class ProviderIdAssigner {
 public:
  using Texts = std::function<EntryTexts(std::uint32_t)>;
  ProviderIdAssigner(std::uint32_t count, Texts texts);

  // Call for the entries in order, 0 first.
  IdChoice choose(std::uint32_t index);

 private:
  // Open addressing keyed by a hash, each slot naming the first entry with
  // its key; whether another entry has the same key is asked of the caller.
  class KeyTable {
   public:
    void size_for(std::uint32_t keys);
    bool empty() const { return slots_.empty(); }
    // The slot of the key that `same(entry)` recognises, or null.
    template <class Same>
    std::uint32_t* find(std::uint64_t hash, const Same& same);
    // The same, after adding `entry` as the key's first entry when absent;
    // `fresh` tells which.
    template <class Same>
    std::uint32_t& find_or_add(std::uint64_t hash, std::uint32_t entry, const Same& same, bool& fresh);

    // A slot's value: the first entry plus one (0: empty), and a mark set
    // when entries with the key have different stream URLs.
    static constexpr std::uint32_t kMixedUrls = 0x8000'0000u;
    static std::uint32_t first_entry(std::uint32_t value) { return (value & ~kMixedUrls) - 1; }

   private:
    struct Slot {
      std::uint32_t tag = 0;  // the hash's high half
      std::uint32_t value = 0;
    };
    // The key's slot, or the empty slot where it would go.
    template <class Same>
    Slot& probe(std::uint64_t hash, const Same& same);

    std::vector<Slot> slots_;
  };

  // Notes every entry's candidate of `rule` (xtream or tvg) in `table`.
  void note_all(IdRule rule, KeyTable& table);

  std::uint32_t count_;
  Texts texts_;
  KeyTable xtream_, tvg_, hashed_;
};

// One provider id per entry, in entry order.
std::vector<std::string> assign_provider_ids(const std::vector<M3uEntry>& entries);

}  // namespace zelmo::sync
