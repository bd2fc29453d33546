#pragma once
// The programme table's shape around a sync of all sources: three of its
// four indexes and the search index's triggers set aside while every
// source's guide is loaded (each row then updates one index instead of four),
// all of them made again afterwards on a thread of their own so that the
// sync's answer does not wait for them.

#include <string>
#include <vector>

#include "store/dvr_database.hpp"
#include "store/index_rebuild.hpp"

namespace zelmo::epg {

// Drops the time, source and title indexes of `programs`, keeping
// `idx_programs_stream`, and sets the search index's triggers aside (under the
// guide write lock, retried while busy).
store::DbResult<void> drop_programs_secondary_indexes(const store::DvrDatabase& database);

// Helper threads of SQLite's sorter while programme indexes are made, and
// the page cache (in PRAGMA cache_size's terms, about 16 MB) while they sort.
// Measured over 2,000,000 rows, the time index and the case-free title index
// are two thirds of the work (their keys often tie, and the title's compare
// folds case); the helpers cut those two by a third to a half.
inline constexpr int kIndexSortThreads = 4;
inline constexpr int kIndexSortCachePragmaValue = -16000;

// The connection set up for `build_programs_indexes_in` while this lives,
// then put back as the pool keeps it. Made outside a transaction: SQLite
// changes where temporary data goes only there.
class IndexBuildSettings {
 public:
  explicit IndexBuildSettings(store::sqlite::Connection& connection);
  ~IndexBuildSettings();
  IndexBuildSettings(const IndexBuildSettings&) = delete;
  IndexBuildSettings& operator=(const IndexBuildSettings&) = delete;

 private:
  store::sqlite::Connection& connection_;
};

// Makes indexes of `programs` over the rows just loaded, inside the
// caller's transaction (on a connection under `IndexBuildSettings`): every
// index the library keeps on the table is made here, after a bulk load and
// after a large guide alike.
store::DbResult<void> build_programs_indexes_in(store::sqlite::Connection& connection,
                                                const std::vector<store::IndexStatement>& indexes);

// Makes all four indexes of `programs` again where missing, and builds the
// search index where it is behind (under the guide write lock, retried while
// busy).
store::DbResult<void> rebuild_programs_indexes(const store::DvrDatabase& database);

// The body of the rebuild thread: one rebuild, its outcome logged.
void epg_index_rebuild_thread(store::DvrDatabase database);

// Starts the rebuild thread, detached; the system's reason when it cannot.
std::expected<void, std::string> start_epg_index_rebuild(const store::DvrDatabase& database);

}  // namespace zelmo::epg
