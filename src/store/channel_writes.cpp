// Channels and categories of the playlist sync, and their deletes.

#include <algorithm>
#include <optional>
#include <set>

#include "store/bulk_writers.hpp"
#include "base/log.hpp"
#include "base/try.hpp"
#include "store/index_rebuild.hpp"
#include "store/upsert_sql.hpp"

namespace zelmo::store {

namespace {

// Below SQLite's limit of 32766 bound values per statement.
constexpr std::size_t kKeysPerStatement = 30000;

// Makes the links of each source exactly the pairs its channels' category
// lists name. Only the difference is written: on a resync almost every link
// is already there, and rewriting them all would dirty the whole table.
DbResult<void> rebuild_channel_categories(sqlite::Connection& connection, const std::set<std::string>& sources) {
  auto clear = ZELMO_TRY(connection.prepare(
      "DELETE FROM channel_categories WHERE source_id = ?1 AND NOT EXISTS ("
      "SELECT 1 FROM channels c, json_each(c.category_ids) j WHERE c.stream_id = channel_categories.stream_id "
      "AND c.source_id = ?1 AND j.value = channel_categories.category_id)"));
  auto fill = ZELMO_TRY(connection.prepare(
      "INSERT OR IGNORE INTO channel_categories (stream_id, source_id, category_id) "
      "SELECT c.stream_id, c.source_id, j.value FROM channels c, json_each(c.category_ids) j "
      "WHERE c.source_id = ?1"));
  for (const auto& source : sources) {
    for (auto* statement : {&clear, &fill}) {
      if (auto bound = statement->bind_text(1, source); !bound) return bound;
      if (auto ran = statement->run(); !ran) return ran;
    }
  }
  if (auto done = clear.finalize(); !done) return done;
  return fill.finalize();
}

// Deletes the rows whose `column` is one of `keys`, in statements of at most
// kKeysPerStatement keys; answers the rows deleted.
DbResult<std::uint64_t> delete_keys(sqlite::Connection& connection, const char* table, const char* column,
                                    const std::vector<std::string>& keys) {
  std::uint64_t deleted = 0;
  for (std::size_t first = 0; first < keys.size(); first += kKeysPerStatement) {
    std::size_t count = std::min(kKeysPerStatement, keys.size() - first);
    std::string sql = std::string("DELETE FROM ") + table + " WHERE " + column + " IN (";
    for (std::size_t i = 0; i < count; ++i) sql += i ? ", ?" : "?";
    sql += ")";
    auto statement = ZELMO_TRY(connection.prepare(sql));
    for (std::size_t i = 0; i < count; ++i)
      ZELMO_TRY(statement.bind_text(static_cast<int>(i + 1), keys[first + i]));
    ZELMO_TRY(statement.run());
    deleted += static_cast<std::uint64_t>(connection.changes());
    ZELMO_TRY(statement.finalize());
  }
  return deleted;
}

}  // namespace

DbResult<void> ChannelBatchWriter::write(const std::vector<BulkChannel>& batch) {
  if (first_) {
    // A first sync (or one into a nearly empty table) inserts most rows: then
    // the channel indexes are made once afterwards. A resync mostly finds its
    // rows unchanged and leaves the indexes alone.
    first_ = false;
    auto stored = ZELMO_TRY(count_rows(connection_, "channels"));
    const std::size_t incoming = expected_rows_ != 0 ? expected_rows_ : batch.size();
    if (static_cast<std::size_t>(stored) * 2 < incoming)
      set_aside_ = ZELMO_TRY(drop_rebuildable_indexes(connection_, "channels"));
  }
  auto counts = ZELMO_TRY(detail::upsert_records(connection_, detail::in_key_order(batch)));
  counts_.inserted += counts.inserted;
  counts_.updated += counts.updated;
  for (const auto& ch : batch)
    if (!ch.source_id.empty() && (sources_.empty() || *sources_.rbegin() != ch.source_id)) sources_.insert(ch.source_id);
  return {};
}

DbResult<std::vector<IndexStatement>> ChannelBatchWriter::make_set_aside_indexes() {
  ZELMO_TRY(rebuild_indexes(connection_, set_aside_));
  // Mostly new channels bring mostly new links: their index too is made
  // once afterwards.
  std::vector<IndexStatement> links_aside;
  if (!set_aside_.empty()) links_aside = ZELMO_TRY(drop_rebuildable_indexes(connection_, "channel_categories"));
  set_aside_.clear();
  return links_aside;
}

DbResult<BulkWriteResult> ChannelBatchWriter::finish() {
  auto links_aside = ZELMO_TRY(make_set_aside_indexes());
  ZELMO_TRY(rebuild_channel_categories(connection_, sources_));
  ZELMO_TRY(rebuild_indexes(connection_, links_aside));
  return counts_;
}

DbResult<BulkWriteResult> ChannelBatchWriter::finish(const std::string& source_id,
                                                     const std::vector<ChannelLink>& links) {
  auto links_aside = ZELMO_TRY(make_set_aside_indexes());
  // The stored links: each one kept is found among `links`, those not found
  // go. They come in the order they were added, which for a source this
  // writer wrote before is `links`' own order: the one after the last found
  // is tried first, then the rest by bisection.
  std::vector<bool> stored(links.size(), false);
  std::vector<std::pair<std::string, std::string>> gone;
  // Looked up through the source's index, each link costs a seek into the
  // table; when the source holds much of the table, reading the whole table
  // in its order is several times faster.
  const auto all_links = ZELMO_TRY(count_rows(connection_, "channel_categories"));
  const bool scan = links.size() * 4 >= static_cast<std::size_t>(all_links);
  auto select = ZELMO_TRY(connection_.prepare(
      scan ? "SELECT stream_id, category_id FROM channel_categories NOT INDEXED WHERE source_id = ?1"
           : "SELECT stream_id, category_id FROM channel_categories WHERE source_id = ?1"));
  ZELMO_TRY(select.bind_text(1, source_id));
  using Key = std::pair<std::string_view, std::string_view>;
  auto key_at = [&links](std::size_t i) { return Key(links[i].stream_id, links[i].category_id); };
  std::size_t next = 0;
  while (ZELMO_TRY(select.step())) {
    auto text = [&select](int column) {
      auto bytes = select.column_blob(column);
      return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    const Key key(text(0), text(1));
    std::size_t at = next;
    if (at >= links.size() || key_at(at) != key) {
      at = static_cast<std::size_t>(
          std::lower_bound(links.begin(), links.end(), key,
                           [](const ChannelLink& link, const Key& k) { return Key(link.stream_id, link.category_id) < k; }) -
          links.begin());
    }
    if (at < links.size() && key_at(at) == key) {
      stored[at] = true;
      next = at + 1;
    } else {
      gone.emplace_back(key.first, key.second);
    }
  }
  ZELMO_TRY(select.finalize());
  if (!gone.empty()) {
    auto drop = ZELMO_TRY(
        connection_.prepare("DELETE FROM channel_categories WHERE stream_id = ?1 AND category_id = ?2 AND source_id = ?3"));
    for (const auto& [stream_id, category_id] : gone) {
      ZELMO_TRY(drop.bind_text(1, stream_id));
      ZELMO_TRY(drop.bind_text(2, category_id));
      ZELMO_TRY(drop.bind_text(3, source_id));
      ZELMO_TRY(drop.run());
    }
    ZELMO_TRY(drop.finalize());
  }
  // In key order: the table's key index grows at its end. Many links to a
  // statement: a first sync adds one per channel, and each run of a
  // statement costs about as much as the row it adds.
  std::vector<std::size_t> missing;
  for (std::size_t i = 0; i < links.size(); ++i)
    if (!stored[i]) missing.push_back(i);
  constexpr std::size_t kLinksPerStatement = 64;
  auto insert_of = [](std::size_t rows) {
    std::string sql = "INSERT OR IGNORE INTO channel_categories (stream_id, source_id, category_id) VALUES ";
    for (std::size_t r = 0; r < rows; ++r)
      sql += (r ? ", (?" : "(?") + std::to_string(2 + 2 * r) + ", ?1, ?" + std::to_string(3 + 2 * r) + ")";
    return sql;
  };
  std::optional<sqlite::Statement> full;
  for (std::size_t first = 0; first < missing.size(); first += kLinksPerStatement) {
    const std::size_t rows = std::min(kLinksPerStatement, missing.size() - first);
    std::optional<sqlite::Statement> last;
    if (rows == kLinksPerStatement && !full) full = ZELMO_TRY(connection_.prepare(insert_of(rows)));
    if (rows != kLinksPerStatement) last = ZELMO_TRY(connection_.prepare(insert_of(rows)));
    sqlite::Statement& add = rows == kLinksPerStatement ? *full : *last;
    ZELMO_TRY(add.bind_borrowed_text(1, source_id));
    for (std::size_t r = 0; r < rows; ++r) {
      const ChannelLink& link = links[missing[first + r]];
      ZELMO_TRY(add.bind_borrowed_text(static_cast<int>(2 + 2 * r), link.stream_id));
      ZELMO_TRY(add.bind_borrowed_text(static_cast<int>(3 + 2 * r), link.category_id));
    }
    ZELMO_TRY(add.run());
    if (last) ZELMO_TRY(last->finalize());
  }
  if (full) ZELMO_TRY(full->finalize());
  ZELMO_TRY(rebuild_indexes(connection_, links_aside));
  return counts_;
}

DbResult<std::unique_ptr<ChannelUpsertWriter>> ChannelUpsertWriter::begin(const DvrDatabase& database,
                                                                          std::size_t expected_rows) {
  auto held = ZELMO_TRY(HeldWriteTransaction::begin(database));
  return std::unique_ptr<ChannelUpsertWriter>(new ChannelUpsertWriter(std::move(held), expected_rows));
}

DbResult<void> ChannelUpsertWriter::write(const std::vector<BulkChannel>& channels) {
  if (!held_.open()) return std::unexpected(DbError{"the write is no longer open"});
  const HeldWriteTransaction::Busy busy(held_);
  auto written = batches_->write(channels);
  if (!written) roll_back();
  return written;
}

DbResult<BulkWriteResult> ChannelUpsertWriter::commit() {
  if (!held_.open()) return std::unexpected(DbError{"the write is no longer open"});
  auto committed = [&]() -> DbResult<BulkWriteResult> {
    const HeldWriteTransaction::Busy busy(held_);
    auto counts = ZELMO_TRY(batches_->finish());
    ZELMO_TRY(held_.commit());
    return counts;
  }();
  if (!committed) {
    roll_back();
    return committed;
  }
  committed->duration_ms = held_.busy_ms();
  base::log_info("Bulk upsert channels: " + std::to_string(committed->inserted) + " inserted, " +
                 std::to_string(committed->updated) + " updated in " + std::to_string(committed->duration_ms) + "ms");
  return committed;
}

void ChannelUpsertWriter::roll_back() { held_.roll_back(); }

DbResult<BulkWriteResult> upsert_channels_in(sqlite::Connection& c, const std::vector<BulkChannel>& channels) {
  ChannelBatchWriter writer(c);
  ZELMO_TRY(writer.write(channels));
  return writer.finish();
}

DbResult<BulkWriteResult> upsert_categories_in(sqlite::Connection& c, const std::vector<BulkCategory>& categories) {
  return detail::upsert_all(c, categories);
}

DbResult<BulkWriteResult> bulk_upsert_channels_db(const DvrDatabase& database,
                                                  const std::vector<BulkChannel>& channels) {
  return retry_on_busy(database, [&] {
    return detail::timed_bulk_upsert(database, "channels", WriteSize::large,
                                     [&](sqlite::Connection& c) { return upsert_channels_in(c, channels); });
  });
}

DbResult<BulkWriteResult> bulk_upsert_categories_db(const DvrDatabase& database,
                                                    const std::vector<BulkCategory>& categories) {
  return retry_on_busy(database, [&] {
    return detail::timed_bulk_upsert(database, "categories", WriteSize::small,
                                     [&](sqlite::Connection& c) { return upsert_categories_in(c, categories); });
  });
}

DbResult<std::uint64_t> bulk_delete_channels_db(const DvrDatabase& database,
                                                const std::vector<std::string>& stream_ids) {
  auto connection = ZELMO_TRY(database.get_connection());
  auto deleted = in_write_transaction(*connection, [&](sqlite::Connection& c) -> DbResult<std::uint64_t> {
    auto channels = delete_keys(c, "channels", "stream_id", stream_ids);
    if (!channels) return channels;
    ZELMO_TRY(delete_keys(c, "channel_categories", "stream_id", stream_ids));
    return channels;
  });
  if (deleted) base::log_info("Bulk deleted " + std::to_string(*deleted) + " channels");
  return deleted;
}

DbResult<std::uint64_t> bulk_delete_categories_db(const DvrDatabase& database,
                                                  const std::vector<std::string>& category_ids) {
  auto connection = ZELMO_TRY(database.get_connection());
  auto deleted = in_write_transaction(*connection, [&](sqlite::Connection& c) {
    return delete_keys(c, "categories", "category_id", category_ids);
  });
  if (deleted) base::log_info("Bulk deleted " + std::to_string(*deleted) + " categories");
  return deleted;
}

}  // namespace zelmo::store
