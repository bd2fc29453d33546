// The database part of the DVR set-up: it registers `DvrState` holding a
// working handle, or leaves it unregistered when the database cannot be
// opened.

#include <gtest/gtest.h>

#include <fstream>

#include "dvr/dvr_state.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::dvr {
namespace {

// Runs `start_dvr_database` against a fresh registry and a temporary folder, then looks at what it
// left in the registry. On success `DvrState` and `LibraryDatabase` are both registered and share
// one database object; on failure neither is. `app_` is built from the three members above it, so
// it has to be declared after them.
class DvrStateTest : public ::testing::Test {
 protected:
  commands::Runtime runtime_{1, 1};
  commands::StateRegistry states_;
  commands::EventHub events_;
  commands::AppHandle app_{states_, events_, runtime_};
  zelmo::testing::TempFolder folder_;
};

TEST_F(DvrStateTest, RegistersTheStateWithAWorkingHandle) {
  ASSERT_EQ(states_.try_get<DvrState>(), nullptr);
  auto started = start_dvr_database(app_, folder_.path() / "data");
  ASSERT_TRUE(started.has_value()) << started.error();

  auto state = states_.try_get<DvrState>();
  ASSERT_NE(state, nullptr);
  auto library = states_.try_get<store::LibraryDatabase>();
  ASSERT_EQ(state->library, library) << "the DVR shares the library database state";
  EXPECT_EQ(library->database.path(), folder_.path() / "data" / "zelmo.db");
  auto connection = library->database.get_connection();
  ASSERT_TRUE(connection.has_value());
  // The insert succeeds if `dvr_settings` exists, so it shows that the tables were made, not just
  // the file opened.
  EXPECT_TRUE((*connection)->exec("INSERT INTO dvr_settings (key, value) VALUES ('k', 'v')").has_value());
  std::shared_lock lock(state->playing->mutex);
  EXPECT_FALSE(state->playing->info.is_playing);
  EXPECT_EQ(state->playing->info.channel_id, std::nullopt);
}

TEST_F(DvrStateTest, LeavesTheStateUnregisteredWhenTheDatabaseCannotOpen) {
  auto blocker = folder_.path() / "file";
  // The temporary stream closes at the end of this statement, so a regular file already stands
  // where the next call needs a parent folder.
  std::ofstream(blocker) << "not a folder";
  auto started = start_dvr_database(app_, blocker / "data");
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), "Failed to create database directory");
  EXPECT_EQ(states_.try_get<DvrState>(), nullptr);
  EXPECT_EQ(states_.try_get<store::LibraryDatabase>(), nullptr);
}

}  // namespace
}  // namespace zelmo::dvr
