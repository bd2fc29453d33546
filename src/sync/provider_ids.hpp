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

#include <string>
#include <string_view>
#include <vector>

#include "sync/m3u_parser.hpp"

namespace zelmo::sync {

// The stream-id candidate of rule 1, or empty.
std::string xtream_style_id(std::string_view url);

// The hash candidate of rule 3.
std::string hashed_id(std::string_view name, std::string_view url);

// One provider id per entry, in entry order.
std::vector<std::string> assign_provider_ids(const std::vector<M3uEntry>& entries);

}  // namespace zelmo::sync
