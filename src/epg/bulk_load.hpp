#pragma once
// The programme table's shape around a sync of all sources: three of its
// four indexes and the search index's triggers set aside while every
// source's guide is loaded (each row then updates one index instead of four),
// all of them made again afterwards on a thread of their own so that the
// sync's answer does not wait for them.

#include <string>

#include "store/dvr_database.hpp"

namespace zelmo::epg {

// Drops the time, source and title indexes of `programs`, keeping
// `idx_programs_stream`, and sets the search index's triggers aside (under the
// guide write lock, retried while busy).
store::DbResult<void> drop_programs_secondary_indexes(const store::DvrDatabase& database);

// Makes all four indexes of `programs` again where missing, and builds the
// search index where it is behind (under the guide write lock, retried while
// busy).
store::DbResult<void> rebuild_programs_indexes(const store::DvrDatabase& database);

// The body of the rebuild thread: one rebuild, its outcome logged.
void epg_index_rebuild_thread(store::DvrDatabase database);

// Starts the rebuild thread, detached; the system's reason when it cannot.
std::expected<void, std::string> start_epg_index_rebuild(const store::DvrDatabase& database);

}  // namespace zelmo::epg
