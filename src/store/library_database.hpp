#pragma once
// `LibraryDatabase`: the managed state through which commands reach the
// desktop handle on the library database `zelmo.db` (the bulk writes, the
// syncs, the guide writers). The DVR start opens the file and registers it;
// until then those commands answer the dispatcher's "state not managed" text.

#include "store/dvr_database.hpp"

namespace zelmo::store {

struct LibraryDatabase {
  DvrDatabase database;
};

}  // namespace zelmo::store
