#pragma once
// The full-text index of programme titles and subtitles (`programs_search`,
// made by the interface's schema, `ui/src/data/layout.ts`) follows `programs`
// through three triggers. A write that brings about as many programmes as the
// table keeps sets the triggers aside and has the index built afresh after it:
// one pass over the table costs much less than keeping the index up to date
// row by row, and the build runs after the write's commit so that the guide is
// in the library as soon as before. The interface's search reads the index
// only while all three triggers are there, and reads the titles themselves
// meanwhile, so a search never sees an index behind the table.

#include <expected>
#include <string>

#include "store/dvr_database.hpp"

namespace zelmo::store {

// Drops the index's triggers, inside the caller's transaction. Answers
// whether this call took them away, so that the one writer that did has the
// index built again (a library without the index, or one whose triggers
// another writer has set aside, answers false).
DbResult<bool> set_aside_programme_search(sqlite::Connection& connection);

// Builds the index from the table and puts its triggers back, in one
// transaction of the caller's; nothing where the library has no index or the
// index is in step (all its triggers there).
DbResult<void> build_programme_search(sqlite::Connection& connection);

// `build_programme_search` in a write transaction of its own, retried while
// the library is busy, on a thread of its own; the outcome is logged. The
// system's reason when the thread cannot start.
std::expected<void, std::string> start_programme_search_build(const DvrDatabase& database);

}  // namespace zelmo::store
