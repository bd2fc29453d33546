#pragma once
// The tables of `zelmo.db` that the desktop side creates itself: the DVR
// tables (which the interface creates too) and the show-tracking tables
// (desktop only).
//
// The DVR tables are created directly in the one layout that both halves end
// with, whichever starts first: the interface's columns, in its order, plus
// the recorder's `stream_type`, `reconnect_strategy` and `stop_reason` at the
// end of `dvr_recordings`, and no foreign keys. An interface-first database
// reaches the same layout through the column additions below, which append
// those three columns last. The additions also bring databases written by
// older desktop releases up to date.

#include "store/dvr_database.hpp"

namespace zelmo::store {

// Idempotent: a second run changes nothing.
DbResult<void> initialize_schema(const DvrDatabase& database);

}  // namespace zelmo::store
