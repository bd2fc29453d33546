#include "sync/m3u_sync.hpp"

#include <algorithm>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "base/try.hpp"
#include "platform/huge_pages.hpp"
#include "sync/local_playlist.hpp"
#include "sync/provider_fetch.hpp"
#include "sync/provider_ids.hpp"

namespace zelmo::sync {
namespace {

// A block holds this many entries; their texts take about 150 bytes each.
constexpr std::size_t kBlockEntries = 8192;
constexpr std::size_t kBlockText = kBlockEntries * 160;

bool is_remote(std::string_view url) { return url.find("://") != std::string_view::npos; }

std::optional<std::string> text_or_null(std::string_view value) {
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

}  // namespace

M3uRowBuilder::M3uRowBuilder(std::string source_id) : source_id_(std::move(source_id)) {}

std::uint32_t M3uRowBuilder::category_of(std::string_view group) {
  if (group.empty()) return kNoCategory;
  if (auto it = category_index_.find(group); it != category_index_.end()) return it->second;
  auto index = static_cast<std::uint32_t>(categories_.size());
  store::BulkCategory category;
  category.category_id.reserve(source_id_.size() + 1 + group.size());
  category.category_id.append(source_id_).append("_").append(group);
  category.source_id = source_id_;
  category.category_name = std::string(group);
  category.enabled = 1;
  category.display_order = static_cast<std::int32_t>(index);
  category_json_.push_back(nlohmann::json(category.category_id).dump());
  categories_.push_back(std::move(category));
  category_index_.emplace(std::string(group), index);
  return index;
}

void M3uRowBuilder::add(const M3uEntry& entry) {
  if (blocks_.empty() || blocks_.back().entries.size() == kBlockEntries) {
    Block& block = blocks_.emplace_back();
    block.text.reserve(kBlockText);
    block.entries.reserve(kBlockEntries);
  }
  Block& block = blocks_.back();
  // Offsets, not pointers: the text may still grow and move until `finish`.
  auto keep = [&block](const std::string& text) {
    // The body limit keeps every offset far below 4 GB.
    Span span{static_cast<std::uint32_t>(block.text.size()), static_cast<std::uint32_t>(text.size())};
    block.text.append(text);
    return span;
  };
  Pending& pending = block.entries.emplace_back();
  pending.name = keep(entry.name);
  pending.url = keep(entry.url);
  pending.tvg_id = keep(entry.tvg_id);
  pending.tvg_logo = keep(entry.tvg_logo);
  pending.catchup = keep(entry.catchup);
  pending.catchup_source = keep(entry.catchup_source);
  pending.catchup_days = entry.catchup_days;
  pending.archive_days = entry.archive_days;
  pending.category = category_of(entry.group);
  ++count_;
}

LiveRows M3uRowBuilder::finish() {
  // Every id first, while the texts the id rule looks at are in place; each
  // entry learns the index of its channel, a repeat of a stream that of its
  // first entry.
  auto at = [this](std::uint32_t i) -> std::pair<const Block&, Pending&> {
    Block& block = blocks_[i / kBlockEntries];
    return {block, block.entries[i % kBlockEntries]};
  };
  std::uint32_t channel_count = 0;
  {
    ProviderIdAssigner ids(static_cast<std::uint32_t>(count_), [&at](std::uint32_t i) {
      auto [block, pending] = at(i);
      return EntryTexts{block[pending.name], block[pending.url], block[pending.tvg_id]};
    });
    for (std::uint32_t i = 0; i < count_; ++i) {
      IdChoice id = ids.choose(i);
      Pending& pending = at(i).second;
      pending.rule = id.rule;
      pending.channel = id.first == i ? channel_count++ : at(id.first).second.channel;
    }
  }

  LiveRows rows;
  rows.channels.reserve(channel_count);
  platform::advise_huge_pages(rows.channels.data(), channel_count * sizeof(store::BulkChannel));
  std::vector<std::int32_t> category_counts(categories_.size(), 0);
  // The first category of each channel; a stream listed in several groups
  // is rare, so its further ones sit in a map.
  std::vector<std::uint32_t> first_category(channel_count, kNoCategory);
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> more_categories;

  for (Block& block : blocks_) {
    for (const Pending& pending : block.entries) {
      const std::uint32_t category = pending.category;
      if (pending.channel < rows.channels.size()) {
        // A repeat: only its group is new.
        if (category == kNoCategory) continue;
        std::uint32_t& first = first_category[pending.channel];
        std::string& list = rows.channels[pending.channel].category_ids.value();
        if (first == kNoCategory) {
          first = category;
          list = "[" + category_json_[category] + "]";
        } else {
          if (first == category) continue;
          auto& more = more_categories[pending.channel];
          if (std::find(more.begin(), more.end(), category) != more.end()) continue;
          more.push_back(category);
          list.pop_back();
          list.append(",").append(category_json_[category]).append("]");
        }
        ++category_counts[category];
        continue;
      }

      const std::string_view name = block[pending.name];
      const std::string_view url = block[pending.url];
      const std::string_view tvg_id = block[pending.tvg_id];
      store::BulkChannel& channel = rows.channels.emplace_back();
      std::string xtream = xtream_style_id(url);
      std::string id;
      if (pending.rule == IdRule::xtream) {
        id = xtream;
      } else {
        append_provider_id(pending.rule, name, url, tvg_id, id);
      }
      channel.stream_id.reserve(source_id_.size() + 1 + id.size());
      channel.stream_id.append(source_id_).append("_").append(id);
      channel.source_id = source_id_;
      if (category == kNoCategory) {
        channel.category_ids = "[]";
      } else {
        first_category[pending.channel] = category;
        ++category_counts[category];
        const std::string& json = category_json_[category];
        std::string list;
        list.reserve(json.size() + 2);
        list.append("[").append(json).append("]");
        channel.category_ids = std::move(list);
      }
      channel.name = name;
      channel.channel_num = static_cast<std::int32_t>(rows.channels.size());
      // New channels are shown and not favourites; on a resync the writer
      // keeps whatever the user set.
      channel.is_favorite = 0;
      channel.enabled = 1;
      channel.stream_type = "live";
      channel.stream_icon = text_or_null(block[pending.tvg_logo]);
      channel.epg_channel_id = text_or_null(tvg_id);
      if (!xtream.empty() && xtream.find('-') == std::string::npos) channel.xtream_stream_id = std::move(xtream);
      channel.direct_url = url;
      channel.live = 1;
      channel.provider_order = static_cast<std::int32_t>(rows.channels.size() - 1);
      channel.is_adult = 0;
      std::optional<int> days = pending.catchup_days ? pending.catchup_days : pending.archive_days;
      bool archive = pending.catchup.size > 0 || (days && *days > 0);
      channel.tv_archive = archive ? 1 : 0;
      if (days) channel.tv_archive_duration = *days;
      channel.catchup_type = text_or_null(block[pending.catchup]);
      channel.catchup_source = text_or_null(block[pending.catchup_source]);
      if (pending.catchup_days) channel.catchup_days = *pending.catchup_days;
    }
    // Give each block back as soon as its rows are made.
    block = Block{};
  }
  blocks_.clear();
  count_ = 0;

  for (std::size_t k = 0; k < categories_.size(); ++k) categories_[k].channel_count = category_counts[k];
  rows.categories = std::move(categories_);
  categories_.clear();
  category_json_.clear();
  category_index_.clear();
  return rows;
}

LiveRows build_m3u_rows(const std::string& source_id, std::vector<M3uEntry>&& entries) {
  M3uRowBuilder builder(source_id);
  for (M3uEntry& entry : entries) {
    builder.add(entry);
    entry = M3uEntry{};
  }
  entries.clear();
  entries.shrink_to_fit();
  return builder.finish();
}

std::expected<M3uSyncResult, std::string> sync_m3u(const ProviderNetwork& network, const store::DvrDatabase& database,
                                                   const std::string& source_id,
                                                   const std::string& url,
                                                   const std::optional<std::string>& user_agent) {
  if (source_id.empty()) return std::unexpected(std::string("No source id given"));
  M3uRowBuilder builder(source_id);
  M3uParser parser([&builder](M3uEntry&& entry) { builder.add(entry); });

  if (is_remote(url)) {
    base::log_info("[Sync] Downloading the M3U playlist of source " + source_id + " from " + url_origin(url));
    ProviderRequest request;
    request.url = url;
    request.user_agent = user_agent;
    request.max_bytes = kMaxPlaylistBytes;
    ZELMO_TRY(fetch_streaming(network, request, [&parser](std::string_view chunk) {
      return parser.feed(chunk) ? ChunkVerdict::more : ChunkVerdict::stop;
    }));
  } else {
    auto text = ZELMO_TRY(read_local_playlist_file_body(url));
    parser.feed(text);
  }
  if (!parser.finish())
    return std::unexpected(std::string(is_remote(url) ? "The provider's answer is not an M3U playlist"
                                                      : "The playlist file is not an M3U playlist"));

  M3uSyncResult result;
  result.skipped = parser.skipped();
  result.epg_url = parser.epg_url();
  LiveRows rows = builder.finish();
  result.entries = rows.channels.size();
  result.written = ZELMO_TRY(write_live_source(database, source_id, rows.categories, rows.channels));
  base::log_info("[Sync] M3U source " + source_id + ": " + std::to_string(result.entries) + " channels, " +
                std::to_string(rows.categories.size()) + " categories, " + std::to_string(result.skipped) +
                " skipped, " + std::to_string(result.written.channels.deleted) + " removed");
  return result;
}

}  // namespace zelmo::sync
