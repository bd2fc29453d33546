/*
 * Brings a source's channels, categories, movies and series in the database in line with a
 * provider's list: rows are upserted, then the source's rows that are no longer listed are
 * deleted. Writes run through `in_source_transaction`, where the body names its current step in
 * `step`, the prefix of the error text. The whole-list writers refuse an empty list while rows are
 * stored. The streaming path instead hands a `LiveSourceStream` to the caller's body, which can
 * read the stored channels with their fingerprints, write batches, and close with `finish`.
 */
#include "sync/source_writes.hpp"

#include <algorithm>
#include <type_traits>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "base/try.hpp"


namespace zelmo::sync {
namespace {

using store::DbResult;

// One table's rows of a source that are not in `kept`: the SELECT and the
// DELETE statements run inside the caller's transaction. Keys and the source
// id are always bound, never spliced into the text.
struct StaleRows {
  // Not owned: a text built at run time has to outlive the `drop_stale` call that uses it.
  const char* select;             // ?1 = source id; answers the key column
  std::vector<const char*> drops;  // ?1 = one key
};

// Deletes the rows of the `stale` keys with each of `drops` (?1 = one key);
// answers the rows the first one deleted.
DbResult<std::uint64_t> drop_keys(store::sqlite::Connection& c, const std::vector<const char*>& drops,
                                  const std::vector<std::string>& stale) {
  std::uint64_t deleted = 0;
  for (std::size_t d = 0; d < drops.size(); ++d) {
    // Prepared once per statement and run again for each key.
    auto drop = ZELMO_TRY(c.prepare(drops[d]));
    for (const auto& key : stale) {
      ZELMO_TRY(drop.bind_text(1, key));
      ZELMO_TRY(drop.run());
      // Only the first statement is counted, so a channel with three category links counts as one
      // deletion, not four. A key without a row adds 0.
      if (d == 0) deleted += static_cast<std::uint64_t>(c.changes());
    }
    ZELMO_TRY(drop.finalize());
  }
  return deleted;
}

DbResult<std::uint64_t> drop_stale(store::sqlite::Connection& c, const std::string& source_id, const StaleRows& rows,
                                   const std::unordered_set<std::string_view>& kept) {
  auto select = ZELMO_TRY(c.prepare(rows.select));
  ZELMO_TRY(select.bind_text(1, source_id));
  // The keys are copied and deleted only after the SELECT is finalized: SQLite does not define
  // whether a running SELECT still sees rows changed beneath it.
  std::vector<std::string> stale;
  for (;;) {
    auto row = ZELMO_TRY(select.step());
    if (!row) break;
    std::string key = select.column_text(0);
    // `kept` holds views of the caller's records and compares by content, so the fresh string can
    // be looked up directly.
    if (!kept.contains(key)) stale.push_back(std::move(key));
  }
  ZELMO_TRY(select.finalize());
  return drop_keys(c, rows.drops, stale);
}

// Whether the source has a row in the table of `exists_sql` (?1 = source id).
DbResult<bool> has_rows(store::sqlite::Connection& c, const char* exists_sql, const std::string& source_id) {
  auto exists = ZELMO_TRY(c.prepare(exists_sql));
  ZELMO_TRY(exists.bind_text(1, source_id));
  // Whether there was a first row is the whole answer; its columns are not read.
  return exists.step();
}

// An empty list is refused when the source has rows of its kind.
template <class Record>
DbResult<void> refuse_empty(store::sqlite::Connection& c, const std::vector<Record>& records, const char* exists_sql,
                            const std::string& source_id, std::string_view what, std::string& step) {
  if (!records.empty()) return {};
  step = "Reading the stored " + std::string(what) + " failed: ";
  if (ZELMO_TRY(has_rows(c, exists_sql, source_id))) {
    // The refusal is a full sentence of its own, so the prefix meant for a failing query is
    // removed.
    step.clear();
    return refused(kept_on_empty(what));
  }
  // An empty list for a source without such rows passes: there is nothing to protect.
  return {};
}

// `channels` has to stay first, since `drop_keys` counts the rows of the first statement only.
constexpr const char* kChannelDrops[] = {"DELETE FROM channels WHERE stream_id = ?1",
                                         "DELETE FROM channel_categories WHERE stream_id = ?1"};

template <class Record>
std::unordered_set<std::string_view> keys_of(const std::vector<Record>& records) {
  // The set holds views, so `records` must stay alive and unchanged while it is used. A key that
  // occurs twice is held once, which makes the set's size the number of distinct keys.
  std::unordered_set<std::string_view> keys;
  keys.reserve(records.size());
  for (const auto& r : records) keys.insert(store::key_of(r));
  return keys;
}

// Stores a whole source in one large write transaction, retried while the
// database is busy: a failure anywhere leaves the source as it was. `body`
// names the step it is at in `step`, which prefixes the error.
// `on`: the connection to write on; none: one of the pool's for each attempt.
template <class Body>
std::expected<void, std::string> in_source_transaction(const store::DvrDatabase& database, Body body,
                                                       store::sqlite::Connection* on = nullptr) {
  std::string step;
  // The body can run several times, so it must set its results afresh and not add to what an
  // earlier attempt left behind.
  auto written = store::retry_on_busy(database, [&]() -> DbResult<void> {
    // Declared inside the attempt, so a pooled connection is given back before the next attempt
    // asks for one.
    std::optional<store::PooledConnection> pooled;
    if (!on) pooled.emplace(ZELMO_TRY(database.get_connection()));
    return store::in_large_write_transaction(database, on ? *on : **pooled,
                                             [&](store::sqlite::Connection& c) { return body(c, step); });
  });
  // `step` names the statement that failed, so it is read after the write.
  ZELMO_TRY_PREFIXED(step, written);
  return {};
}

// Whether the source holds exactly the `kept` rows just written: then no
// row of it is stale and the scan for stale keys can be skipped. Every kept
// key was just written with this source id, so equal counts mean no other.
template <class Record>
DbResult<bool> holds_only(store::sqlite::Connection& c, const char* count_sql, const std::string& source_id,
                          const std::vector<Record>& records, std::size_t kept) {
  // A record with another source id would not be covered by the count below; answering false makes
  // the caller do the full scan.
  for (const auto& r : records)
    if (r.source_id != source_id) return false;
  auto count = ZELMO_TRY(c.prepare(count_sql));
  ZELMO_TRY(count.bind_text(1, source_id));
  auto row = ZELMO_TRY(count.step());
  // Three kept keys and a count of 5 mean two stale rows, so the answer is false. `kept` counts
  // distinct keys, so a channel listed twice does not upset the comparison.
  return row && static_cast<std::size_t>(count.column_int64(0)) == kept;
}

}  // namespace

std::string kept_on_empty(std::string_view what) {
  return "the provider returned no " + std::string(what) + "; keeping the existing ones";
}

// Given as an error and not as a kind of success, so that the transaction is abandoned like after
// a failed statement.
std::unexpected<store::DbError> refused(std::string text) {
  store::DbError error;
  error.message = std::move(text);
  return std::unexpected(std::move(error));
}

std::expected<LiveWrite, std::string> write_live_source(const store::DvrDatabase& database,
                                                        const std::string& source_id,
                                                        const std::vector<store::BulkCategory>& categories,
                                                        const std::vector<store::BulkChannel>& channels) {
  // Both sets are built once, outside the transaction, and serve each attempt; they view the
  // strings in `channels` and `categories`.
  auto kept_channels = keys_of(channels);
  auto kept_categories = keys_of(categories);
  LiveWrite result;
  ZELMO_TRY(in_source_transaction(database, [&](store::sqlite::Connection& c, std::string& step) -> DbResult<void> {
    // Comes before the first upsert, so a refused list has changed nothing, not even the
    // categories.
    ZELMO_TRY(refuse_empty(c, channels, "SELECT 1 FROM channels WHERE source_id = ?1 LIMIT 1", source_id, "channels",
                           step));
    step = "Saving the categories failed: ";
    result.categories = ZELMO_TRY(store::upsert_categories_in(c, categories));
    step = "Saving the channels failed: ";
    // Replaces the whole counter struct, so `deleted` has to be filled in after it.
    result.channels = ZELMO_TRY(store::upsert_channels_in(c, channels));

    step = "Removing old channels failed: ";
    auto only_kept = ZELMO_TRY(holds_only(c, "SELECT count(*) FROM channels WHERE source_id = ?1", source_id,
                                          channels, kept_channels.size()));
    // Counting is enough in the usual case where nothing disappeared; reading all the keys is left
    // for when the numbers differ.
    if (!only_kept) {
      result.channels.deleted = ZELMO_TRY(drop_stale(c, source_id,
                                                     {"SELECT stream_id FROM channels WHERE source_id = ?1",
                                                      {std::begin(kChannelDrops), std::end(kChannelDrops)}},
                                                     kept_channels));
    }
    // Has no such shortcut: the category keys are always read and compared.
    result.categories.deleted = ZELMO_TRY(drop_stale(c, source_id,
                                                     {"SELECT category_id FROM categories WHERE source_id = ?1",
                                                      {"DELETE FROM categories WHERE category_id = ?1"}},
                                                     kept_categories));
    return {};
  }));
  return result;
}

namespace {

// One value into a fingerprint: its kind, then its bytes.
struct Fingerprint {
  // Starts from a fixed non-zero value. Both sides of a comparison must mix the same parts in the
  // same order, as each step depends on the value so far.
  std::uint64_t value = 0x6a09e667f3bcc909ull;
  void mix(std::uint64_t part) {
    value ^= part + 0x9e3779b97f4a7c15ull + (value << 6) + (value >> 2);
    value *= 0xff51afd7ed558ccdull;
  }
  // The kind goes in first, so null, the integer 0 and an empty text take different paths: 1
  // alone, 2 then 0, 3 then a hash.
  void null() { mix(1); }
  void integer(std::int64_t n) {
    mix(2);
    mix(static_cast<std::uint64_t>(n));
  }
  void text(std::string_view t) {
    mix(3);
    // std::hash may give other values in another run, so fingerprints can be compared only within
    // one process and are not fit for storing.
    mix(std::hash<std::string_view>{}(t) ^ t.size());
  }
  // `kChangesOnWrite` is reserved as a marker, so a computed value that happens to equal it is
  // moved to 1.
  std::uint64_t done() const { return value == kChangesOnWrite ? 1 : value; }
};

using store::BulkChannel;

// Evaluated while compiling, over the same field list the upsert is described by, so a column that
// breaks the assumption below stops the build.
constexpr bool keeps_a_column_when_null = [] {
  bool any = false;
  store::for_each_field<BulkChannel>([&](const auto& f) { any = any || f.on_resync == store::OnResync::kept_when_null; });
  return any;
}();
static_assert(!keeps_a_column_when_null, "a fingerprint cannot tell what such a column keeps");

// The columns a sync's upsert of a channel replaces, in field order, and
// whether the user's columns would take the sync's value (when stored as
// null). Columns kept when the new value is null would need the stored one
// to tell; a channel has none.
std::string stored_fingerprint_columns() {
  // The text starts with a comma because it continues a SELECT list: `, "a", "b", "u" IS NULL OR
  // "v" IS NULL`. The test is always the last column, a plain 0 when there are no user columns,
  // and `fingerprint_of_stored` relies on that place.
  std::string columns, user;
  store::for_each_field<BulkChannel>([&](const auto& f) {
    const std::string quoted = std::string("\"") + f.column_name + "\"";
    if (f.on_resync == store::OnResync::replace) columns += ", " + quoted;
    if (f.on_resync == store::OnResync::user) user += (user.empty() ? "" : " OR ") + quoted + " IS NULL";
  });
  return columns + ", " + (user.empty() ? std::string("0") : user);
}

// The columns before it are the five fixed ones of the SELECT in `read_stored_channels`, numbered
// 0 to 4. Adding or removing one there means changing this number.
constexpr int kFirstFingerprintColumn = 5;

std::uint64_t fingerprint_of_stored(const store::sqlite::Statement& select) {
  using Type = store::sqlite::Statement::ColumnType;
  Fingerprint print;
  const int user_null = select.column_count() - 1;
  // A null user column would be filled by the upsert, so such a row cannot be called unchanged
  // even when all the other columns agree.
  if (select.column_int64(user_null) != 0) return kChangesOnWrite;
  for (int column = kFirstFingerprintColumn; column < user_null; ++column) {
    // The type SQLite stored decides the kind mixed in, so the integer 5 and the text "5" give
    // different fingerprints.
    switch (select.column_type(column)) {
      case Type::Null: print.null(); break;
      case Type::Integer: print.integer(select.column_int64(column)); break;
      case Type::Text: {
        // Read as raw bytes without building a string; the length comes with them, so a zero byte
        // inside the text counts as well.
        auto bytes = select.column_blob(column);
        print.text({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        break;
      }
      // Never what a sync writes: the upsert changes the row.
      case Type::Float:
      case Type::Blob: return kChangesOnWrite;
    }
  }
  return print.done();
}

// Has to mix what `fingerprint_of_stored` mixes for the same value once stored: a string as text,
// a number widened to 64 bits, an empty optional as null. A field of another type fails the
// assertion until it is handled on both sides.
template <class V>
void fingerprint_value(Fingerprint& print, const V& value) {
  if constexpr (std::is_same_v<V, std::string>) {
    print.text(value);
  } else if constexpr (std::is_same_v<V, std::optional<std::string>>) {
    value ? print.text(*value) : print.null();
  } else {
    static_assert(std::is_same_v<V, std::optional<std::int32_t>>, "a channel column of another kind");
    value ? print.integer(*value) : print.null();
  }
}

std::string_view text_of(const store::sqlite::Statement& select, int column) {
  auto bytes = select.column_blob(column);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// Visits the replaced fields in the order in which `stored_fingerprint_columns` lists them, which
// is what makes the result comparable with a stored row's. Fields with another resync rule are
// left out, so a difference in them does not show here.
std::uint64_t channel_fingerprint(const store::BulkChannel& row) {
  Fingerprint print;
  store::for_each_field<BulkChannel>([&](const auto& f) {
    if (f.on_resync == store::OnResync::replace) fingerprint_value(print, row.*f.member);
  });
  return print.done();
}

std::string first_category_of(std::string_view list) {
  // The lists a sync writes: one plain string, read without a JSON parser.
  if (list.starts_with("[\"") && list.ends_with("\"]")) {
    std::string_view inner = list.substr(2, list.size() - 4);
    // A quote inside means a second element, a backslash an escape, and control characters are not
    // allowed in JSON strings; all of these go to the parser. `["12"]` is answered here as 12,
    // while `["12","15"]` is parsed and gives 12 too.
    if (std::none_of(inner.begin(), inner.end(),
                     [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }))
      return std::string(inner);
  }
  // With exceptions switched off, bad JSON comes back as a discarded value. That, an empty array
  // and a first element that is no string, as in `[7]`, all give an empty category.
  auto parsed = nlohmann::json::parse(list, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array() || parsed.empty() || !parsed[0].is_string()) return {};
  return parsed[0].get<std::string>();
}

store::DbResult<std::size_t> count_stored_channels(store::sqlite::Connection& connection, const std::string& source_id) {
  auto count = ZELMO_TRY(connection.prepare("SELECT count(*) FROM channels WHERE source_id = ?1"));
  ZELMO_TRY(count.bind_text(1, source_id));
  // A count without GROUP BY always yields exactly one row, so the answer of `step` needs no test.
  ZELMO_TRY(count.step());
  return static_cast<std::size_t>(count.column_int64(0));
}

store::DbResult<void> read_stored_channels(store::sqlite::Connection& connection, const std::string& source_id,
                                           const std::function<void(const StoredChannel&)>& each) {
  // Built once, as the field list is fixed at compile time. A null `provider_order` is read as the
  // largest signed 64-bit number, which places such a channel after those with a stored place.
  // There is no ORDER BY, so `each` must not rely on the order of the rows.
  static const std::string sql =
      "SELECT stream_id, epg_channel_id, direct_url, name, coalesce(provider_order, 9223372036854775807)" +
      stored_fingerprint_columns() + " FROM channels WHERE source_id = ?1";
  auto select = ZELMO_TRY(connection.prepare(sql));
  ZELMO_TRY(select.bind_text(1, source_id));
  // Finds `category_ids` among the fingerprint columns by counting the replaced fields as the
  // SELECT lists them, so it is not selected twice. Were it the third replaced field, its index
  // would be 5 + 2 = 7.
  const int category_column = [] {
    int at = kFirstFingerprintColumn, found = -1;
    store::for_each_field<BulkChannel>([&](const auto& f) {
      if (f.on_resync != store::OnResync::replace) return;
      if (std::string_view(f.column_name) == "category_ids") found = at;
      ++at;
    });
    return found;
  }();
  for (;;) {
    if (!ZELMO_TRY(select.step())) break;
    StoredChannel row;
    // Views into the row: valid until the next step.
    row.stream_id = text_of(select, 0);
    row.tvg_id = text_of(select, 1);
    row.url = text_of(select, 2);
    row.name = text_of(select, 3);
    row.provider_order = select.column_int64(4);
    row.fingerprint = fingerprint_of_stored(select);
    // Kept in a local so that the text is still there while `each` runs, as it may be a fresh
    // string and not part of the row.
    std::string category = select.column_type(category_column) == store::sqlite::Statement::ColumnType::Null
                               ? std::string()
                               : first_category_of(text_of(select, category_column));
    row.category_id = category;
    each(row);
  }
  return select.finalize();
}

// SQLite changes this number when another connection commits a change to the database, not for
// commits of this one. Two readings can therefore be compared only when both come from the same
// connection.
store::DbResult<std::int64_t> data_version(store::sqlite::Connection& connection) {
  auto pragma = ZELMO_TRY(connection.prepare("PRAGMA data_version"));
  ZELMO_TRY(pragma.step());
  return pragma.column_int64(0);
}

store::DbResult<std::size_t> LiveSourceStream::count_stored() { return count_stored_channels(connection_, source_id_); }

store::DbResult<void> LiveSourceStream::read_stored(const std::function<void(const StoredChannel&)>& each) {
  return read_stored_channels(connection_, source_id_, each);
}

// A negative cache size is in KiB, so this is 16000 KiB. The setting belongs to the connection and
// outlasts the transaction; the flag, set only on success, tells `in_live_source_stream_on` to put
// the usual size back.
void LiveSourceStream::limit_cache() {
  // About 16 MB.
  cache_limited_ = connection_.exec("PRAGMA cache_size = -16000").has_value();
}

store::DbResult<void> LiveSourceStream::write(const std::vector<store::BulkChannel>& batch) {
  if (batch.empty()) return {};
  return channels_.write(batch);
}

// Does what can wait until the whole list is known. `stale` is the caller's finding, as this
// method does not search for old channels itself. Nor does it refuse an empty list: a body that
// wants that returns `refused` before coming here.
store::DbResult<LiveWrite> LiveSourceStream::finish(
    const std::vector<store::BulkChannel>& channels, const std::vector<store::BulkCategory>& categories,
    const std::vector<std::pair<std::string, std::string>>& category_lists, const std::vector<std::string>& stale,
    const std::vector<store::ChannelLink>& links, std::string& step) {
  LiveWrite result;
  step = "Saving the channels failed: ";
  ZELMO_TRY(write(channels));
  if (!category_lists.empty()) {
    // Prepared only when there are lists to set. A pair whose channel has no row changes nothing
    // and is no error.
    auto update = ZELMO_TRY(connection_.prepare("UPDATE channels SET category_ids = ?2 WHERE stream_id = ?1"));
    for (const auto& [stream_id, list] : category_lists) {
      ZELMO_TRY(update.bind_text(1, stream_id));
      ZELMO_TRY(update.bind_text(2, list));
      ZELMO_TRY(update.run());
    }
    ZELMO_TRY(update.finalize());
  }
  step = "Saving the categories failed: ";
  result.categories = ZELMO_TRY(store::upsert_categories_in(connection_, categories));
  step = "Removing old channels failed: ";
  // Before the links are made: a stale channel's links go with it.
  result.channels.deleted = ZELMO_TRY(drop_keys(connection_, {std::begin(kChannelDrops), std::end(kChannelDrops)}, stale));
  // The name goes back to saving, because the next call can fail as well and the error should tell
  // which part did.
  step = "Saving the channels failed: ";
  auto counts = ZELMO_TRY(channels_.finish(source_id_, links));
  // Copied one by one: assigning a whole struct would wipe the `deleted` count set above.
  result.channels.inserted = counts.inserted;
  result.channels.updated = counts.updated;
  step = "Removing old channels failed: ";
  // Categories, unlike channels, are compared with the table here. An empty `categories` therefore
  // removes all the categories of the source.
  std::unordered_set<std::string_view> kept_categories = keys_of(categories);
  result.categories.deleted = ZELMO_TRY(drop_stale(connection_, source_id_,
                                                   {"SELECT category_id FROM categories WHERE source_id = ?1",
                                                    {"DELETE FROM categories WHERE category_id = ?1"}},
                                                   kept_categories));
  return result;
}

namespace {

std::expected<void, std::string> in_live_source_stream_on(
    const store::DvrDatabase& database, store::sqlite::Connection* connection, const std::string& source_id,
    const std::function<store::DbResult<void>(LiveSourceStream&, std::string&)>& body) {
  return in_source_transaction(
      database,
      [&](store::sqlite::Connection& c, std::string& step) -> DbResult<void> {
        // A new stream for each attempt, so nothing buffered or flagged in a failed one carries
        // over. The caller's body is run again as well and must reset its own state.
        LiveSourceStream stream(c, source_id);
        // Held back instead of returned at once, so the cache size is restored after a failed body
        // too.
        auto written = body(stream, step);
        // Without this a connection that goes back to the pool would keep the small cache for its
        // next user. The result is ignored, since `written` already decides how the attempt ends.
        if (stream.cache_limited())
          (void)c.exec("PRAGMA cache_size = " + std::to_string(store::kCacheSizePragmaValue));
        return written;
      },
      connection);
}

}  // namespace

std::expected<void, std::string> in_live_source_stream(
    const store::DvrDatabase& database, const std::string& source_id,
    const std::function<store::DbResult<void>(LiveSourceStream&, std::string&)>& body) {
  return in_live_source_stream_on(database, nullptr, source_id, body);
}

std::expected<void, std::string> in_live_source_stream(
    const store::DvrDatabase& database, store::sqlite::Connection& connection, const std::string& source_id,
    const std::function<store::DbResult<void>(LiveSourceStream&, std::string&)>& body) {
  // All attempts run on the caller's connection, where the overload above takes one from the pool
  // for each.
  return in_live_source_stream_on(database, &connection, source_id, body);
}

namespace {

// The common course for movies and series, which differ in the upsert passed as `write`, the SQL
// texts and two words: `what` appears in messages, `type` selects the categories.
template <class Record, class Write>
std::expected<VodWrite, std::string> write_vod(const store::DvrDatabase& database, const std::string& source_id,
                                               const std::vector<store::VodCategoryRow>& categories,
                                               const std::vector<Record>& items, Write write,
                                               const char* what, const char* type, StaleRows stale_items,
                                               const char* exists_sql) {
  auto kept_items = keys_of(items);
  auto kept_categories = keys_of(categories);
  // Movies and series share `vodCategories`, so without the type filter a movie sync would see the
  // series categories as stale and delete them. `type` is spliced in unescaped and must be a plain
  // literal. The string lives outside the lambda because `StaleRows` keeps only a pointer to it.
  std::string select_categories =
      std::string("SELECT category_id FROM vodCategories WHERE source_id = ?1 AND type = '") + type + "'";
  VodWrite result;
  ZELMO_TRY(in_source_transaction(database, [&](store::sqlite::Connection& c, std::string& step) -> DbResult<void> {
    ZELMO_TRY(refuse_empty(c, items, exists_sql, source_id, what, step));
    step = "Saving the categories failed: ";
    result.categories = ZELMO_TRY(store::upsert_vod_categories_in(c, categories));
    step = std::string("Saving the ") + what + " failed: ";
    result.items = ZELMO_TRY(write(c, items));

    step = std::string("Removing old ") + what + " failed: ";
    // There is no counting shortcut as for channels: the stored keys are read on each sync.
    auto gone_items = ZELMO_TRY(drop_stale(c, source_id, stale_items, kept_items));
    auto gone_categories = ZELMO_TRY(drop_stale(
        c, source_id, {select_categories.c_str(), {"DELETE FROM vodCategories WHERE category_id = ?1"}},
        kept_categories));
    // Set after the upserts, whose results replaced both counter structs whole.
    result.items.deleted = gone_items;
    result.categories.deleted = gone_categories;
    return {};
  }));
  return result;
}

}  // namespace

std::expected<VodWrite, std::string> write_vod_movies(const store::DvrDatabase& database, const std::string& source_id,
                                                      const std::vector<store::VodCategoryRow>& categories,
                                                      const std::vector<store::BulkMovie>& movies) {
  // The plural is the word for messages, the singular the value in the `type` column; swapping
  // them would leave old movie categories unfound.
  return write_vod(
      database, source_id, categories, movies, store::upsert_movies_in, "movies", "movie",
      {"SELECT stream_id FROM vodMovies WHERE source_id = ?1", {"DELETE FROM vodMovies WHERE stream_id = ?1"}},
      "SELECT 1 FROM vodMovies WHERE source_id = ?1 LIMIT 1");
}

std::expected<VodWrite, std::string> write_vod_series(const store::DvrDatabase& database, const std::string& source_id,
                                                      const std::vector<store::VodCategoryRow>& categories,
                                                      const std::vector<store::BulkSeries>& series) {
  // For series the message word and the `type` value are the same.
  return write_vod(
      database, source_id, categories, series, store::upsert_series_in, "series", "series",
      {"SELECT series_id FROM vodSeries WHERE source_id = ?1", {"DELETE FROM vodSeries WHERE series_id = ?1"}},
      "SELECT 1 FROM vodSeries WHERE source_id = ?1 LIMIT 1");
}

}  // namespace zelmo::sync
