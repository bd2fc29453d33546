#pragma once
// Feed pins: a channel pinned to a feed takes its guide from that feed and
// from no other. The pin is `epg_channel_overrides.epg_source_id`: a value
// starting with "global_epg_" names a global EPG link, any other a playlist
// source's own feed. Here: the channel mappings a shared feed parse works
// from, the pins and EPG ids recorded after a run, and the replacement of
// the guide of channels pinned to a global EPG link.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "epg/channel_matching.hpp"
#include "epg/epg_records.hpp"
#include "epg/epg_writes.hpp"
#include "store/dvr_database.hpp"

namespace zelmo::epg {

inline constexpr std::string_view kGlobalFeedPrefix = "global_epg_";

// Whether a feed reference names a global EPG link.
bool is_global_feed(std::string_view feed_ref);

struct SourceChannelMappings {
  std::string source_id;
  std::string source_name;
  double timeshift_hours = 0.0;
  bool advanced_epg_matching = false;
  bool clear_existing = false;
  std::vector<ChannelMapping> mappings;
};

// The channels of each source that need guide data from the feed named
// `feed_ref`: unpinned channels whose guide has run out (or never was), and
// channels pinned to exactly this feed. Pins naming one of
// `unservable_feeds` count as no pin. Sources needing nothing are left out.
store::DbResult<std::vector<SourceChannelMappings>> load_epg_mappings(const store::DvrDatabase& database,
                                                                     const std::vector<EpgSourceRef>& sources,
                                                                     const std::optional<std::string>& feed_ref,
                                                                     const std::vector<std::string>& unservable_feeds);

// Stream id to the feed channel id the run matched for it; the first match wins.
using FilledChannels = TextMap<std::string>;

// Records the matched EPG id of every filled channel without an override
// row; with a feed, also pins every filled channel without a pin to it. One
// transaction: a failure leaves nothing of the batch. Answers the rows written.
store::DbResult<std::uint64_t> save_feed_pins(const store::DvrDatabase& database, const FilledChannels& filled,
                                              const std::optional<std::string>& feed);
// `save_feed_pins`, tried again while the database is busy.
store::DbResult<std::uint64_t> save_feed_pins_with_retry(const store::DvrDatabase& database,
                                                         const FilledChannels& filled,
                                                         const std::optional<std::string>& feed);

// Per stream id, the ids of the programme rows a run has just stored for it.
using StoredProgrammeIds = TextMap<std::unordered_set<std::string>>;

// The ids of the rows a run stores for the channels pinned to its global
// link, per source (by its position among the run's sources), noted as the
// rows are written.
class PinnedProgrammeIds {
 public:
  PinnedProgrammeIds(std::unordered_set<std::string> pinned, std::size_t targets)
      : pinned_(std::move(pinned)), ids_(targets) {}

  bool watching() const { return !pinned_.empty(); }
  void note(std::size_t target, std::string_view stream_id, std::string_view start) {
    if (auto it = pinned_.find(std::string(stream_id)); it != pinned_.end()) {
      assign_programme_id(id_, stream_id, start);
      ids_[target][*it].insert(id_);
    }
  }
  const StoredProgrammeIds& of(std::size_t target) const { return ids_[target]; }

 private:
  std::unordered_set<std::string> pinned_;
  std::vector<StoredProgrammeIds> ids_;
  std::string id_;
};

struct PinnedCleared {
  std::uint64_t channels = 0;
  std::uint64_t rows = 0;
};

// For every channel of `stored` pinned to `feed` that some of its new rows
// reached: deletes its programme rows (whatever their source) other than the
// ones just stored, so that the feed's guide replaces the channel's guide whole. Runs in the caller's
// connection, in one transaction.
store::DbResult<PinnedCleared> clear_feed_pinned_programs(store::sqlite::Connection& connection,
                                                          const std::string& feed, const StoredProgrammeIds& stored);

// `clear_feed_pinned_programs` inside the transaction the caller has open.
store::DbResult<PinnedCleared> clear_feed_pinned_in(store::sqlite::Connection& tx, const std::string& feed,
                                                    const StoredProgrammeIds& stored);

// The log line of what `clear_feed_pinned_programs` did for a source.
void log_feed_locked_cleared(const std::string& source_id, const std::string& feed_ref, const PinnedCleared& cleared);

// The stream ids pinned to `feed` (exact match).
store::DbResult<std::unordered_set<std::string>> streams_pinned_to(const store::DvrDatabase& database,
                                                                   const std::string& feed);

// `clear_feed_pinned_programs` under the guide write lock, for a global EPG
// link only, once the source's new rows are stored. Logs its outcome and
// never fails the caller.
void replace_feed_locked_guides(const store::DvrDatabase& database, const std::string& source_id,
                                const std::string& feed_ref, const StoredProgrammeIds& stored);

// The whole-feed cache's write of one source: its rows upserted and, for a
// global EPG link, the older rows of its channels pinned to the link cleared,
// in one transaction under the guide write lock, so that a failure leaves a
// pinned channel's guide as it was rather than emptied or half replaced.
store::DbResult<BatchWritten> replace_feed_locked_guides_cache(const store::DvrDatabase& database,
                                                               const std::string& source_id,
                                                               const std::string& feed_ref, const ProgramBatch& rows);

}  // namespace zelmo::epg
