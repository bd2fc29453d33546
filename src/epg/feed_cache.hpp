#pragma once
// `cache_entire_epg_db`: a global EPG link that keeps its whole feed. One
// download fills two things: the link's own cache database
// (`epg_cache_<linkId>.db` in the data folder, tables `epg_channels` and
// `programs`, times in the feed's own zone) that the guide editor and the
// matcher read later, and the library guide of the sources that need data
// from the link. The new cache is written beside the old one and put in its
// place only once the download is verified whole and committed, so a failed
// run leaves the old file byte for byte. The library's rows go into their
// transaction while the feed is parsed and cached (see
// `run_overlapped`), and it commits only once the new cache file is in its
// place; a failed run rolls it back.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app_handle.hpp"
#include "epg/epg_records.hpp"
#include "epg/epg_timing.hpp"
#include "epg/feed_download.hpp"
#include "store/dvr_database.hpp"
#include "net/provider_fetch.hpp"

namespace zelmo::epg {

// A link id names a file: letters, digits, '_' and '-', 1 to 64 of them.
bool valid_epg_link_id(std::string_view id);

// "epg_cache_<linkId>.db" in `data_folder`.
std::filesystem::path epg_cache_path(const std::filesystem::path& data_folder, const std::string& link_id);

// Bytes free to this user on the file system holding `path`; none when unknown.
std::optional<std::uint64_t> free_disk_bytes(const std::filesystem::path& path);

struct CacheEpgRequest {
  std::string epg_url;
  std::string epg_link_id;
  std::optional<std::string> user_agent;
  std::vector<EpgSourceRef> sources;
  std::vector<std::string> unservable_feeds;
};

// A whole feed is often a large file on a slow host.
inline constexpr std::chrono::seconds kEpgCacheConnectTimeout{30};

struct CacheEpgOptions {
  EpgDownloadOptions download{.connect_timeout = kEpgCacheConnectTimeout};
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> free_space = free_disk_bytes;
};

// The command's body: one record per source that needed guide data, in the
// order `load_epg_mappings` gives them; errors are the texts after
// "Cache entire EPG failed: ".
std::expected<std::vector<EpgTimingRecord>, std::string> run_epg_cache(const store::DvrDatabase& database,
                                                                       const net::Network& network,
                                                                       CacheEpgRequest request,
                                                                       const CacheEpgOptions& options = {});

}  // namespace zelmo::epg
