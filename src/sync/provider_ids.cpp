#include "sync/provider_ids.hpp"

#include <functional>

#include "platform/huge_pages.hpp"

namespace zelmo::sync {
namespace {

bool all_digits(std::string_view text) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Rule 1's candidate as views: `prefix` + `digits`; empty digits: none.
struct XtreamCandidate {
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
    if (end > start + 1) segments[count++] = path.substr(start + 1, end - start - 1);
    end = start;
  }
  if (count < 3) return {};
  std::string_view id = segments[0].substr(0, segments[0].find('.'));
  if (!all_digits(id)) return {};
  if (count == 3) return {"", id};  // the short live form: /<user>/<pass>/<id>
  std::string_view kind = segments[3];
  if (kind == "live") return {"", id};
  if (kind == "movie") return {"movie-", id};
  if (kind == "series") return {"series-", id};
  return {};
}

bool same_candidate(const XtreamCandidate& a, const XtreamCandidate& b) {
  return a.digits == b.digits && a.prefix == b.prefix;
}

std::uint64_t fnv1a(std::string_view name, std::string_view url) {
  std::uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](std::string_view text) {
    for (unsigned char c : text) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
  };
  mix(name);
  mix(std::string_view("\n", 1));
  mix(url);
  return hash;
}

void append_hashed_id(std::string_view name, std::string_view url, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t hash = fnv1a(name, url);
  out += "m3u-";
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

void append_provider_id(IdRule rule, std::string_view name, std::string_view url, std::string_view tvg_id,
                        std::string& out) {
  switch (rule) {
    case IdRule::xtream: {
      XtreamCandidate candidate = xtream_candidate(url);
      out.append(candidate.prefix).append(candidate.digits);
      return;
    }
    case IdRule::tvg:
      out.append("tvg-").append(tvg_id);
      return;
    case IdRule::hash:
      append_hashed_id(name, url, out);
      return;
  }
}

// At most four of five slots in use: linear probing stays short, and 200,000
// keys still fit in 2^18 slots (2 MB).
void ProviderIdAssigner::KeyTable::size_for(std::uint32_t keys) {
  std::size_t slots = 1024;
  while (slots * 4 < std::size_t{keys} * 5) slots *= 2;
  slots_.reserve(slots);
  platform::advise_huge_pages(slots_.data(), slots * sizeof(Slot));
  slots_.resize(slots);
}

template <class Same>
ProviderIdAssigner::KeyTable::Slot& ProviderIdAssigner::KeyTable::probe(std::uint64_t hash, const Same& same) {
  const std::size_t mask = slots_.size() - 1;
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.value == 0 || (slot.tag == tag && same(first_entry(slot.value)))) return slot;
  }
}

template <class Same>
std::uint32_t* ProviderIdAssigner::KeyTable::find(std::uint64_t hash, const Same& same) {
  Slot& slot = probe(hash, same);
  return slot.value == 0 ? nullptr : &slot.value;
}

template <class Same>
std::uint32_t& ProviderIdAssigner::KeyTable::find_or_add(std::uint64_t hash, std::uint32_t entry, const Same& same,
                                                         bool& fresh) {
  Slot& slot = probe(hash, same);
  fresh = slot.value == 0;
  if (fresh) slot = {static_cast<std::uint32_t>(hash >> 32), entry + 1};
  return slot.value;
}

ProviderIdAssigner::ProviderIdAssigner(std::uint32_t count, Texts texts) : count_(count), texts_(std::move(texts)) {
  note_all(IdRule::xtream, xtream_);
}

void ProviderIdAssigner::note_all(IdRule rule, KeyTable& table) {
  table.size_for(count_);
  for (std::uint32_t i = 0; i < count_; ++i) {
    const std::string_view url = texts_(i).url;
    bool fresh = false;
    std::uint32_t* value = nullptr;
    if (rule == IdRule::xtream) {
      XtreamCandidate candidate = xtream_candidate(url);
      if (candidate.digits.empty()) continue;
      value = &table.find_or_add(
          candidate.hash(), i,
          [&](std::uint32_t j) { return same_candidate(xtream_candidate(texts_(j).url), candidate); }, fresh);
    } else {
      const std::string_view tvg_id = texts_(i).tvg_id;
      if (tvg_id.empty()) continue;
      value = &table.find_or_add(
          std::hash<std::string_view>{}(tvg_id), i, [&](std::uint32_t j) { return texts_(j).tvg_id == tvg_id; }, fresh);
    }
    if (!fresh && texts_(KeyTable::first_entry(*value)).url != url) *value |= KeyTable::kMixedUrls;
  }
}

IdChoice ProviderIdAssigner::choose(std::uint32_t index) {
  const EntryTexts entry = texts_(index);
  if (XtreamCandidate candidate = xtream_candidate(entry.url); !candidate.digits.empty()) {
    const std::uint32_t* value = xtream_.find(
        candidate.hash(), [&](std::uint32_t j) { return same_candidate(xtream_candidate(texts_(j).url), candidate); });
    if (value && !(*value & KeyTable::kMixedUrls)) return {IdRule::xtream, KeyTable::first_entry(*value)};
  }
  if (!entry.tvg_id.empty()) {
    // Only entries whose stream id is not usable get here: the tvg-ids are
    // noted the first time one does, which most Xtream playlists never see.
    if (tvg_.empty()) note_all(IdRule::tvg, tvg_);
    const std::uint32_t* value = tvg_.find(std::hash<std::string_view>{}(entry.tvg_id),
                                           [&](std::uint32_t j) { return texts_(j).tvg_id == entry.tvg_id; });
    if (value && !(*value & KeyTable::kMixedUrls)) return {IdRule::tvg, KeyTable::first_entry(*value)};
  }
  // Equal hashes give equal ids, so the hash itself is the key.
  if (hashed_.empty()) hashed_.size_for(count_);
  const std::uint64_t hash = fnv1a(entry.name, entry.url);
  bool fresh = false;
  const std::uint32_t value = hashed_.find_or_add(
      hash, index,
      [&](std::uint32_t j) {
        const EntryTexts other = texts_(j);
        return fnv1a(other.name, other.url) == hash;
      },
      fresh);
  return {IdRule::hash, KeyTable::first_entry(value)};
}

std::vector<std::string> assign_provider_ids(const std::vector<M3uEntry>& entries) {
  ProviderIdAssigner assigner(static_cast<std::uint32_t>(entries.size()), [&entries](std::uint32_t i) {
    return EntryTexts{entries[i].name, entries[i].url, entries[i].tvg_id};
  });
  std::vector<std::string> ids(entries.size());
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    const M3uEntry& entry = entries[i];
    append_provider_id(assigner.choose(i).rule, entry.name, entry.url, entry.tvg_id, ids[i]);
  }
  return ids;
}

}  // namespace zelmo::sync
