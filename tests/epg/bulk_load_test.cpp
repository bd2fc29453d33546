// The bulk-load commands around a sync of all sources, on a real library
// file: the programme table loses three indexes for the load and gets all
// four back from a thread of its own after it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dvr/dvr_state.hpp"
#include "epg/epg_commands.hpp"
#include "epg/epg_writes.hpp"
#include "store/library_database.hpp"
#include "store/library_schema.hpp"
#include "support/command_harness.hpp"
#include "support/log_lines.hpp"
#include "support/sql_rows.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::epg {
namespace {

// The name filter leaves out the indexes SQLite makes by itself for keys, whose names start with
// sqlite_autoindex. The sort gives a fixed order to compare as text.
constexpr const char* kProgrammeIndexes =
    "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'programs' AND name LIKE 'idx_%' ORDER BY name";

class EpgBulkLoad : public ::testing::Test {
 protected:
  // The database has to be started before db() is used, because starting it is what places the
  // LibraryDatabase in the harness's states.
  void SetUp() override {
    register_epg_commands(harness_.table);
    ASSERT_TRUE(dvr::start_dvr_database(harness_.app, folder_.path()).has_value());
    auto connection = db().get_connection();
    zelmo::testing::create_library_tables(**connection);
  }

  const store::DvrDatabase& db() { return harness_.states.try_get<store::LibraryDatabase>()->database; }
  std::string indexes() { return zelmo::testing::sql_rows(db(), kProgrammeIndexes); }

  // The rebuild thread is detached: wait for its last line before the file goes.
  bool wait_for(const zelmo::testing::LogLines& log, base::LogLevel level, std::string_view line) {
    // Polls for at least ten seconds in all (1000 rounds of 10 ms). The log is asked once more
    // after the loop, so a line that arrives during the last sleep still counts.
    for (int i = 0; i < 1000 && !log.has(level, line); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return log.has(level, line);
  }

  // Members are destroyed in reverse order, so the harness goes before the folder that holds its
  // database file.
  zelmo::testing::TempFolder folder_;
  zelmo::testing::CommandHarness harness_;
};

const std::string kAll = "idx_programs_source;idx_programs_stream;idx_programs_time;idx_programs_title";

TEST_F(EpgBulkLoad, StartDropsThreeIndexesAndFinishBringsAllFourBack) {
  {
    zelmo::testing::LogLines log;
    // The second start finds the three indexes already gone and must succeed just the same, with
    // idx_programs_stream still in place.
    for (int i = 0; i < 2; ++i) {
      auto started = harness_.call("epg_bulk_load_start", nlohmann::json::object());
      ASSERT_TRUE(started.has_value()) << started.error();
      EXPECT_TRUE(started->is_null());
      EXPECT_EQ(indexes(), "idx_programs_stream");
    }
    EXPECT_TRUE(log.has(base::LogLevel::info,
                        "[EPG] Dropped 3 secondary indexes on programs for bulk load (kept idx_programs_stream)"));
  }
  // Created before the finish command, so the rebuild thread cannot log its last line unseen.
  zelmo::testing::LogLines log;
  auto finished = harness_.call("epg_bulk_load_finish", nlohmann::json::object());
  ASSERT_TRUE(finished.has_value()) << finished.error();
  EXPECT_TRUE(finished->is_null());
  ASSERT_TRUE(wait_for(log, base::LogLevel::info, "[EPG] Background programs index rebuild complete"));
  EXPECT_EQ(indexes(), kAll);
}

TEST_F(EpgBulkLoad, FinishAnswersBeforeTheRebuildEnds) {
  ASSERT_TRUE(harness_.call("epg_bulk_load_start", nlohmann::json::object()).has_value());
  // A writer holding the guide write lock keeps the rebuild waiting.
  zelmo::testing::LogLines log;
  // Taken before the finish command, so the rebuild cannot start. Finding only idx_programs_stream
  // after the answer then proves that the command did not wait for its thread.
  std::unique_lock held(epg_write_lock());
  auto finished = harness_.call("epg_bulk_load_finish", nlohmann::json::object());
  ASSERT_TRUE(finished.has_value()) << finished.error();
  EXPECT_EQ(indexes(), "idx_programs_stream");
  // The thread waits under the system name that fits 15 bytes.
  bool named = false;
  // The new thread may not have set its name yet, so the scan is repeated for about two seconds at
  // least. Linux lists each thread of the process under /proc/self/task with its name in comm. If
  // a thread ends during the scan, its file cannot be read, name stays empty and nothing matches.
  for (int i = 0; i < 200 && !named; ++i) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      named = named || name == "epg-idx-rebuild";
    }
    if (!named) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(named);
  // Has to come before the wait below, which would otherwise run to its time limit with the
  // rebuild still blocked.
  held.unlock();
  ASSERT_TRUE(wait_for(log, base::LogLevel::info, "[EPG] Background programs index rebuild complete"));
  EXPECT_EQ(indexes(), kAll);
}

// Nothing was dropped here, yet the command still starts its thread, which reports all four
// indexes as present.
TEST_F(EpgBulkLoad, FinishWithoutStartFindsEverythingInPlace) {
  zelmo::testing::LogLines log;
  ASSERT_TRUE(harness_.call("epg_bulk_load_finish", nlohmann::json::object()).has_value());
  ASSERT_TRUE(wait_for(log, base::LogLevel::info, "[EPG] Background programs index rebuild complete"));
  EXPECT_TRUE(log.has(base::LogLevel::info, "[EPG] Recreated secondary indexes on programs (all 4 present)"));
  EXPECT_EQ(indexes(), kAll);
}

TEST_F(EpgBulkLoad, AFailedRebuildIsLoggedOnly) {
  {
    // SQLite drops a table's indexes along with it, so the rebuild has no table to work on. The
    // command itself still answers with success, because the failure happens later on the thread
    // and shows only as an error line.
    auto connection = db().get_connection();
    ASSERT_TRUE((*connection)->exec("DROP TABLE programs").has_value());
  }
  zelmo::testing::LogLines log;
  ASSERT_TRUE(harness_.call("epg_bulk_load_finish", nlohmann::json::object()).has_value());
  ASSERT_TRUE(wait_for(log, base::LogLevel::error,
                       "[EPG] Background programs index rebuild failed (recreated on next app start): no such table"));
  auto started = harness_.call("epg_bulk_load_start", nlohmann::json::object());
  ASSERT_TRUE(started.has_value());  // IF EXISTS: nothing to drop is no failure
}

}  // namespace
}  // namespace zelmo::epg
