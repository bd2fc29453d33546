#pragma once
// The native Xtream syncs of one source: live channels with their
// categories, movies with theirs, and series with theirs.

#include <cstddef>
#include <expected>
#include <string>

#include "store/dvr_database.hpp"
#include "sync/source_writes.hpp"
#include "sync/xtream_client.hpp"

namespace zelmo::sync {

struct XtreamLiveResult {
  LiveWrite written;
  std::size_t entries = 0;  // channels stored
  std::size_t skipped = 0;  // streams without an id or a name, and repeats
};

struct XtreamVodResult {
  VodWrite written;
  std::size_t entries = 0;
  std::size_t skipped = 0;
};

std::expected<XtreamLiveResult, std::string> sync_xtream_live(const net::Network& network,
                                                              const store::DvrDatabase& database,
                                                              const std::string& source_id, XtreamAccount account,
                                                              const ChannelProgress& progress = {});
std::expected<XtreamVodResult, std::string> sync_xtream_movies(const net::Network& network,
                                                               const store::DvrDatabase& database,
                                                               const std::string& source_id, XtreamAccount account);
std::expected<XtreamVodResult, std::string> sync_xtream_series(const net::Network& network,
                                                               const store::DvrDatabase& database,
                                                               const std::string& source_id, XtreamAccount account);

// Stored category ids. Movie and series categories share `vodCategories`
// but the provider numbers them separately, so series categories carry a
// "series_" mark to keep "7" of one list from replacing "7" of the other.
std::string live_category_id(const std::string& source_id, const std::string& provider_id);
std::string movie_category_id(const std::string& source_id, const std::string& provider_id);
std::string series_category_id(const std::string& source_id, const std::string& provider_id);

}  // namespace zelmo::sync
