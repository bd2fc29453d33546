/*
 * Reads mpv option entries as text and cleans whole lists of them. The name helpers return views
 * into the caller's string, so a result must not outlive it. The list filter makes one pass that
 * keeps the surviving entries in order and collects stream pairs on the side, then writes the
 * merged entry into a reserved slot.
 */
#include "base/mpv_args.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/log.hpp"

namespace zelmo::base {

std::string_view without_option_dashes(std::string_view entry) {
  while (!entry.empty() && entry.front() == '-') entry.remove_prefix(1);
  return entry;
}

std::string_view option_name(std::string_view entry) {
  std::string_view rest = without_option_dashes(entry);
  // A missing separator gives npos, the largest value, so the minimum is the first separator
  // present, or the whole rest.
  return rest.substr(0, std::min(rest.find('='), rest.find(' ')));
}

bool names_option(std::string_view entry, std::string_view name) {
  std::string_view rest = without_option_dashes(entry);
  if (!rest.starts_with(name)) return false;
  // The index is in range: the prefix matched and the sizes differ, so `rest` is longer.
  return rest.size() == name.size() || rest[name.size()] == '=' || rest[name.size()] == ' ';
}

std::vector<std::string> filter_mpv_args(std::vector<std::string> list) {
  std::vector<std::string> kept;
  // key=value pairs of every "--stream-lavf-o" entry; a later key replaces an earlier one.
  std::vector<std::pair<std::string, std::string>> lavf;
  std::optional<std::size_t> lavf_slot;
  for (auto& entry : list) {
    if (entry.size() < 2 || !entry.starts_with("--")) {
      base::log_warn("Dropped malformed MPV argument (must start with --): " + entry);
      continue;
    }
    std::string_view body = std::string_view(entry).substr(2);
    auto equals = body.find('=');
    std::string_view name = body.substr(0, equals);
    if (equals != std::string_view::npos && name == "vo" && body.substr(equals + 1) == "direct3d") {
      base::log_warn("Blocked incompatible MPV argument: vo=direct3d (causes embedding failure)");
      continue;
    }
    if (equals != std::string_view::npos && name == "stream-lavf-o") {
      std::string_view pairs = body.substr(equals + 1);
      while (!pairs.empty()) {
        auto comma = pairs.find(',');
        std::string_view pair = pairs.substr(0, comma);
        if (!pair.empty()) {
          std::string key(pair.substr(0, pair.find('=')));
          // A replaced key also moves to the end: "timeout=5,icy=1" followed by "timeout=9"
          // becomes "icy=1,timeout=9".
          std::erase_if(lavf, [&](const auto& p) { return p.first == key; });
          lavf.emplace_back(key, std::string(pair));
        }
        if (comma == std::string_view::npos) break;
        pairs.remove_prefix(comma + 1);
      }
      // The merged entry takes the last one's position. Erase before reading the size, since
      // erasing shifts later entries down.
      if (lavf_slot) kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(*lavf_slot));
      lavf_slot = kept.size();
      kept.emplace_back();
      continue;
    }
    kept.push_back(std::move(entry));
  }
  if (lavf_slot) {
    std::string joined;
    for (const auto& [key, pair] : lavf) joined += (joined.empty() ? "" : ",") + pair;
    kept[*lavf_slot] = "--stream-lavf-o=" + joined;
  }
  return kept;
}

}  // namespace zelmo::base
