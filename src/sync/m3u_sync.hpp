#pragma once
// The native M3U sync of one source: download (or read) the playlist, parse
// it as it arrives, and store its channels and groups.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "store/bulk_records.hpp"
#include "store/dvr_database.hpp"
#include "sync/m3u_parser.hpp"
#include "sync/source_writes.hpp"

namespace zelmo::sync {

// A provider body bigger than this is refused (a playlist of a million
// entries is about 230 MB).
inline constexpr std::size_t kMaxPlaylistBytes = 512ull * 1024 * 1024;

struct LiveRows {
  std::vector<store::BulkCategory> categories;  // in order of first appearance
  std::vector<store::BulkChannel> channels;     // in playlist order, duplicates merged
};

// The rows of a parsed playlist; `entries` is consumed.
LiveRows build_m3u_rows(const std::string& source_id, std::vector<M3uEntry>&& entries);

struct M3uSyncResult {
  LiveWrite written;
  std::size_t entries = 0;  // channels stored
  std::size_t skipped = 0;  // malformed entries
  std::optional<std::string> epg_url;
};

// `url`: an http or https address, or a path on this machine.
std::expected<M3uSyncResult, std::string> sync_m3u(const store::DvrDatabase& database, const std::string& source_id,
                                                   const std::string& url,
                                                   const std::optional<std::string>& user_agent);

}  // namespace zelmo::sync
