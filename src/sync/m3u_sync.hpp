#pragma once
// The native M3U sync of one source: download (or read) the playlist, parse
// it as it arrives, and store its channels and groups.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/bulk_records.hpp"
#include "store/dvr_database.hpp"
#include "sync/m3u_parser.hpp"
#include "sync/provider_fetch.hpp"
#include "sync/provider_ids.hpp"
#include "sync/source_writes.hpp"

namespace zelmo::sync {

// A provider body bigger than this is refused (a playlist of a million
// entries is about 230 MB).
inline constexpr std::size_t kMaxPlaylistBytes = 512ull * 1024 * 1024;

struct LiveRows {
  std::vector<store::BulkCategory> categories;  // in order of first appearance
  std::vector<store::BulkChannel> channels;     // in playlist order, duplicates merged
};

// Turns entries into rows as the parser hands them over, so a sync never
// holds the parsed entries and the finished rows at once. Until the ids of
// all entries are known, an entry is kept as only what its row needs, its
// texts packed into shared blocks (a fraction of the memory of strings).
class M3uRowBuilder {
 public:
  explicit M3uRowBuilder(std::string source_id);
  M3uRowBuilder(const M3uRowBuilder&) = delete;
  M3uRowBuilder& operator=(const M3uRowBuilder&) = delete;

  // Copies what it keeps: `entry` is left as it was.
  void add(const M3uEntry& entry);
  // The rows of everything added; the builder is empty afterwards.
  LiveRows finish();

 private:
  static constexpr std::uint32_t kNoCategory = UINT32_MAX;
  struct Span {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };
  struct Pending {
    Span name, url, tvg_id, tvg_logo, catchup, catchup_source;
    std::optional<int> catchup_days;
    std::optional<int> archive_days;
    std::uint32_t category = kNoCategory;
    // Set by `finish` once every entry is in.
    IdRule rule = IdRule::hash;
    std::uint32_t channel = 0;
  };
  // A fixed number of entries each, so entry i is found by division. The
  // entries keep offsets into `text`, which may still move while entries
  // are added; views into it are taken only in `finish`.
  struct Block {
    std::string text;
    std::vector<Pending> entries;
    std::string_view operator[](Span span) const { return {text.data() + span.offset, span.size}; }
  };

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  std::uint32_t category_of(std::string_view group);

  std::string source_id_;
  std::vector<Block> blocks_;
  std::size_t count_ = 0;
  std::vector<store::BulkCategory> categories_;
  std::vector<std::string> category_json_;  // each category id as a JSON string
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> category_index_;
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
std::expected<M3uSyncResult, std::string> sync_m3u(const ProviderNetwork& network, const store::DvrDatabase& database,
                                                   const std::string& source_id,
                                                   const std::string& url,
                                                   const std::optional<std::string>& user_agent);

}  // namespace zelmo::sync
