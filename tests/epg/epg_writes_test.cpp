// The guide writers and their retry rule on real library files: the rows
// they write, what a reload keeps, and how a locked database is waited out.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "epg/epg_writes.hpp"
#include "store/library_schema.hpp"
#include "support/sql_rows.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::epg {
namespace {

using store::DbError;
using store::DbResult;

// Runs the writers on a real file while the pauses between their tries are only recorded, not
// slept. A test can hook on_pause_ to change something at a chosen pause, such as freeing a lock,
// and then check the exact list of pauses.
class EpgWrites : public ::testing::Test {
 public:
  void SetUp() override {
    store::DatabaseOptions options;
    // The lambda keeps this and looks at on_pause_ when it is called, so a test can set the hook
    // after the database is open.
    options.sleeper = [this](std::chrono::milliseconds pause) {
      pauses_.push_back(pause.count());
      // Calling an empty std::function would throw, and most tests set no hook.
      if (on_pause_) on_pause_();
    };
    auto opened = store::init_dvr_database(folder_.path(), options);
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    database_.emplace(std::move(*opened));
    auto connection = database_->get_connection();
    zelmo::testing::create_library_tables(**connection);
  }

  const store::DvrDatabase& db() { return *database_; }

  void exec(const std::string& sql) {
    auto connection = database_->get_connection();
    auto done = (*connection)->exec(sql);
    ASSERT_TRUE(done.has_value()) << done.error().message << "\n" << sql;
  }

  std::string rows(const std::string& sql) { return zelmo::testing::sql_rows(*database_, sql); }

  // The default end lies far in the future, so a row counts as not yet over unless a test says
  // otherwise. The last two fields are optional and start out empty.
  static ProgramRow row(std::string stream, std::string title, std::string start, std::string end = "2999-01-01T00:00:00.000Z") {
    return ProgramRow{std::move(stream), std::move(title), std::move(start), std::move(end), std::nullopt, std::nullopt};
  }

  // Declared before database_ so that it is destroyed after it, once the file is no longer open.
  zelmo::testing::TempFolder folder_;
  std::optional<store::DvrDatabase> database_;
  std::vector<long> pauses_;
  std::function<void()> on_pause_;
};

TEST(EpgLockConflict, TellsLockConflictsFromRealFailures) {
  struct Case {
    const char* text;
    // A text is retried when it contains "database is locked" or "busy", in upper or lower case.
    // "database table is locked" contains neither and counts as a real failure.
    bool retried;
  } cases[] = {
      {"database is locked", true},
      {"DATABASE IS LOCKED", true},
      {"Database Is Locked (5)", true},
      {"the pool was busy with others", true},
      {"SQLITE_BUSY", true},
      {"database table is locked", false},
      {"UNIQUE constraint failed: programs.id", false},
      {"Failed to get database connection", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_locked_or_busy(c.text), c.retried) << c.text;
}

TEST_F(EpgWrites, RetryRuleTriesFiveTimesOnConflictsAndOnceOnOtherFailures) {
  int runs = 0;
  auto busy_four_times = with_db_retry(db(), [&]() -> DbResult<int> {
    // Fails on runs 1 to 4 and succeeds on the fifth, the last one allowed. The pause grows by 100
    // ms each time.
    if (++runs < 5) return std::unexpected(DbError{"database is locked", 5, {}});
    return 7;
  });
  ASSERT_TRUE(busy_four_times.has_value());
  EXPECT_EQ(*busy_four_times, 7);
  EXPECT_EQ(pauses_, (std::vector<long>{100, 200, 300, 400}));

  runs = 0;
  pauses_.clear();
  auto always_busy = with_db_retry(db(), [&]() -> DbResult<int> {
    // The run number in the text shows which error comes back: "busy 5", the one from the last
    // try. Five tries have only four pauses between them, as there is no point in waiting after
    // the last.
    return std::unexpected(DbError{"busy " + std::to_string(++runs), 5, {}});
  });
  EXPECT_EQ(runs, 5);
  EXPECT_EQ(always_busy.error().message, "busy 5");
  EXPECT_EQ(pauses_, (std::vector<long>{100, 200, 300, 400}));

  runs = 0;
  pauses_.clear();
  auto no_connection = with_db_retry(db(), [&]() -> DbResult<int> {
    ++runs;
    // The text speaks of no lock, so the rule gives up after one run without a pause.
    return std::unexpected(DbError{"Failed to get database connection", 0, {}});
  });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(pauses_.empty());
  EXPECT_EQ(no_connection.error().message, "Failed to get database connection");
}

TEST_F(EpgWrites, ReplacesOnlyTheSourcesOwnFeedChannels) {
  // Two sources sharing one feed keep a row each for the same channel id.
  ASSERT_TRUE(replace_epg_channels(db(), "a", {{"bbc.uk", "BBC", "http://logo"}, {"itv.uk", "ITV", std::nullopt}}));
  ASSERT_TRUE(replace_epg_channels(db(), "b", {{"bbc.uk", "BBC One", std::nullopt}}));
  EXPECT_EQ(rows("SELECT source_id, id, display_name, icon_url FROM epg_channels ORDER BY source_id, id"),
            "a|bbc.uk|BBC|http://logo;a|itv.uk|ITV|;b|bbc.uk|BBC One|");

  // A later channel of the same id wins; both are counted.
  auto twice = replace_epg_channels(db(), "a", {{"x", "first", std::nullopt}, {"x", "second", std::nullopt}});
  ASSERT_TRUE(twice.has_value());
  EXPECT_EQ(*twice, 2u);
  EXPECT_EQ(rows("SELECT source_id, id, display_name FROM epg_channels ORDER BY source_id, id"),
            "a|x|second;b|bbc.uk|BBC One");

  // An empty feed is no special case: the old rows are deleted and none are added.
  auto emptied = replace_epg_channels(db(), "b", {});
  ASSERT_TRUE(emptied.has_value());
  EXPECT_EQ(*emptied, 0u);
  EXPECT_EQ(rows("SELECT count(*) FROM epg_channels WHERE source_id = 'b'"), "0");
}

TEST_F(EpgWrites, BatchUpsertsByStreamAndStartAndKeepsTheRowsSource) {
  // A row for the same stream and start already exists, owned by another source. Its id is the
  // stream and the start joined by an underscore, the form the writer uses too.
  exec(R"(INSERT INTO programs VALUES ('s1_2030-01-01T00:00:00.000Z', 's1', 'Old', 'sub', 'desc',
          '2030-01-01T00:00:00.000Z', '2030-01-01T01:00:00.000Z', 'other'))");
  // The first row meets the stored one, and the last two share a key within the batch.
  ProgramBatch batch{row("s1", "New", "2030-01-01T00:00:00.000Z"), row("s2", "First", "2030-01-01T00:00:00.000Z"),
                     row("s2", "Second", "2030-01-01T00:00:00.000Z")};
  // The later row for s2 has no subtitle and replaces this one completely, so the text does not
  // survive. In the same way the stored row of s1 loses its subtitle and description but keeps its
  // source, 'other'.
  batch[1].subtitle = "kept subtitle";
  auto written = insert_program_batch(db(), "a", batch);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  // Counts rows written, so the two for s2 both count although only one remains.
  EXPECT_EQ(*written, 3u);
  EXPECT_EQ(rows("SELECT id, title, subtitle, description, source_id FROM programs ORDER BY id"),
            "s1_2030-01-01T00:00:00.000Z|New|||other;s2_2030-01-01T00:00:00.000Z|Second|||a");
}

TEST_F(EpgWrites, ReloadDeletesTheSourceButKeepsRecentRowsPinnedElsewhere) {
  // Only a row whose stream is pinned to a different source and whose end is still recent outlives
  // the wipe, here p_recent. The other five of source a go: p_old ended long ago, p_null has no
  // end, blank_1 has a blank pin, self_1 is pinned to a itself and plain_1 has no pin. The
  // override without a stream id matters because in SQL a NOT IN over a list with a NULL is never
  // true, and that must not stop the deletion.
  exec(R"(INSERT INTO channels (stream_id, source_id, name) VALUES ('pinned', 'a', 'Pinned'), ('blank', 'a', 'Blank'),
          ('self', 'a', 'Self');
          INSERT INTO epg_channel_overrides (stream_id, epg_source_id) VALUES ('pinned', 'global_epg_1'),
          ('blank', '  '), ('self', 'a'), (NULL, 'global_epg_2');
          INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES
          ('p_recent', 'pinned', 't', '2999-01-01', '2999-01-02', 'a'),
          ('p_old', 'pinned', 't', '2000-01-01', '2000-01-02', 'a'),
          ('p_null', 'pinned', 't', '2999-01-01', NULL, 'a'),
          ('blank_1', 'blank', 't', '2999-01-01', '2999-01-02', 'a'),
          ('self_1', 'self', 't', '2999-01-01', '2999-01-02', 'a'),
          ('plain_1', 'plain', 't', '2999-01-01', '2999-01-02', 'a'),
          ('b_1', 'plain', 't', '2999-01-01', '2999-01-02', 'b'))");
  std::vector<std::string> logged;
  // The sink writes into the local list above, so it has to be put back before the first ASSERT,
  // which could leave the test early and let the list go.
  auto previous = base::set_log_sink([&](base::LogLevel, std::string_view line) { logged.emplace_back(line); });
  auto deleted = delete_old_programs(db(), "a");
  // Runs after the deletion, since it reports on the rows still there.
  count_pin_kept_programs(db(), "a");
  base::set_log_sink(std::move(previous));
  ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
  EXPECT_EQ(*deleted, 5u);
  EXPECT_EQ(rows("SELECT id FROM programs ORDER BY id"), "b_1;p_recent");
  bool reported = false;
  for (const auto& line : logged)
    reported |= line.find("[EPG] Feed locks kept 1 row(s) for 1 channel(s) of source a over the wipe (pinned to: "
                          "global_epg_1)") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST_F(EpgWrites, LockedBatchIsWaitedOutIn250MsStepsAndCountedAsLockWait) {
  auto blocker = store::sqlite::Connection::open(folder_.path() / "zelmo.db");
  ASSERT_TRUE(blocker.has_value());
  // BEGIN IMMEDIATE takes SQLite's write lock at once, without a write of its own, so a second
  // connection to the file is enough to keep the batch out.
  ASSERT_TRUE(blocker->exec("BEGIN IMMEDIATE"));
  on_pause_ = [&] {
    // The pause is recorded before the hook runs, so the lock is freed during the third pause and
    // the fourth try gets through.
    if (pauses_.size() == 3) (void)blocker->exec("COMMIT");
  };
  auto written = insert_batch_locked(db(), "a", {row("s1", "t", "2030-01-01T00:00:00.000Z")});
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(written->rows, 1u);
  EXPECT_EQ(pauses_, (std::vector<long>{250, 250, 250}));
  // Three pauses of 250 ms make 750, although nothing was slept: the requested pauses are counted.
  // The upper bound leaves 100 ms for the real time the tries take.
  EXPECT_GE(written->lock_wait_ms, 750u);
  EXPECT_LT(written->lock_wait_ms, 850u);
}

TEST_F(EpgWrites, WholeGuideIsWrittenInOneTransactionOnceTheDatabaseIsFree) {
  exec(R"(INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES
          ('old', 's1', 'Old', '2999-01-01', '2999-01-02', 'a'), ('b_1', 'x', 'B', '2999-01-01', '2999-01-02', 'b'))");
  auto blocker = store::sqlite::Connection::open(folder_.path() / "zelmo.db");
  ASSERT_TRUE(blocker.has_value());
  ASSERT_TRUE(blocker->exec("BEGIN IMMEDIATE"));
  // Freed in the second pause, so the wait reported below is at least 2 x 250 = 500 ms.
  on_pause_ = [&] {
    if (pauses_.size() == 2) (void)blocker->exec("COMMIT");
  };
  std::vector<ProgramBatch> batches{{row("s1", "New", "2030-01-01T00:00:00.000Z")},
                                    {row("s2", "Two", "2030-01-01T00:00:00.000Z")}};
  std::vector<std::uint64_t> reported;
  // The callback receives a running total after each batch, so two batches of one row report 1 and
  // then 2.
  auto written = write_source_guide(db(), "a", true, {{"ch1", "One", std::nullopt}}, batches,
                                    [&](std::uint64_t, std::uint64_t rows) { reported.push_back(rows); });
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(pauses_, (std::vector<long>{250, 250}));
  // Only 'old' is deleted; the row of source b is left alone.
  EXPECT_EQ(written->deleted, 1u);
  EXPECT_EQ(written->inserted, 2u);
  EXPECT_GE(written->lock_wait_ms, 500u);
  EXPECT_LT(written->lock_wait_ms, 600u);
  EXPECT_EQ(reported, (std::vector<std::uint64_t>{1, 2}));
  // The writer empties the caller's list, so the batches cannot be used again after the call.
  EXPECT_TRUE(batches.empty());
  EXPECT_EQ(rows("SELECT id, source_id FROM programs ORDER BY id"),
            "b_1|b;s1_2030-01-01T00:00:00.000Z|a;s2_2030-01-01T00:00:00.000Z|a");
  EXPECT_EQ(rows("SELECT source_id, id FROM epg_channels"), "a|ch1");
  // The indexes set aside for the write are back.
  EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'programs' AND sql IS NOT NULL "
                 "ORDER BY name"),
            "idx_programs_source;idx_programs_stream;idx_programs_time;idx_programs_title");
}

TEST_F(EpgWrites, BatchWaitsForTheGuideWriteLockAndReportsTheWait) {
  // This lock is held inside the process while the database itself stays free. The batch therefore
  // waits before its first try, and that time must show up in lock_wait_ms too.
  std::unique_lock held(epg_write_lock());
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    held.unlock();
  });
  auto written = insert_batch_locked(db(), "a", {row("s1", "t", "2030-01-01T00:00:00.000Z")});
  // Joined before any ASSERT can return, because destroying a thread that is still joinable ends
  // the program.
  release.join();
  ASSERT_TRUE(written.has_value());
  EXPECT_GE(written->lock_wait_ms, 40u);
  // The retry rule never came into play, as the wait was for the guide lock and not for a locked
  // database.
  EXPECT_TRUE(pauses_.empty());
}

TEST_F(EpgWrites, BatchWithAnotherFailureIsAnsweredAfterOneTry) {
  // The missing table gives an error that is neither locked nor busy, so waiting could not help
  // and the first error is returned.
  exec("DROP TABLE programs");
  auto written = insert_batch_locked(db(), "a", {row("s1", "t", "2030-01-01T00:00:00.000Z")});
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().message.find("no such table"), std::string::npos) << written.error().message;
  EXPECT_TRUE(pauses_.empty());
}

}  // namespace
}  // namespace zelmo::epg
