#pragma once
// The native M3U sync of one source: download (or read) the playlist, parse
// it and store its channels and groups in one transaction. The three run
// side by side, each on a thread of its own, with a few pieces of the body
// and a few batches of rows queued between them, so that a sync takes about
// as long as its slowest stage. The transaction is the rollback: a download
// that fails or is cut off, a body that is not a playlist and an empty list
// leave the source as it was ("the provider returned no channels; keeping
// the existing ones"). It holds the library's write lock, so it begins only
// once the whole body is in: no write of the interface's waits on how a
// provider sends. Until then the body goes to a nameless temporary file, not
// memory, so an endless or huge answer costs a few pieces of memory; a
// provider that goes quiet (less than a few kB in 30 s) is given up. The
// source's stored channels (the id rule's input) are read meanwhile, and
// taken by the write when the library did not change since; a stored row
// its new row would not change is not written.

#include <chrono>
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
#include "store/bulk_writers.hpp"
#include "store/dvr_database.hpp"
#include "sync/m3u_parser.hpp"
#include "net/provider_fetch.hpp"
#include "sync/provider_ids.hpp"
#include "sync/source_writes.hpp"

namespace zelmo::sync {

// A provider body bigger than this is refused (a playlist of a million
// entries is about 230 MB).
inline constexpr std::size_t kMaxPlaylistBytes = 512ull * 1024 * 1024;

// Rows handed to the database at once.
inline constexpr std::size_t kRowBatch = 4096;

struct LiveRows {
  std::vector<store::BulkCategory> categories;  // in order of first appearance
  std::vector<store::BulkChannel> channels;     // in playlist order, duplicates merged
};

// Turns entries into rows as the parser hands them over, their ids given by
// the rule of provider_ids.hpp; the caller takes the finished rows in
// batches (`ready`), so the entries' texts leave memory as they are
// written. A row whose id waits for the end of the playlist stays here
// until `finish`.
class M3uRowBuilder {
 public:
  explicit M3uRowBuilder(std::string source_id);
  M3uRowBuilder(const M3uRowBuilder&) = delete;
  M3uRowBuilder& operator=(const M3uRowBuilder&) = delete;

  void reserve_stored(std::size_t count) {
    ids_.reserve(count);
    stored_prints_.reserve(count);
  }
  // The source's stored channels; all before the first `add`.
  // `category_id`: the stored channel's first category, or empty; `order`:
  // its provider order; `fingerprint`: see `channel_fingerprint`.
  void add_stored(std::string_view stream_id, std::string_view tvg_id, std::string_view url, std::string_view name,
                  std::string_view category_id, std::int64_t order, std::uint64_t fingerprint = kChangesOnWrite);
  void add_stored(const StoredChannel& row) {
    add_stored(row.stream_id, row.tvg_id, row.url, row.name, row.category_id, row.provider_order, row.fingerprint);
  }
  std::size_t stored() const { return ids_.stored() + foreign_.size(); }

  // Copies what it keeps: `entry` is left as it was.
  void add(const M3uEntry& entry);
  // Rows whose ids are known; the caller writes and clears them.
  std::vector<store::BulkChannel>& ready() { return ready_; }
  // Channels so far, repeats merged.
  std::uint32_t channels() const { return ids_.channels(); }
  // Channels whose stored row already holds what their new row would write:
  // they never reach `ready` or `finish`'s rows.
  std::size_t unchanged() const { return unchanged_; }

  struct Rest {
    std::vector<store::BulkChannel> channels;  // the rows that waited for their ids
    std::vector<store::BulkCategory> categories;
    // Channels given another group by a later repeat after their row left
    // `ready`: stream id and the whole category list.
    std::vector<std::pair<std::string, std::string>> category_lists;
    std::vector<std::string> stale;  // stream ids of stored channels no entry matched
    // Every channel's link to each of its categories, ordered by stream id
    // and category id; the category ids are those of `categories`.
    std::vector<store::ChannelLink> links;
  };
  // After the last entry; `ready` is to be written first. The builder is
  // empty afterwards.
  Rest finish();

 private:
  static constexpr std::uint32_t kNoCategory = UINT32_MAX;
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  struct Waiting {
    store::BulkChannel row;
    std::uint32_t channel = 0;
    std::string group;
  };

  std::uint32_t category_of(std::string_view group);
  store::BulkChannel row_of(const M3uEntry& entry, std::uint32_t channel, std::uint32_t category) const;
  std::string category_list(std::uint32_t channel) const;
  std::string stream_id_of(std::uint32_t channel) const;
  bool is_unchanged(std::uint32_t channel, const store::BulkChannel& row) const;

  std::string source_id_;
  ChannelIdMatcher ids_;
  std::vector<store::BulkChannel> ready_;
  std::vector<Waiting> waiting_;
  std::vector<std::string> foreign_;  // stored stream ids without the source's prefix
  std::vector<std::uint64_t> stored_prints_;  // by the matcher's stored row
  std::size_t unchanged_ = 0;
  std::vector<store::BulkCategory> categories_;
  std::vector<std::string> category_json_;  // each category id as a JSON string
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> category_index_;
  std::vector<std::int32_t> category_counts_;
  // The first category of each channel; a stream listed in several groups
  // is rare, so its further ones sit in a map.
  std::vector<std::uint32_t> first_category_;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> more_categories_;
  std::vector<std::uint32_t> relisted_;  // channels whose list changed after their row was made
};

// The rows of a parsed playlist for a source without stored channels;
// `entries` is consumed.
LiveRows build_m3u_rows(const std::string& source_id, std::vector<M3uEntry>&& entries);

// When a provider counts as having stopped sending (see ProviderRequest).
struct M3uDownloadLimits {
  std::chrono::milliseconds silence = net::kProviderSilence;
  std::size_t silence_bytes = net::kProviderSilenceBytes;
};

struct M3uSyncResult {
  LiveWrite written;
  std::size_t entries = 0;  // channels stored
  std::size_t skipped = 0;  // malformed entries
  std::optional<std::string> epg_url;
};

// How a sync reads the playlist of a local source (`read_picked_playlist_file`
// for the command, which only reads a file the user picked).
using LocalPlaylistRead = std::function<std::expected<std::string, std::string>(std::string_view path)>;

// `url`: an http or https address, or a path on this machine, read with
// `read_local`. `progress`
// hears the entries downloaded so far (no total), then the channels parsed
// of the entries downloaded; called on the sync's thread.
std::expected<M3uSyncResult, std::string> sync_m3u(
    const net::Network& network, const store::DvrDatabase& database, const std::string& source_id,
    const std::string& url, const std::optional<std::string>& user_agent, const LocalPlaylistRead& read_local,
    const ChannelProgress& progress = {}, const M3uDownloadLimits& limits = {});

// Counts the "#EXTINF" lines of a body handed over in pieces, a mark split
// across two pieces included.
class EntryCounter {
 public:
  std::size_t feed(std::string_view piece);
  std::size_t count() const { return count_; }

 private:
  std::string tail_;
  std::size_t count_ = 0;
};

}  // namespace zelmo::sync
