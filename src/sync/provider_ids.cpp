#include "sync/provider_ids.hpp"

#include <cstdint>
#include <unordered_map>

namespace zelmo::sync {
namespace {

bool all_digits(std::string_view text) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::vector<std::string_view> path_segments(std::string_view url) {
  std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return {};
  std::string_view path = rest.substr(slash);
  path = path.substr(0, path.find_first_of("?#"));
  std::vector<std::string_view> segments;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    if (next > pos) segments.push_back(path.substr(pos, next - pos));
    pos = next + 1;
  }
  return segments;
}

// Which candidate key an entry uses and whether all its holders share a URL.
struct KeyUse {
  std::string_view url;
  bool shared_url = true;
};

using KeyTable = std::unordered_map<std::string, KeyUse>;

void note(KeyTable& table, const std::string& key, std::string_view url) {
  if (key.empty()) return;
  auto [it, fresh] = table.try_emplace(key, KeyUse{url, true});
  if (!fresh && it->second.url != url) it->second.shared_url = false;
}

bool usable(const KeyTable& table, const std::string& key) {
  if (key.empty()) return false;
  auto it = table.find(key);
  return it != table.end() && it->second.shared_url;
}

}  // namespace

std::string xtream_style_id(std::string_view url) {
  auto segments = path_segments(url);
  if (segments.size() < 3) return {};
  std::string_view last = segments.back();
  std::string_view id = last.substr(0, last.find('.'));
  if (!all_digits(id)) return {};
  if (segments.size() >= 4) {
    std::string_view kind = segments[segments.size() - 4];
    if (kind == "live") return std::string(id);
    if (kind == "movie") return "movie-" + std::string(id);
    if (kind == "series") return "series-" + std::string(id);
  }
  // The short live form of Xtream playlists: /<user>/<pass>/<id>.
  if (segments.size() == 3) return std::string(id);
  return {};
}

std::string hashed_id(std::string_view name, std::string_view url) {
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
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id = "m3u-";
  for (int shift = 60; shift >= 0; shift -= 4) id.push_back(kHex[(hash >> shift) & 0xF]);
  return id;
}

std::vector<std::string> assign_provider_ids(const std::vector<M3uEntry>& entries) {
  std::vector<std::string> xtream(entries.size());
  KeyTable xtream_keys, tvg_keys;
  xtream_keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    xtream[i] = xtream_style_id(entries[i].url);
    note(xtream_keys, xtream[i], entries[i].url);
    if (!entries[i].tvg_id.empty()) note(tvg_keys, "tvg-" + entries[i].tvg_id, entries[i].url);
  }
  std::vector<std::string> ids(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (usable(xtream_keys, xtream[i])) {
      ids[i] = std::move(xtream[i]);
      continue;
    }
    if (!entries[i].tvg_id.empty()) {
      std::string tvg = "tvg-" + entries[i].tvg_id;
      if (usable(tvg_keys, tvg)) {
        ids[i] = std::move(tvg);
        continue;
      }
    }
    ids[i] = hashed_id(entries[i].name, entries[i].url);
  }
  return ids;
}

}  // namespace zelmo::sync
