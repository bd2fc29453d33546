#include "sync/m3u_sync.hpp"

#include <algorithm>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "app/log.hpp"
#include "sync/local_playlist.hpp"
#include "sync/provider_fetch.hpp"
#include "sync/provider_ids.hpp"

namespace zelmo::sync {
namespace {

std::optional<std::string> text_or_null(std::string& value) {
  if (value.empty()) return std::nullopt;
  return std::move(value);
}

bool is_remote(std::string_view url) { return url.find("://") != std::string_view::npos; }

std::string json_array(const std::vector<const std::string*>& ids) {
  std::string text = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) text += ',';
    text += nlohmann::json(*ids[i]).dump();
  }
  return text + "]";
}

}  // namespace

LiveRows build_m3u_rows(const std::string& source_id, std::vector<M3uEntry>&& entries) {
  std::vector<std::string> ids = assign_provider_ids(entries);
  LiveRows rows;
  std::unordered_map<std::string, std::size_t> category_index;
  std::vector<std::int32_t> category_counts;
  std::unordered_map<std::string, std::size_t> channel_index;
  channel_index.reserve(entries.size());
  // Category indexes of each stored channel (several when a stream is
  // listed in several groups).
  std::vector<std::vector<std::uint32_t>> channel_categories;
  rows.channels.reserve(entries.size());
  channel_categories.reserve(entries.size());

  auto category_of = [&](const std::string& group) -> std::optional<std::uint32_t> {
    if (group.empty()) return std::nullopt;
    auto [it, fresh] = category_index.try_emplace(group, rows.categories.size());
    if (fresh) {
      store::BulkCategory category;
      category.category_id = source_id + "_" + group;
      category.source_id = source_id;
      category.category_name = group;
      category.enabled = 1;
      category.display_order = static_cast<std::int32_t>(rows.categories.size());
      rows.categories.push_back(std::move(category));
      category_counts.push_back(0);
    }
    return static_cast<std::uint32_t>(it->second);
  };

  for (std::size_t i = 0; i < entries.size(); ++i) {
    M3uEntry& entry = entries[i];
    auto category = category_of(entry.group);
    std::string stream_id = source_id + "_" + ids[i];
    auto [it, fresh] = channel_index.try_emplace(stream_id, rows.channels.size());
    if (!fresh) {
      auto& list = channel_categories[it->second];
      if (category && std::find(list.begin(), list.end(), *category) == list.end()) {
        list.push_back(*category);
        ++category_counts[*category];
      }
      entry = M3uEntry{};
      continue;
    }
    if (category) ++category_counts[*category];
    channel_categories.push_back(category ? std::vector<std::uint32_t>{*category} : std::vector<std::uint32_t>{});

    store::BulkChannel channel;
    channel.stream_id = std::move(stream_id);
    channel.source_id = source_id;
    channel.name = std::move(entry.name);
    channel.channel_num = static_cast<std::int32_t>(rows.channels.size() + 1);
    // New channels are shown and not favourites; on a resync the writer
    // keeps whatever the user set.
    channel.is_favorite = 0;
    channel.enabled = 1;
    channel.stream_type = "live";
    channel.stream_icon = text_or_null(entry.tvg_logo);
    channel.epg_channel_id = text_or_null(entry.tvg_id);
    std::string xtream = xtream_style_id(entry.url);
    if (!xtream.empty() && xtream.find('-') == std::string::npos) channel.xtream_stream_id = std::move(xtream);
    channel.direct_url = std::move(entry.url);
    channel.live = 1;
    channel.provider_order = static_cast<std::int32_t>(rows.channels.size());
    channel.is_adult = 0;
    std::optional<int> days = entry.catchup_days ? entry.catchup_days : entry.archive_days;
    bool archive = !entry.catchup.empty() || (days && *days > 0);
    channel.tv_archive = archive ? 1 : 0;
    if (days) channel.tv_archive_duration = *days;
    channel.catchup_type = text_or_null(entry.catchup);
    channel.catchup_source = text_or_null(entry.catchup_source);
    if (entry.catchup_days) channel.catchup_days = *entry.catchup_days;
    rows.channels.push_back(std::move(channel));
    entry = M3uEntry{};
  }
  entries.clear();
  entries.shrink_to_fit();

  for (std::size_t c = 0; c < rows.channels.size(); ++c) {
    std::vector<const std::string*> list;
    for (auto index : channel_categories[c]) list.push_back(&rows.categories[index].category_id);
    rows.channels[c].category_ids = json_array(list);
  }
  for (std::size_t k = 0; k < rows.categories.size(); ++k) rows.categories[k].channel_count = category_counts[k];
  return rows;
}

std::expected<M3uSyncResult, std::string> sync_m3u(const store::DvrDatabase& database, const std::string& source_id,
                                                   const std::string& url,
                                                   const std::optional<std::string>& user_agent) {
  if (source_id.empty()) return std::unexpected(std::string("No source id given"));
  std::vector<M3uEntry> entries;
  M3uParser parser([&entries](M3uEntry&& entry) { entries.push_back(std::move(entry)); });

  if (is_remote(url)) {
    app::log_info("[Sync] Downloading the M3U playlist of source " + source_id + " from " + url_origin(url));
    ProviderRequest request;
    request.url = url;
    request.user_agent = user_agent;
    request.max_bytes = kMaxPlaylistBytes;
    auto fetched = fetch_streaming(request, [&parser](std::string_view chunk) {
      return parser.feed(chunk) ? ChunkVerdict::more : ChunkVerdict::stop;
    });
    if (!fetched) return std::unexpected(fetched.error());
  } else {
    auto text = read_local_playlist_file_body(url);
    if (!text) return std::unexpected(text.error());
    parser.feed(*text);
  }
  if (!parser.finish())
    return std::unexpected(std::string(is_remote(url) ? "The provider's answer is not an M3U playlist"
                                                      : "The playlist file is not an M3U playlist"));

  M3uSyncResult result;
  result.skipped = parser.skipped();
  result.epg_url = parser.epg_url();
  LiveRows rows = build_m3u_rows(source_id, std::move(entries));
  result.entries = rows.channels.size();
  auto written = write_live_source(database, source_id, rows.categories, rows.channels);
  if (!written) return std::unexpected(written.error());
  result.written = *written;
  app::log_info("[Sync] M3U source " + source_id + ": " + std::to_string(result.entries) + " channels, " +
                std::to_string(rows.categories.size()) + " categories, " + std::to_string(result.skipped) +
                " skipped, " + std::to_string(result.written.channels.deleted) + " removed");
  return result;
}

}  // namespace zelmo::sync
