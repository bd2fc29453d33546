#include "sync/xtream_sync.hpp"

#include <unordered_map>
#include <unordered_set>

#include "base/log.hpp"
#include "base/try.hpp"

namespace zelmo::sync {
namespace {

using nlohmann::json;

std::optional<std::int32_t> int32_of(const json& item, std::string_view key) {
  auto value = xtream_integer(item, key);
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::int32_t flag_of(const json& item, std::string_view key) {
  auto value = xtream_integer(item, key);
  return value && *value != 0 ? 1 : 0;
}

// The provider category ids of an item: its `category_ids` list when it
// has one, else its `category_id`.
std::vector<std::string> provider_categories(const json& item) {
  std::vector<std::string> ids;
  if (auto it = item.find("category_ids"); it != item.end() && it->is_array()) {
    for (const auto& id : *it) {
      json holder = {{"v", id}};
      if (auto text = xtream_text(holder, "v")) ids.push_back(std::move(*text));
    }
  }
  if (ids.empty())
    if (auto id = xtream_text(item, "category_id")) ids.push_back(std::move(*id));
  return ids;
}

// Category ids in stored form as a JSON array text, counting each use.
template <class Store>
std::string category_ids_json(const json& item, Store stored, std::unordered_map<std::string, std::int32_t>& counts) {
  std::string text = "[";
  bool first = true;
  std::unordered_set<std::string> seen;
  for (auto& id : provider_categories(item)) {
    std::string key = stored(id);
    if (!seen.insert(key).second) continue;
    ++counts[key];
    if (!first) text += ',';
    first = false;
    text += json(key).dump();
  }
  return text + "]";
}

// The first text of a value that panels send as a text or as a list.
std::optional<std::string> first_text(const json& item, std::string_view key) {
  auto it = item.find(key);
  if (it == item.end()) return std::nullopt;
  if (it->is_array()) {
    for (const auto& v : *it)
      if (v.is_string() && !v.get_ref<const std::string&>().empty()) return v.get<std::string>();
    return std::nullopt;
  }
  return xtream_text(item, key);
}

std::optional<std::string> either_text(const json& item, std::string_view a, std::string_view b) {
  if (auto v = xtream_text(item, a)) return v;
  return xtream_text(item, b);
}

std::expected<XtreamClient, std::string> logged_in(const net::Network& network, XtreamAccount account) {
  auto client = ZELMO_TRY(XtreamClient::create(network, std::move(account)));
  ZELMO_TRY(client.login());
  return client;
}

std::string what_failed(std::string_view what, const std::string& error) {
  // Texts that already say what went wrong stay as they are.
  return "Loading the " + std::string(what) + " failed: " + error;
}

}  // namespace

std::string live_category_id(const std::string& source_id, const std::string& provider_id) {
  return source_id + "_" + provider_id;
}
std::string movie_category_id(const std::string& source_id, const std::string& provider_id) {
  return source_id + "_" + provider_id;
}
std::string series_category_id(const std::string& source_id, const std::string& provider_id) {
  return source_id + "_series_" + provider_id;
}

std::expected<XtreamLiveResult, std::string> sync_xtream_live(const net::Network& network,
                                                              const store::DvrDatabase& database,
                                                              const std::string& source_id, XtreamAccount account,
                                                              const ChannelProgress& progress) {
  if (source_id.empty()) return std::unexpected(std::string("No source id given"));
  auto client = ZELMO_TRY(logged_in(network, std::move(account)));
  base::log_info("[Sync] Loading the live streams of Xtream source " + source_id);

  std::vector<store::BulkCategory> categories;
  std::unordered_set<std::string> category_keys;
  auto listed = client.for_each("get_live_categories", [&](const json& item) {
    auto id = xtream_text(item, "category_id");
    if (!id) return;
    store::BulkCategory category;
    category.category_id = live_category_id(source_id, *id);
    if (!category_keys.insert(category.category_id).second) return;
    category.source_id = source_id;
    category.category_name = xtream_text(item, "category_name").value_or(*id);
    category.parent_id = int32_of(item, "parent_id");
    category.enabled = 1;
    category.display_order = static_cast<std::int32_t>(categories.size());
    categories.push_back(std::move(category));
  });
  if (!listed) return std::unexpected(what_failed("live categories", listed.error()));

  XtreamLiveResult result;
  std::vector<store::BulkChannel> channels;
  std::unordered_set<std::string> seen;
  std::unordered_map<std::string, std::int32_t> counts;
  auto stored = [&](const std::string& id) { return live_category_id(source_id, id); };
  auto streamed = client.for_each("get_live_streams", [&](const json& item) {
    auto id = xtream_text(item, "stream_id");
    auto name = xtream_text(item, "name");
    if (!id || !name) {
      ++result.skipped;
      return;
    }
    store::BulkChannel channel;
    channel.stream_id = source_id + "_" + *id;
    if (!seen.insert(channel.stream_id).second) {
      ++result.skipped;
      return;
    }
    channel.source_id = source_id;
    channel.category_ids = category_ids_json(item, stored, counts);
    channel.name = std::move(*name);
    channel.channel_num = int32_of(item, "num");
    channel.is_favorite = 0;
    channel.enabled = 1;
    channel.stream_type = xtream_text(item, "stream_type").value_or("live");
    channel.stream_icon = xtream_text(item, "stream_icon");
    channel.epg_channel_id = xtream_text(item, "epg_channel_id");
    channel.added = xtream_text(item, "added");
    channel.custom_sid = xtream_text(item, "custom_sid");
    channel.tv_archive = flag_of(item, "tv_archive");
    channel.direct_source = xtream_text(item, "direct_source");
    channel.direct_url = client.stream_url("live", *id, client.live_extension());
    channel.live = 1;
    channel.provider_order = static_cast<std::int32_t>(channels.size());
    channel.is_adult = flag_of(item, "is_adult");
    channel.xtream_stream_id = *id;
    channel.tv_archive_duration = int32_of(item, "tv_archive_duration");
    channels.push_back(std::move(channel));
    if (progress && channels.size() % 250 == 0) progress(channels.size(), std::nullopt);
  });
  if (!streamed) return std::unexpected(what_failed("live streams", streamed.error()));
  for (auto& category : categories) {
    auto it = counts.find(category.category_id);
    category.channel_count = it == counts.end() ? 0 : it->second;
  }

  result.entries = channels.size();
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
  ZELMO_TRY(client.for_each(action, [&](const json& item) {
    auto id = xtream_text(item, "category_id");
    if (!id) return;
    store::VodCategoryRow row;
    row.category_id = stored(*id);
    if (!keys.insert(row.category_id).second) return;
    row.source_id = source_id;
    row.name = xtream_text(item, "category_name").value_or(*id);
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
template <class Record>
struct VodList {
  const char* categories_action;  // the provider's action listing the categories
  const char* category_type;      // `vodCategories.type`
  std::string (*category_id)(const std::string& source_id, const std::string& provider_id);
  const char* items_action;  // the provider's action listing the items
  const char* id_key;        // the item's id in the provider's answer
  std::string Record::*key;  // the stored key: source id, "_", the item's id
  const char* items;         // in texts: "movies", "series"
  std::expected<VodWrite, std::string> (*write)(const store::DvrDatabase&, const std::string&,
                                                const std::vector<store::VodCategoryRow>&, const std::vector<Record>&);
};

// Lists the categories and the items and writes them as one source. An item
// without an id or a name, or repeating an earlier id, is skipped; `fill`
// sets the fields of the record's own kind.
template <class Record, class Fill>
std::expected<XtreamVodResult, std::string> sync_vod(const net::Network& network, const store::DvrDatabase& database,
                                                     const std::string& source_id, XtreamAccount account,
                                                     const VodList<Record>& list, Fill fill) {
  if (source_id.empty()) return std::unexpected(std::string("No source id given"));
  auto client = ZELMO_TRY(logged_in(network, std::move(account)));
  auto stored = [&](const std::string& id) { return list.category_id(source_id, id); };
  auto categories = vod_categories(client, list.categories_action, source_id, list.category_type, stored);
  if (!categories)
    return std::unexpected(what_failed(std::string(list.category_type) + " categories", categories.error()));

  XtreamVodResult result;
  std::vector<Record> records;
  std::unordered_set<std::string> seen;
  std::unordered_map<std::string, std::int32_t> counts;
  auto listed = client.for_each(list.items_action, [&](const json& item) {
    auto id = xtream_text(item, list.id_key);
    auto name = xtream_text(item, "name");
    if (!id || !name) {
      ++result.skipped;
      return;
    }
    Record record;
    record.*list.key = source_id + "_" + *id;
    if (!seen.insert(record.*list.key).second) {
      ++result.skipped;
      return;
    }
    record.source_id = source_id;
    record.category_ids = category_ids_json(item, stored, counts);
    record.name = std::move(*name);
    record.tmdb_id = xtream_integer(item, "tmdb");
    if (!record.tmdb_id) record.tmdb_id = xtream_integer(item, "tmdb_id");
    if (record.tmdb_id && *record.tmdb_id <= 0) record.tmdb_id.reset();
    record.backdrop_path = first_text(item, "backdrop_path");
    fill(record, item, *id, client, stored);
    records.push_back(std::move(record));
  });
  if (!listed) return std::unexpected(what_failed(list.items, listed.error()));

  result.entries = records.size();
  result.written = ZELMO_TRY(list.write(database, source_id, *categories, records));
  base::log_info("[Sync] Xtream source " + source_id + ": " + std::to_string(result.entries) + " " + list.items + ", " +
                std::to_string(result.skipped) + " skipped");
  return result;
}

}  // namespace

std::expected<XtreamVodResult, std::string> sync_xtream_movies(const net::Network& network,
                                                               const store::DvrDatabase& database,
                                                               const std::string& source_id, XtreamAccount account) {
  static const VodList<store::BulkMovie> kMovies{
      "get_vod_categories",         "movie",  movie_category_id, "get_vod_streams", "stream_id",
      &store::BulkMovie::stream_id, "movies", write_vod_movies};
  return sync_vod(
      network, database, source_id, std::move(account), kMovies,
      [](store::BulkMovie& movie, const json& item, const std::string& id, const XtreamClient& client, const auto&) {
        movie.added = xtream_text(item, "added");
        movie.container_extension = xtream_text(item, "container_extension");
        movie.rating = xtream_text(item, "rating");
        movie.director = xtream_text(item, "director");
        movie.year = xtream_text(item, "year");
        movie.cast = xtream_text(item, "cast");
        movie.plot = xtream_text(item, "plot");
        movie.genre = xtream_text(item, "genre");
        movie.duration_secs = xtream_integer(item, "duration_secs");
        movie.duration = xtream_text(item, "duration");
        movie.stream_icon = xtream_text(item, "stream_icon");
        movie.direct_url = client.stream_url("movie", id, movie.container_extension.value_or("mp4"));
        movie.release_date = either_text(item, "release_date", "releasedate");
        movie.title = xtream_text(item, "title");
      });
}

std::expected<XtreamVodResult, std::string> sync_xtream_series(const net::Network& network,
                                                               const store::DvrDatabase& database,
                                                               const std::string& source_id, XtreamAccount account) {
  static const VodList<store::BulkSeries> kSeries{
      "get_series_categories",       "series", series_category_id, "get_series", "series_id",
      &store::BulkSeries::series_id, "series", write_vod_series};
  return sync_vod(
      network, database, source_id, std::move(account), kSeries,
      [](store::BulkSeries& show, const json& item, const std::string&, const XtreamClient&, const auto& stored) {
        show.cover = xtream_text(item, "cover");
        show.plot = xtream_text(item, "plot");
        show.cast = xtream_text(item, "cast");
        show.director = xtream_text(item, "director");
        show.genre = xtream_text(item, "genre");
        show.release_date = either_text(item, "releaseDate", "release_date");
        show.rating = xtream_text(item, "rating");
        show.youtube_trailer = xtream_text(item, "youtube_trailer");
        show.episode_run_time = xtream_text(item, "episode_run_time");
        show.title = xtream_text(item, "title");
        show.last_modified = xtream_text(item, "last_modified");
        show.year = xtream_text(item, "year");
        show.stream_type = xtream_text(item, "stream_type").value_or("series");
        show.stream_icon = show.cover;
        show.rating_5based = xtream_number(item, "rating_5based");
        if (auto category = xtream_text(item, "category_id")) show.category_id = stored(*category);
      });
}

}  // namespace zelmo::sync
