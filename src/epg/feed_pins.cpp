/*
 * Keeps the link between channels and the guide feeds they are pinned to, all of it through the
 * epg_channel_overrides, channels and programs tables. Before a feed is parsed, load_epg_mappings
 * picks the channels that need it; afterwards save_feed_pins writes down what was matched. The
 * clearing functions then drop a pinned channel's older programme rows, and they depend on the new
 * rows being stored first. All clearing ends in clear_feed_pinned_in, which works inside a
 * transaction that is already open; its callers differ in who opens that transaction and whether
 * the insert shares it.
 */
#include "epg/feed_pins.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/try.hpp"
#include "epg/epg_writes.hpp"

namespace zelmo::epg {

using store::DbResult;
using store::sqlite::Connection;

namespace {

// Now as the guide stores times: RFC 3339 UTC with milliseconds and "Z", so
// that it compares with stored programme ends as text.
std::string utc_now_millis() {
  // Seconds and milliseconds come from one clock reading, so they cannot disagree: 1700000000123
  // ms gives 1700000000 s and 123, written as 2023-11-14T22:13:20.123Z. The zero-padded fixed
  // widths are what make text order equal time order.
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

std::string trimmed(std::string_view text) { return std::string(base::trim_ascii_space(text)); }

// On an existing row only the pin is filled in; its epg_channel_id stays as it was. A row whose
// pin is not blank fails the WHERE, so it is left alone and counts as no change.
constexpr const char* kPinToFeed =
    "INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(stream_id) DO UPDATE SET epg_source_id = excluded.epg_source_id "
    "WHERE epg_channel_overrides.epg_source_id IS NULL OR TRIM(epg_channel_overrides.epg_source_id) = ''";
constexpr const char* kRecordEpgId =
    "INSERT OR IGNORE INTO epg_channel_overrides (stream_id, epg_channel_id) VALUES (?1, ?2)";

}  // namespace

bool is_global_feed(std::string_view feed_ref) {
  return feed_ref.size() >= kGlobalFeedPrefix.size() && feed_ref.starts_with(kGlobalFeedPrefix);
}

// Results follow the order of `sources`. A query that fails ends the whole load with its error, so
// no partial list is returned.
DbResult<std::vector<SourceChannelMappings>> load_epg_mappings(const store::DvrDatabase& database,
                                                              const std::vector<EpgSourceRef>& sources,
                                                              const std::optional<std::string>& feed_ref,
                                                              const std::vector<std::string>& unservable_feeds) {
  auto pooled = database.get_connection();
  if (!pooled)
    return std::unexpected(store::DbError{"Failed to open DB for EPG mappings: " + pooled.error().text(),
                                          pooled.error().code, pooled.error().cause});
  Connection& c = **pooled;

  TextMap<std::string> overrides;
  {
    auto query = ZELMO_TRY(c.prepare("SELECT stream_id, epg_channel_id FROM epg_channel_overrides"));
    while (ZELMO_TRY(query.step())) {
      if (query.column_is_null(1)) continue;
      std::string id = query.column_text(1);
      // Blankness is judged on the trimmed text, but the id is kept exactly as stored.
      if (base::trim_ascii_space(id).empty()) continue;
      overrides.insert_or_assign(query.column_text(0), std::move(id));
    }
  }
  TextMap<std::string> pins;
  {
    auto query = ZELMO_TRY(c.prepare(
        "SELECT stream_id, epg_source_id FROM epg_channel_overrides "
        "WHERE epg_source_id IS NOT NULL AND TRIM(epg_source_id) != ''"));
    while (ZELMO_TRY(query.step())) {
      std::string pin = trimmed(query.column_text(1));
      // SQLite's TRIM removes only spaces, so the pin is tested again after the trim done here.
      if (pin.empty()) continue;
      pins.insert_or_assign(query.column_text(0), std::move(pin));
    }
  }
  if (!unservable_feeds.empty()) {
    std::unordered_set<std::string> gone;
    for (const std::string& feed : unservable_feeds)
      if (std::string t = trimmed(feed); !t.empty()) gone.insert(std::move(t));
    // Pins are dropped from this map only, not from the table. The channel then takes the unpinned
    // path below and is picked by whether its guide has run out.
    const std::size_t removed = std::erase_if(pins, [&](const auto& pin) { return gone.contains(pin.second); });
    if (removed > 0)
      base::log_info("[EPG] Ignoring " + std::to_string(removed) + " feed pin(s) naming a feed that no longer exists");
  }
  std::unordered_set<std::string> by_alias;
  {
    auto query = ZELMO_TRY(c.prepare(
        "SELECT stream_id FROM epg_channel_overrides WHERE match_by_alias IS NOT NULL AND match_by_alias != 0"));
    while (ZELMO_TRY(query.step())) by_alias.insert(query.column_text(0));
  }
  // Read once, so that every source is measured against the same moment.
  const std::string now = utc_now_millis();

  // Both statements are prepared once and rebound for each source, which is why each is reset
  // after its loop: SQLite refuses to bind a statement that was stepped and not reset.
  auto channels = ZELMO_TRY(c.prepare("SELECT stream_id, epg_channel_id, name, alias FROM channels WHERE source_id = ?"));
  auto latest = ZELMO_TRY(c.prepare("SELECT stream_id, MAX(\"end\") FROM programs WHERE source_id = ?1 GROUP BY stream_id"));
  std::vector<SourceChannelMappings> result;
  result.reserve(sources.size());
  for (const EpgSourceRef& source : sources) {
    std::unordered_set<std::string> filled;
    std::uint64_t with_rows = 0;
    ZELMO_TRY(latest.bind_text(1, source.source_id));
    while (ZELMO_TRY(latest.step())) {
      ++with_rows;
      // A last end equal to now still counts as filled. A stream whose ends are all null does not.
      if (!latest.column_is_null(1) && latest.column_text(1) >= now) filled.insert(latest.column_text(0));
    }
    latest.reset();
    // GROUP BY gives one row per stream, so this cannot go below zero: 10 streams with rows, 7 of
    // them filled, leaves 3. Streams without any rows are not in the count.
    const std::uint64_t run_out = with_rows - filled.size();

    SourceChannelMappings entry{source.source_id, source.source_name, source.timeshift_hours,
                                source.advanced_epg_matching, source.clear_existing, {}};
    ZELMO_TRY(channels.bind_text(1, source.source_id));
    while (ZELMO_TRY(channels.step())) {
      std::string stream_id = channels.column_text(0);
      // The pin is checked before the guide's state: a channel pinned to this feed is taken even
      // if its guide is still filled, so it gets refreshed. Without a `feed_ref`, every pinned
      // channel is passed over.
      if (auto pin = pins.find(stream_id); pin != pins.end()) {
        if (!feed_ref || *feed_ref != pin->second) continue;
      } else if (filled.contains(stream_id)) {
        continue;
      }
      std::string name = channels.column_text(2);
      if (by_alias.contains(stream_id) && !channels.column_is_null(3)) {
        if (std::string alias = trimmed(channels.column_text(3)); !alias.empty()) name = std::move(alias);
      }
      std::string epg_id;
      // The override wins, then the channel's own id, then its name. The alias has already
      // replaced the name by now: with no ids, name "News 24" and alias "N24" in use, both the id
      // and the name become "N24".
      if (auto o = overrides.find(stream_id); o != overrides.end()) {
        epg_id = o->second;
      } else if (!channels.column_is_null(1) && !channels.column_text(1).empty()) {
        epg_id = channels.column_text(1);
      } else {
        epg_id = name;
      }
      if (epg_id.empty()) continue;
      entry.mappings.push_back(ChannelMapping{std::move(epg_id), std::move(stream_id), std::move(name)});
    }
    channels.reset();
    if (entry.mappings.empty()) {
      base::log_info("[EPG] Source " + source.source_id + ": no channels need EPG, skipping");
      continue;
    }
    base::log_info("[EPG] Source " + source.source_id + ": " + std::to_string(entry.mappings.size()) +
                   " channel mappings prepared (needing EPG; " + std::to_string(run_out) +
                   " filled stream(s) had run out and rejoined)");
    result.push_back(std::move(entry));
  }
  return result;
}

DbResult<std::uint64_t> save_feed_pins(const store::DvrDatabase& database, const FilledChannels& filled,
                                       const std::optional<std::string>& feed) {
  // Nothing matched means no connection is taken and no write transaction is opened.
  if (filled.empty()) return std::uint64_t{0};
  auto pooled = ZELMO_TRY(database.get_connection());
  return store::in_write_transaction(*pooled, [&](Connection& tx) -> DbResult<std::uint64_t> {
    // Both statements take the stream id as ?1 and the channel id as ?2. Only the pinning one has
    // a ?3, so the feed is bound just when there is one.
    auto statement = ZELMO_TRY(tx.prepare(feed ? kPinToFeed : kRecordEpgId));
    std::uint64_t written = 0;
    for (const auto& [stream_id, channel_id] : filled) {
      ZELMO_TRY(statement.bind_borrowed_text(1, stream_id));
      ZELMO_TRY(statement.bind_borrowed_text(2, channel_id));
      if (feed) ZELMO_TRY(statement.bind_borrowed_text(3, *feed));
      ZELMO_TRY(statement.run());
      // Adds 1 for a row inserted or updated and 0 for one left alone. Take a channel without a
      // row, one with a blank pin and one pinned elsewhere: with a feed the total is 2, without a
      // feed it is 1.
      written += static_cast<std::uint64_t>(tx.changes());
    }
    ZELMO_TRY(statement.finalize());
    return written;
  });
}

DbResult<std::uint64_t> save_feed_pins_with_retry(const store::DvrDatabase& database, const FilledChannels& filled,
                                                  const std::optional<std::string>& feed) {
  // Each attempt runs the whole save again, with its own connection and transaction, and starts
  // counting from zero.
  return with_db_retry(database, [&] { return save_feed_pins(database, filled, feed); });
}

// The caller must have stored the new rows already, in this transaction or before it, because a
// channel is cleared only if one of them is found in the table.
DbResult<PinnedCleared> clear_feed_pinned_in(Connection& tx, const std::string& feed, const StoredProgrammeIds& stored) {
  std::vector<std::string> pinned;
  {
    auto query = ZELMO_TRY(tx.prepare("SELECT stream_id FROM epg_channel_overrides WHERE epg_source_id = ?1"));
    ZELMO_TRY(query.bind_text(1, feed));
    // Pinned channels the run brought nothing for are left out here and keep their guide. It also
    // means the lookup in `stored` below always finds its entry.
    while (ZELMO_TRY(query.step()))
      if (std::string id = query.column_text(0); stored.contains(id)) pinned.push_back(std::move(id));
  }
  PinnedCleared cleared;
  auto rows_of = ZELMO_TRY(tx.prepare("SELECT id FROM programs WHERE stream_id = ?1"));
  auto remove = ZELMO_TRY(tx.prepare("DELETE FROM programs WHERE id = ?1"));
  for (const std::string& stream_id : pinned) {
    const auto& fresh = stored.find(stream_id)->second;
    // The ids to delete are gathered first and removed after the scan is reset, so the table does
    // not change under the query. With rows a, b, c stored and b, d fresh, b shows that the new
    // guide landed, then a and c are deleted.
    std::vector<std::string> older;
    bool landed = false;
    ZELMO_TRY(rows_of.bind_text(1, stream_id));
    while (ZELMO_TRY(rows_of.step())) {
      std::string id = rows_of.column_text(0);
      if (fresh.contains(id)) {
        landed = true;
      } else {
        older.push_back(std::move(id));
      }
    }
    rows_of.reset();
    // None of the new rows was stored (each refused on its own): the
    // channel keeps the guide it had rather than none.
    if (!landed) continue;
    for (const std::string& id : older) {
      ZELMO_TRY(remove.bind_text(1, id));
      ZELMO_TRY(remove.run());
      cleared.rows += static_cast<std::uint64_t>(tx.changes());
    }
    // Counts a channel whose new rows landed even if it had no older rows to delete.
    ++cleared.channels;
  }
  return cleared;
}

void log_feed_locked_cleared(const std::string& source_id, const std::string& feed_ref, const PinnedCleared& cleared) {
  if (cleared.channels == 0) return;
  base::log_info("[EPG] Replaced the guide for " + std::to_string(cleared.channels) +
                 " feed-locked channel(s) of source " + source_id + " (" + std::to_string(cleared.rows) +
                 " older row(s) cleared after storing feed " + feed_ref + ")");
}

DbResult<PinnedCleared> clear_feed_pinned_programs(Connection& connection, const std::string& feed,
                                                   const StoredProgrammeIds& stored) {
  // Avoids taking a write transaction when there is nothing to compare against.
  if (stored.empty()) return PinnedCleared{};
  return store::in_write_transaction(connection,
                                     [&](Connection& tx) { return clear_feed_pinned_in(tx, feed, stored); });
}

DbResult<std::unordered_set<std::string>> streams_pinned_to(const store::DvrDatabase& database,
                                                            const std::string& feed) {
  auto pooled = ZELMO_TRY(database.get_connection());
  auto query = ZELMO_TRY(pooled->prepare("SELECT stream_id FROM epg_channel_overrides WHERE epg_source_id = ?1"));
  ZELMO_TRY(query.bind_text(1, feed));
  std::unordered_set<std::string> pinned;
  while (ZELMO_TRY(query.step())) pinned.insert(query.column_text(0));
  return pinned;
}

void replace_feed_locked_guides(const store::DvrDatabase& database, const std::string& source_id,
                                const std::string& feed_ref, const StoredProgrammeIds& stored) {
  if (!is_global_feed(feed_ref) || stored.empty()) return;
  // Every attempt opens its own transaction and returns fresh counts, so a retry does not add to
  // the figures of a failed one.
  auto cleared = with_epg_write_retry(
      database, [&](Connection& c) { return clear_feed_pinned_programs(c, feed_ref, stored); });
  // The new rows were stored before this call, so after a failure the channel holds them beside
  // the older ones; only a warning is logged.
  if (!cleared) {
    base::log_warn("[EPG] Could not replace feed-locked channel guides for source " + source_id + ": " +
                   cleared.error().text());
    return;
  }
  log_feed_locked_cleared(source_id, feed_ref, *cleared);
}

DbResult<BatchWritten> replace_feed_locked_guides_cache(const store::DvrDatabase& database,
                                                        const std::string& source_id, const std::string& feed_ref,
                                                        const ProgramBatch& rows) {
  if (!is_global_feed(feed_ref)) return insert_batch_locked(database, source_id, rows);
  // The ids are worked out from stream id and start before anything is written. They have to equal
  // the ids the insert gives its rows, or the clearing would find none of them and leave the old
  // guide in place. Two rows with the same stream and start share one id.
  StoredProgrammeIds stored;
  for (const ProgramRow& row : rows) {
    std::string id;
    assign_programme_id(id, row.stream_id, row.start);
    stored[row.stream_id].insert(std::move(id));
  }
  PinnedCleared cleared;
  auto written = insert_batch_locked(database, source_id, rows, [&](Connection& tx) -> DbResult<void> {
    // Assigned rather than added to, so the counts are those of the last run of this step.
    cleared = ZELMO_TRY(clear_feed_pinned_in(tx, feed_ref, stored));
    return {};
  });
  // Logged only when the write succeeded, since after a failure the counts would describe
  // deletions that did not last.
  if (written) log_feed_locked_cleared(source_id, feed_ref, cleared);
  return written;
}

}  // namespace zelmo::epg
