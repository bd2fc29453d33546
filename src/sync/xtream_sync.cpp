/*
 * Copies the live channels, movies or series of one Xtream account into the database as the
 * content of one source. Each sync logs in, reads the categories, then reads the items one at a
 * time into records, and hands both to a single write call at the end, so a failure while loading
 * returns before the database is written. Stored keys start with the source id, which lets several
 * sources hold the same provider ids. Live streams have their own function, while movies and
 * series share sync_vod, steered by a VodList and a function that fills the fields of their own
 * kind.
 */
#include "sync/xtream_sync.hpp"

#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "base/try.hpp"

namespace zelmo::sync {
namespace {

// What the syncs read of the provider's items. Every member is read
// leniently (see xtream_client.hpp) and is nothing when the item lacks it.

struct XtreamCategory {
  // Read as text whether the panel sends 5 or "5", since it becomes part of a stored key.
  std::optional<std::string> category_id;
  std::optional<std::string> category_name;
  std::optional<std::int64_t> parent_id;
};

// The categories an item is listed in: its `category_ids` list when that
// gives any, else its `category_id`.
struct ListedIn {
  // Both forms are kept because panels differ in which one they fill; category_ids_json decides
  // between them.
  std::optional<std::string> category_id;
  std::optional<std::vector<std::string>> category_ids;
};

// The member types matter beyond storage: XtreamItemReader chooses the reader by them, so turning
// a text into an integer here also changes how the provider's value is interpreted.
struct LiveStream : ListedIn {
  std::optional<std::int64_t> num;
  std::optional<std::string> name;
  std::optional<std::string> stream_type;
  std::optional<std::string> stream_id;
  std::optional<std::string> stream_icon;
  std::optional<std::string> epg_channel_id;
  std::optional<std::string> added;
  std::optional<std::int64_t> is_adult;
  std::optional<std::string> custom_sid;
  std::optional<std::int64_t> tv_archive;
  std::optional<std::string> direct_source;
  std::optional<std::int64_t> tv_archive_duration;
};

// The members movies and series share; `id` is read from the list's own key.
struct VodItem : ListedIn {
  // Filled from "stream_id" for movies and from "series_id" for series, as vod_reader is told.
  std::optional<std::string> id;
  std::optional<std::string> name;
  // Two keys for the same number; sync_vod stores one of them.
  std::optional<std::int64_t> tmdb;
  std::optional<std::int64_t> tmdb_id;
  // Panels send a text or a list of texts here. The member type alone would select xtream_text, so
  // vod_reader names xtream_first_text for it.
  std::optional<std::string> backdrop_path;
};

struct MovieItem : VodItem {
  std::optional<std::string> added;
  std::optional<std::string> container_extension;
  std::optional<std::string> rating;
  std::optional<std::string> director;
  std::optional<std::string> year;
  std::optional<std::string> cast;
  std::optional<std::string> plot;
  std::optional<std::string> genre;
  std::optional<std::int64_t> duration_secs;
  std::optional<std::string> duration;
  std::optional<std::string> stream_icon;
  // Two spellings of one key. Both are read, and the movie sync keeps release_date when the item
  // has it, else releasedate.
  std::optional<std::string> release_date;
  std::optional<std::string> releasedate;
  std::optional<std::string> title;
};

struct SeriesItem : VodItem {
  std::optional<std::string> cover;
  std::optional<std::string> plot;
  std::optional<std::string> cast;
  std::optional<std::string> director;
  std::optional<std::string> genre;
  // Differs from the next member only in its key, and is the one preferred when both are given.
  std::optional<std::string> releaseDate;
  std::optional<std::string> release_date;
  std::optional<std::string> rating;
  std::optional<std::string> youtube_trailer;
  std::optional<std::string> episode_run_time;
  std::optional<std::string> title;
  std::optional<std::string> last_modified;
  std::optional<std::string> year;
  std::optional<std::string> stream_type;
  std::optional<double> rating_5based;
};

// The readers list the keys in the order panels send them.

const XtreamItemReader<XtreamCategory>& category_reader() {
  // auto makes a copy, which is needed because the chain of field calls ends in a reference to a
  // temporary. The copy is built on the first call and then shared.
  static const auto reader = XtreamItemReader<XtreamCategory>()
                                 .field<&XtreamCategory::category_id>("category_id")
                                 .field<&XtreamCategory::category_name>("category_name")
                                 .field<&XtreamCategory::parent_id>("parent_id");
  return reader;
}

const XtreamItemReader<LiveStream>& live_stream_reader() {
  static const auto reader = XtreamItemReader<LiveStream>()
                                 .field<&LiveStream::num>("num")
                                 .field<&LiveStream::name>("name")
                                 .field<&LiveStream::stream_type>("stream_type")
                                 .field<&LiveStream::stream_id>("stream_id")
                                 .field<&LiveStream::stream_icon>("stream_icon")
                                 .field<&LiveStream::epg_channel_id>("epg_channel_id")
                                 .field<&LiveStream::added>("added")
                                 .field<&LiveStream::is_adult>("is_adult")
                                 .field<&LiveStream::category_id>("category_id")
                                 .field<&LiveStream::category_ids>("category_ids")
                                 .field<&LiveStream::custom_sid>("custom_sid")
                                 .field<&LiveStream::tv_archive>("tv_archive")
                                 .field<&LiveStream::direct_source>("direct_source")
                                 .field<&LiveStream::tv_archive_duration>("tv_archive_duration");
  return reader;
}

// The keys of VodItem; the item's id under `id_key`.
template <class Item>
XtreamItemReader<Item> vod_reader(std::string_view id_key) {
  // The reader keeps id_key as a view, not as a copy, so the text has to outlive the reader; the
  // callers pass string literals. The members named through Item belong to VodItem and ListedIn,
  // which is why one template can fill both derived types.
  XtreamItemReader<Item> reader;
  reader.template field<&Item::name>("name")
      .template field<&Item::id>(id_key)
      .template field<&Item::category_id>("category_id")
      .template field<&Item::category_ids>("category_ids")
      .template field<&Item::tmdb>("tmdb")
      .template field<&Item::tmdb_id>("tmdb_id")
      .template field<&Item::backdrop_path, &xtream_first_text>("backdrop_path");
  return reader;
}

const XtreamItemReader<MovieItem>& movie_reader() {
  // The shared keys come first and the movie's own after them. Order affects only how soon a key
  // is found: the lookup continues behind the previous match and then starts again from the front.
  static const auto reader = vod_reader<MovieItem>("stream_id")
                                 .field<&MovieItem::stream_icon>("stream_icon")
                                 .field<&MovieItem::rating>("rating")
                                 .field<&MovieItem::added>("added")
                                 .field<&MovieItem::container_extension>("container_extension")
                                 .field<&MovieItem::title>("title")
                                 .field<&MovieItem::year>("year")
                                 .field<&MovieItem::release_date>("release_date")
                                 .field<&MovieItem::releasedate>("releasedate")
                                 .field<&MovieItem::plot>("plot")
                                 .field<&MovieItem::cast>("cast")
                                 .field<&MovieItem::director>("director")
                                 .field<&MovieItem::genre>("genre")
                                 .field<&MovieItem::duration_secs>("duration_secs")
                                 .field<&MovieItem::duration>("duration");
  return reader;
}

const XtreamItemReader<SeriesItem>& series_reader() {
  static const auto reader = vod_reader<SeriesItem>("series_id")
                                 .field<&SeriesItem::cover>("cover")
                                 .field<&SeriesItem::plot>("plot")
                                 .field<&SeriesItem::cast>("cast")
                                 .field<&SeriesItem::director>("director")
                                 .field<&SeriesItem::genre>("genre")
                                 .field<&SeriesItem::releaseDate>("releaseDate")
                                 .field<&SeriesItem::release_date>("release_date")
                                 .field<&SeriesItem::last_modified>("last_modified")
                                 .field<&SeriesItem::rating>("rating")
                                 .field<&SeriesItem::rating_5based>("rating_5based")
                                 .field<&SeriesItem::youtube_trailer>("youtube_trailer")
                                 .field<&SeriesItem::episode_run_time>("episode_run_time")
                                 .field<&SeriesItem::title>("title")
                                 .field<&SeriesItem::year>("year")
                                 .field<&SeriesItem::stream_type>("stream_type");
  return reader;
}

std::optional<std::int32_t> int32_of(const std::optional<std::int64_t>& value) {
  // A number outside the 32-bit range becomes nothing instead of being cut to its low bits:
  // 3000000000 exceeds the maximum of 2147483647 and is dropped.
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

// Turns a number into 0 or 1: a missing value gives 0, and 2 or -1 gives 1.
std::int32_t flag_of(const std::optional<std::int64_t>& value) { return value && *value != 0 ? 1 : 0; }

// Category ids in stored form as a JSON array text, counting each use.
template <class Store>
std::string category_ids_json(ListedIn& item, Store stored, std::unordered_map<std::string, std::int32_t>& counts) {
  // For source s1 with live ids, the list ["5", "5", "7"] gives ["s1_5","s1_7"] and raises both
  // counts by one. An item without categories gives [].
  std::vector<std::string> ids;
  // The list is moved out of the item and is not usable afterwards. The single category_id is only
  // copied, because the series sync reads it again later.
  if (item.category_ids) ids = std::move(*item.category_ids);
  // An empty list counts the same as none, so the single id steps in. When the list has entries,
  // the single id is not added to them.
  if (ids.empty() && item.category_id) ids.push_back(*item.category_id);
  std::string text = "[";
  bool first = true;
  std::unordered_set<std::string> seen;
  for (auto& id : ids) {
    std::string key = stored(id);
    // Compared in stored form. Dropping a repeat before counting keeps one item from counting
    // twice in the same category.
    if (!seen.insert(key).second) continue;
    ++counts[key];
    if (!first) text += ',';
    first = false;
    // Lets the JSON library add the quotes and escape what a provider's id may contain, so that
    // the joined text stays valid JSON.
    text += nlohmann::json(key).dump();
  }
  return text + "]";
}

// Takes the first value if it is present at all, even as an empty text, else the second. The
// chosen argument is moved from, so neither should be read afterwards.
std::optional<std::string> either(std::optional<std::string>& a, std::optional<std::string>& b) {
  return a ? std::move(a) : std::move(b);
}

std::expected<XtreamClient, std::string> logged_in(const net::Network& network, XtreamAccount account) {
  auto client = ZELMO_TRY(XtreamClient::create(network, std::move(account)));
  // Has to come before the client is handed out: login also settles the extension that live stream
  // URLs use. The client returned carries that result.
  ZELMO_TRY(client.login());
  return client;
}

std::string what_failed(std::string_view what, const std::string& error) {
  // Texts that already say what went wrong stay as they are.
  return "Loading the " + std::string(what) + " failed: " + error;
}

}  // namespace

// For source s1 and provider id 5 this gives s1_5. The category rows and the category_ids of the
// channels both go through this function, and the channel counts are matched by its result.
std::string live_category_id(const std::string& source_id, const std::string& provider_id) {
  return source_id + "_" + provider_id;
}
// The same form as for live categories, s1_5, though these ids go into VOD category rows.
std::string movie_category_id(const std::string& source_id, const std::string& provider_id) {
  return source_id + "_" + provider_id;
}
// Movies and series both store VodCategoryRow rows, and panels may number the two lists alike. The
// extra part keeps them apart: provider id 5 is s1_5 as a movie category and s1_series_5 as a
// series category.
std::string series_category_id(const std::string& source_id, const std::string& provider_id) {
  return source_id + "_series_" + provider_id;
}

std::expected<XtreamLiveResult, std::string> sync_xtream_live(const net::Network& network,
                                                              const store::DvrDatabase& database,
                                                              const std::string& source_id, XtreamAccount account,
                                                              const ChannelProgress& progress) {
  // The source id is the prefix of each stored key, so it is required before anything is fetched.
  if (source_id.empty()) return std::unexpected(std::string("No source id given"));
  auto client = ZELMO_TRY(logged_in(network, std::move(account)));
  base::log_info("[Sync] Loading the live streams of Xtream source " + source_id);

  std::vector<store::BulkCategory> categories;
  std::unordered_set<std::string> category_keys;
  auto listed = client.for_each("get_live_categories", category_reader(), [&](XtreamCategory&& item) {
    const auto& id = item.category_id;
    // A category without an id cannot be referred to by a stream. It is left out and does not
    // appear in the skipped count, which covers streams only.
    if (!id) return;
    store::BulkCategory category;
    category.category_id = live_category_id(source_id, *id);
    // The first category with an id wins; later repeats are dropped.
    if (!category_keys.insert(category.category_id).second) return;
    category.source_id = source_id;
    // A category without a name shows the provider's id instead.
    category.category_name = item.category_name.value_or(*id);
    category.parent_id = int32_of(item.parent_id);
    category.enabled = 1;
    // Taken before the push, so the kept categories are numbered 0, 1, 2 in the provider's order,
    // without gaps for those left out.
    category.display_order = static_cast<std::int32_t>(categories.size());
    categories.push_back(std::move(category));
  });
  if (!listed) return std::unexpected(what_failed("live categories", listed.error()));

  XtreamLiveResult result;
  std::vector<store::BulkChannel> channels;
  std::unordered_set<std::string> seen;
  // Uses per stored category id, filled while the streams are read and copied into the categories
  // afterwards.
  std::unordered_map<std::string, std::int32_t> counts;
  auto stored = [&](const std::string& id) { return live_category_id(source_id, id); };
  // Each item is a temporary made by the reader for this call, so its texts can be moved into the
  // channel. The id is only borrowed from the item and must not be moved, as it is needed again
  // further down.
  auto streamed = client.for_each("get_live_streams", live_stream_reader(), [&](LiveStream&& item) {
    const auto& id = item.stream_id;
    auto& name = item.name;
    if (!id || !name) {
      ++result.skipped;
      return;
    }
    store::BulkChannel channel;
    channel.stream_id = source_id + "_" + *id;
    // Checked before the categories are counted, so a repeated stream adds nothing to
    // channel_count.
    if (!seen.insert(channel.stream_id).second) {
      ++result.skipped;
      return;
    }
    channel.source_id = source_id;
    channel.category_ids = category_ids_json(item, stored, counts);
    channel.name = std::move(*name);
    channel.channel_num = int32_of(item.num);
    channel.is_favorite = 0;
    channel.enabled = 1;
    // The default applies only when the provider sends no type; a type it does send is stored as
    // it is.
    channel.stream_type = std::move(item.stream_type).value_or("live");
    channel.stream_icon = std::move(item.stream_icon);
    channel.epg_channel_id = std::move(item.epg_channel_id);
    channel.added = std::move(item.added);
    channel.custom_sid = std::move(item.custom_sid);
    channel.tv_archive = flag_of(item.tv_archive);
    channel.direct_source = std::move(item.direct_source);
    // Built from the provider's own id, not from the stored key, which has the source id in front
    // and means nothing to the panel.
    channel.direct_url = client.stream_url("live", *id, client.live_extension());
    channel.live = 1;
    // The position among the kept channels, so skipped streams leave no gaps.
    channel.provider_order = static_cast<std::int32_t>(channels.size());
    channel.is_adult = flag_of(item.is_adult);
    channel.xtream_stream_id = *id;
    channel.tv_archive_duration = int32_of(item.tv_archive_duration);
    channels.push_back(std::move(channel));
    // The total is unknown while the list is being read, so nothing is passed for it. With 600
    // channels the calls come at 250 and 500, and the last one, after the write, gives 600 of 600.
    if (progress && channels.size() % 250 == 0) progress(channels.size(), std::nullopt);
  });
  // Channels may already have been collected when a fault turns up late in the list. Returning
  // here discards them, so a list that was only partly read does not replace the source.
  if (!streamed) return std::unexpected(what_failed("live streams", streamed.error()));
  // Has to wait until the streams have been read. A category no stream names gets 0. An id that
  // streams name but the category list lacks stays in their category_ids and makes no row here.
  for (auto& category : categories) {
    auto it = counts.find(category.category_id);
    category.channel_count = it == counts.end() ? 0 : it->second;
  }

  result.entries = channels.size();
  // The first use of the database, reached only with both lists read to their end. Categories and
  // channels go in together.
  result.written = ZELMO_TRY(write_live_source(database, source_id, categories, channels));
  if (progress) progress(result.entries, result.entries);
  base::log_info("[Sync] Xtream source " + source_id + ": " + std::to_string(result.entries) + " channels, " +
                std::to_string(categories.size()) + " categories, " + std::to_string(result.skipped) + " skipped");
  return result;
}

namespace {

template <class Store>
std::expected<std::vector<store::VodCategoryRow>, std::string> vod_categories(XtreamClient& client,
                                                                              std::string_view action,
                                                                              const std::string& source_id,
                                                                              const char* type, Store stored) {
  std::vector<store::VodCategoryRow> rows;
  std::unordered_set<std::string> keys;
  // The item count is not needed here; only an error is taken from the result and returned.
  // sync_vod puts the name of the list in front of it.
  ZELMO_TRY(client.for_each(action, category_reader(), [&](XtreamCategory&& item) {
    const auto& id = item.category_id;
    // As with live categories, an entry without an id is dropped, a repeated one loses to the
    // first, and a missing name is replaced by the id.
    if (!id) return;
    store::VodCategoryRow row;
    row.category_id = stored(*id);
    if (!keys.insert(row.category_id).second) return;
    row.source_id = source_id;
    row.name = item.category_name.value_or(*id);
    row.type = type;
    row.enabled = 1;
    row.display_order = static_cast<std::int64_t>(rows.size());
    rows.push_back(std::move(row));
  }));
  return rows;
}

}  // namespace

namespace {

// What the movie and the series syncs differ in, besides their own fields.
template <class Record, class Item>
struct VodList {
  const char* categories_action;  // the provider's action listing the categories
  // Also used in the error text: "movie" gives "Loading the movie categories failed: ...".
  const char* category_type;      // `vodCategories.type`
  // Used for the category rows as well as for the ids inside each record, so that the two agree.
  std::string (*category_id)(const std::string& source_id, const std::string& provider_id);
  const char* items_action;                   // the provider's action listing the items
  const XtreamItemReader<Item>& (*reader)();  // how its items are read
  // A pointer to a member, since the key field is named stream_id in movies and series_id in
  // series.
  std::string Record::*key;                   // the stored key: source id, "_", the item's id
  const char* items;         // in texts: "movies", "series"
  std::expected<VodWrite, std::string> (*write)(const store::DvrDatabase&, const std::string&,
                                                const std::vector<store::VodCategoryRow>&, const std::vector<Record>&);
};

// Lists the categories and the items and writes them as one source. An item
// without an id or a name, or repeating an earlier id, is skipped; `fill`
// sets the fields of the record's own kind.
template <class Record, class Item, class Fill>
std::expected<XtreamVodResult, std::string> sync_vod(const net::Network& network, const store::DvrDatabase& database,
                                                     const std::string& source_id, XtreamAccount account,
                                                     const VodList<Record, Item>& list, Fill fill) {
  if (source_id.empty()) return std::unexpected(std::string("No source id given"));
  auto client = ZELMO_TRY(logged_in(network, std::move(account)));
  // Binds the source id once; vod_categories, category_ids_json and the fill function all derive
  // category keys through it.
  auto stored = [&](const std::string& id) { return list.category_id(source_id, id); };
  auto categories = vod_categories(client, list.categories_action, source_id, list.category_type, stored);
  if (!categories)
    return std::unexpected(what_failed(std::string(list.category_type) + " categories", categories.error()));

  XtreamVodResult result;
  std::vector<Record> records;
  std::unordered_set<std::string> seen;
  std::unordered_map<std::string, std::int32_t> counts;
  // Nothing is written while the items arrive. A fault late in the list leads to the error return
  // below, and the collected records are dropped.
  auto listed = client.for_each(list.items_action, list.reader(), [&](Item&& item) {
    const auto& id = item.id;
    auto& name = item.name;
    if (!id || !name) {
      ++result.skipped;
      return;
    }
    Record record;
    // Reads as record.*(list.key), since the plain dot binds tighter. For source s1 and item 42
    // the key becomes s1_42.
    record.*list.key = source_id + "_" + *id;
    if (!seen.insert(record.*list.key).second) {
      ++result.skipped;
      return;
    }
    record.source_id = source_id;
    record.category_ids = category_ids_json(item, stored, counts);
    record.name = std::move(*name);
    record.tmdb_id = item.tmdb ? item.tmdb : item.tmdb_id;
    // Zero and negative numbers are stored as no id at all.
    if (record.tmdb_id && *record.tmdb_id <= 0) record.tmdb_id.reset();
    record.backdrop_path = std::move(item.backdrop_path);
    // Runs last, when the shared fields are set and the item's name, category list and backdrop
    // have been moved out. Its category_id and its own fields are still intact, and the id passed
    // along points into the item.
    fill(record, item, *id, client, stored);
    records.push_back(std::move(record));
  });
  if (!listed) return std::unexpected(what_failed(list.items, listed.error()));

  result.entries = records.size();
  // Movies and series differ here only in the function called. An error from it is returned as it
  // is, without the "Loading the" text.
  result.written = ZELMO_TRY(list.write(database, source_id, *categories, records));
  base::log_info("[Sync] Xtream source " + source_id + ": " + std::to_string(result.entries) + " " + list.items + ", " +
                std::to_string(result.skipped) + " skipped");
  return result;
}

}  // namespace

std::expected<XtreamVodResult, std::string> sync_xtream_movies(const net::Network& network,
                                                               const store::DvrDatabase& database,
                                                               const std::string& source_id, XtreamAccount account) {
  // Filled by position, so the order has to follow the members of VodList. "movie" is the stored
  // category type and "movies" the word for texts; both are plain character pointers, so the
  // compiler would not notice a swap.
  static const VodList<store::BulkMovie, MovieItem> kMovies{
      "get_vod_categories",         "movie",  movie_category_id, "get_vod_streams", movie_reader,
      &store::BulkMovie::stream_id, "movies", write_vod_movies};
  return sync_vod(
      network, database, source_id, std::move(account), kMovies,
      [](store::BulkMovie& movie, MovieItem& item, const std::string& id, const XtreamClient& client, const auto&) {
        movie.added = std::move(item.added);
        movie.container_extension = std::move(item.container_extension);
        movie.rating = std::move(item.rating);
        movie.director = std::move(item.director);
        movie.year = std::move(item.year);
        movie.cast = std::move(item.cast);
        movie.plot = std::move(item.plot);
        movie.genre = std::move(item.genre);
        movie.duration_secs = item.duration_secs;
        movie.duration = std::move(item.duration);
        movie.stream_icon = std::move(item.stream_icon);
        // Reads the extension from the movie, into which it was moved above; the item's copy is no
        // longer reliable. Without one, item 42 gets a URL ending in 42.mp4, while the stored
        // extension stays empty.
        movie.direct_url = client.stream_url("movie", id, movie.container_extension.value_or("mp4"));
        movie.release_date = either(item.release_date, item.releasedate);
        movie.title = std::move(item.title);
      });
}

std::expected<XtreamVodResult, std::string> sync_xtream_series(const net::Network& network,
                                                               const store::DvrDatabase& database,
                                                               const std::string& source_id, XtreamAccount account) {
  // Filled by position like kMovies. Here the category type and the word for texts happen to be
  // the same.
  static const VodList<store::BulkSeries, SeriesItem> kSeries{
      "get_series_categories",       "series", series_category_id, "get_series", series_reader,
      &store::BulkSeries::series_id, "series", write_vod_series};
  // The fill function ignores the id and the client, because a series gets no stream URL here. It
  // does use stored, for its single category.
  return sync_vod(
      network, database, source_id, std::move(account), kSeries,
      [](store::BulkSeries& show, SeriesItem& item, const std::string&, const XtreamClient&, const auto& stored) {
        show.cover = std::move(item.cover);
        show.plot = std::move(item.plot);
        show.cast = std::move(item.cast);
        show.director = std::move(item.director);
        show.genre = std::move(item.genre);
        // The preference is for releaseDate, the spelling listed first in series_reader.
        show.release_date = either(item.releaseDate, item.release_date);
        show.rating = std::move(item.rating);
        show.youtube_trailer = std::move(item.youtube_trailer);
        show.episode_run_time = std::move(item.episode_run_time);
        show.title = std::move(item.title);
        show.last_modified = std::move(item.last_modified);
        show.year = std::move(item.year);
        show.stream_type = std::move(item.stream_type).value_or("series");
        // Copied from the show, not the item, whose cover was moved out above. The icon and the
        // cover thus hold the same value, or both nothing.
        show.stream_icon = show.cover;
        show.rating_5based = item.rating_5based;
        // Kept besides category_ids and in the same stored form, so 5 becomes s1_series_5. It
        // comes from the item's single id alone; if only a list was sent, this field is left
        // untouched.
        if (item.category_id) show.category_id = stored(*item.category_id);
      });
}

}  // namespace zelmo::sync
