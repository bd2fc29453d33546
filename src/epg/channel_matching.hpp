#pragma once
// Which library channels receive the programmes of each feed channel: the
// key to stream-ids lookup built from the channel mappings, the channel-name
// normaliser, and the optional matching by the feed's display names.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "epg/epg_records.hpp"

namespace zelmo::epg {

// Lets the maps be searched with a string_view, without building a string
// per programme.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

template <class Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

using ChannelLookup = TextMap<std::vector<std::string>>;
using DisplayNameMap = TextMap<std::string>;

std::string normalize_channel_name(std::string_view name);
std::string keep_alphanumeric_and_plus(std::string_view text);

ChannelLookup build_channel_lookup(std::vector<ChannelMapping> mappings);
ChannelLookup dedupe_channel_lookup(ChannelLookup lookup);

void register_display_name(DisplayNameMap& names, std::string_view display_name, std::string_view channel_id);
ChannelLookup merge_display_names(ChannelLookup lookup, const DisplayNameMap& names);

// The list under the channel attribute itself, else under its normalised
// form, else null. Serves every lookup whose keys are texts.
template <class List>
const List* find_channel_streams(const TextMap<List>& lookup, std::string_view channel) {
  if (auto it = lookup.find(channel); it != lookup.end()) return &it->second;
  if (auto it = lookup.find(normalize_channel_name(channel)); it != lookup.end()) return &it->second;
  return nullptr;
}

}  // namespace zelmo::epg
