#pragma once
// Storing what a sync downloaded: the rows go through the library's bulk
// writers (so the user's columns are kept exactly as they keep them), then
// the source's rows that the provider no longer lists are removed, all in
// one transaction, so a failure leaves the source as it was. Callers come
// here only after the whole download and parse succeeded, so a failed
// download never deletes anything.

#include <expected>
#include <string>
#include <vector>

#include "store/bulk_records.hpp"
#include "store/bulk_writers.hpp"
#include "store/dvr_database.hpp"

namespace zelmo::sync {

struct LiveWrite {
  store::BulkWriteResult channels;    // `deleted`: stale channels removed
  store::BulkWriteResult categories;  // `deleted`: stale categories removed
};

// Errors: "Saving the categories failed: {e}", "Saving the channels
// failed: {e}", "Removing old channels failed: {e}".
std::expected<LiveWrite, std::string> write_live_source(const store::DvrDatabase& database,
                                                        const std::string& source_id,
                                                        const std::vector<store::BulkCategory>& categories,
                                                        const std::vector<store::BulkChannel>& channels);

struct VodWrite {
  store::BulkWriteResult items;       // movies or series; `deleted`: stale ones removed
  store::BulkWriteResult categories;  // `deleted`: stale categories of this type removed
};

// `type` is "movie" or "series" (the `vodCategories.type` of the rows).
std::expected<VodWrite, std::string> write_vod_movies(const store::DvrDatabase& database, const std::string& source_id,
                                                      const std::vector<store::VodCategoryRow>& categories,
                                                      const std::vector<store::BulkMovie>& movies);
std::expected<VodWrite, std::string> write_vod_series(const store::DvrDatabase& database, const std::string& source_id,
                                                      const std::vector<store::VodCategoryRow>& categories,
                                                      const std::vector<store::BulkSeries>& series);

}  // namespace zelmo::sync
