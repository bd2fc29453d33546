// The desktop handle on the library database: the pool, the busy retry, the
// write transaction, the checkpoint and its log lines, and the desktop-created
// tables on new and existing files.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "base/log.hpp"
#include "store/desktop_tables.hpp"
#include "store/dvr_database.hpp"
#include "store/library_schema.hpp"
#include "store/sqlite.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::store {
namespace {

using namespace std::chrono_literals;
using zelmo::testing::TempFolder;

// Collects what the database layer logs while it lives.
class LogCapture {
 public:
  // The sink captures this, so the object must stay at one address for its whole life. The sink it
  // replaces is kept in previous_ for the destructor.
  LogCapture() {
    previous_ = base::set_log_sink([this](base::LogLevel level, std::string_view line) {
      // The line arrives as a view, so its text is copied into a string that can be read after the
      // logging call has returned.
      lines_.push_back({level, std::string(line)});
    });
  }
  // Puts the earlier sink back before the members go away, so no later log line reaches this
  // object through the captured pointer. Captures that overlap must therefore end in the reverse
  // order of their start.
  ~LogCapture() { base::set_log_sink(std::move(previous_)); }

  struct Line {
    base::LogLevel level;
    std::string text;
  };
  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Matches the level and the whole line, so a changed word or number in a log text fails the test
  // that expects it.
  bool contains(base::LogLevel level, std::string_view text) const {
    for (const auto& line : lines())
      if (line.level == level && line.text == text) return true;
    return false;
  }
  // Looks for a fragment at whatever level it was logged, which suits checks that something was
  // not logged at all.
  bool any_containing(std::string_view part) const {
    for (const auto& line : lines())
      if (line.text.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  base::LogSink previous_;
};

// Builds an error by hand, without a failing statement. The cause serves the tests as a marker
// that shows which of several errors came back.
DbError sqlite_error(int code, std::string message, std::string cause = {}) {
  DbError error;
  error.code = code;
  error.message = std::move(message);
  error.cause = std::move(cause);
  return error;
}

// Stands in for the real sleep between retries: each pause is recorded and returns at once. The
// options hold a pointer to this object, so it must outlive the database opened with them.
struct Pauses {
  std::vector<std::chrono::milliseconds> seen;
  DatabaseOptions options(std::function<void()> on_pause = {}) {
    DatabaseOptions o;
    // A test that keeps one connection as a blocking writer still needs a second one for each
    // attempt, so the pool must hold at least two.
    o.max_connections = 4;
    o.sleeper = [this, on_pause](std::chrono::milliseconds pause) {
      // The pause is recorded before the hook runs, so inside the hook seen.size() is the number
      // of the current pause, counted from 1.
      seen.push_back(pause);
      if (on_pause) on_pause();
    };
    return o;
  }
};

// Gives the first column of the first row as text. An SQL error is reported as a test failure and
// yields an empty string; a query without rows yields an empty string with no failure.
std::string query_text(sqlite::Connection& connection, const std::string& sql) {
  auto statement = connection.prepare(sql);
  EXPECT_TRUE(statement.has_value()) << statement.error().message;
  if (!statement) return {};
  auto row = statement->step();
  EXPECT_TRUE(row.has_value()) << row.error().message;
  return row && *row ? statement->column_text(0) : std::string();
}

// Every column of a table as "cid|name|type|notnull|default|pk", its
// foreign keys and its index names (with their uniqueness).
std::vector<std::string> layout_of(sqlite::Connection& connection, const std::string& table) {
  std::vector<std::string> layout;
  // The assertions inside return from this lambda only, so after a failing query the remaining
  // ones still add their rows.
  auto add_rows = [&](const std::string& sql, const std::string& tag) {
    auto statement = connection.prepare(sql);
    ASSERT_TRUE(statement.has_value()) << statement.error().message;
    while (true) {
      auto row = statement->step();
      ASSERT_TRUE(row.has_value()) << row.error().message;
      if (!*row) break;
      // A tag keeps the three kinds of row apart. The value column of dvr_settings, declared TEXT
      // NOT NULL as the second column, becomes "column|1|value|TEXT|1|NULL|0". The leading
      // position makes a different column order count as a difference.
      std::string line = tag;
      for (int c = 0; c < statement->column_count(); ++c)
        line += "|" + (statement->column_is_null(c) ? std::string("NULL") : statement->column_text(c));
      layout.push_back(line);
    }
  };
  add_rows("PRAGMA table_info(" + table + ")", "column");
  add_rows("PRAGMA foreign_key_list(" + table + ")", "fk");
  // Sorting by name hides the order in which the indexes were made. Their sql is compared as
  // stored text, so a different spelling counts as a difference here, unlike for the tables.
  add_rows("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = '" + table + "' ORDER BY name",
           "index");
  return layout;
}

// Lists the stored definition of each schema object in a fixed order, so two dumps are equal only
// if nothing was added, dropped or redefined between them.
std::string schema_dump(sqlite::Connection& connection) {
  std::string dump;
  auto statement = connection.prepare("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
  EXPECT_TRUE(statement.has_value());
  while (statement && statement->step().value_or(false))
    dump += statement->column_text(0) + " " + statement->column_text(1) + ": " + statement->column_text(2) + "\n";
  return dump;
}

// Runs an action that fails a set number of times and checks the attempts, the pauses and the
// error returned. At most five attempts are made, and the pause after failure n is n times 100 ms,
// so four failures cost 100 + 200 + 300 + 400 ms.
TEST(RetryOnBusy, RetriesOnlyBusyAndLockedResults) {
  const DbError locked = sqlite_error(SQLITE_BUSY, "database is locked");
  struct Case {
    const char* name;
    std::vector<DbError> failures;  // one per failing attempt, then success
    int expected_attempts;
    std::vector<std::chrono::milliseconds> expected_pauses;
    std::optional<std::string> expected_error;  // the cause of the error returned
  };
  // Numbers each failure in its cause, so the test can tell the fifth error from the first. Six
  // are listed for a limit of five, so one attempt too many would also fail and show up in the
  // count.
  auto numbered = [&](int n) { return sqlite_error(SQLITE_BUSY, "database is locked", "attempt " + std::to_string(n)); };
  // The decision must rest on the result code and not on the message: the last two cases carry
  // "busy" or "BUSY" in their text with codes that are not lock errors. SQLITE_LOCKED_SHAREDCACHE
  // is an extended code of SQLITE_LOCKED and must count as one.
  const Case cases[] = {
      {"four locks then success", {locked, locked, locked, locked}, 5, {100ms, 200ms, 300ms, 400ms}, std::nullopt},
      {"five locks return the fifth error without a pause after it",
       {numbered(1), numbered(2), numbered(3), numbered(4), numbered(5), numbered(6)},
       5,
       {100ms, 200ms, 300ms, 400ms},
       "attempt 5"},
      {"a locked table is retried",
       {sqlite_error(SQLITE_LOCKED_SHAREDCACHE, "database table is locked")},
       2,
       {100ms},
       std::nullopt},
      {"a foreign-key failure is not retried",
       {sqlite_error(SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed", "fk")},
       1,
       {},
       "fk"},
      {"a refused name that says busy is not retried",
       {sqlite_error(0, "Invalid SQL identifier: busy;table", "name")},
       1,
       {},
       "name"},
      {"a database error mentioning BUSY in its text is not retried",
       {sqlite_error(SQLITE_ERROR, "no such table: BUSY_things", "text")},
       1,
       {},
       "text"},
  };

  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pauses pauses;
    // The action never touches this file; the handle is there for its options, whose sleeper
    // receives the pauses. It is declared after pauses and so is destroyed before it.
    auto database = DvrDatabase::open(folder.path() / "retry.db", pauses.options());
    ASSERT_TRUE(database.has_value()) << database.error().message;
    int attempts = 0;
    auto result = retry_on_busy(*database, [&]() -> DbResult<int> {
      ++attempts;
      // attempts counts from 1, so attempt 1 returns failures[0]. With four failures the fifth
      // attempt is past the list and returns 5, which the success branch below compares with the
      // count.
      if (attempts <= static_cast<int>(c.failures.size())) return std::unexpected(c.failures[attempts - 1]);
      return attempts;
    });
    EXPECT_EQ(attempts, c.expected_attempts);
    EXPECT_EQ(pauses.seen, c.expected_pauses);
    if (c.expected_error) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().cause, *c.expected_error);
    } else {
      ASSERT_TRUE(result.has_value()) << result.error().message;
      EXPECT_EQ(*result, attempts);
    }
  }
}

// Here the lock is real. Attempts 1 and 2 fail on it, the writer is dropped during the 200 ms
// pause, and attempt 3 commits.
TEST(RetryOnBusy, WaitsOutARealWriterOfTheFile) {
  TempFolder folder;
  std::optional<PooledConnection> other_writer;
  Pauses pauses;
  auto options = pauses.options([&] {
    // The other writer finishes during the second pause.
    if (pauses.seen.size() == 2) other_writer.reset();
  });
  // Each attempt first waits inside SQLite for this long. A short value hands the busy result to
  // the retry loop quickly instead of after the default 30 s.
  options.busy_timeout_ms = 20;
  auto database = init_dvr_database(folder.path(), options);
  ASSERT_TRUE(database.has_value()) << database.error().message;

  other_writer.emplace(*database->get_connection());
  // BEGIN IMMEDIATE takes the write lock at once, and the transaction is left open so that it
  // stays held.
  ASSERT_TRUE((*other_writer)->exec("BEGIN IMMEDIATE").has_value());
  ASSERT_TRUE((*other_writer)->exec("INSERT INTO dvr_settings (key, value) VALUES ('a', '1')").has_value());

  int attempts = 0;
  auto result = retry_on_busy(*database, [&]() -> DbResult<void> {
    ++attempts;
    // Borrowed anew in each attempt and given back when the lambda returns, so no connection is
    // kept during a pause.
    auto connection = database->get_connection();
    if (!connection) return std::unexpected(connection.error());
    return in_write_transaction(**connection, [](sqlite::Connection& c) {
      return c.exec("INSERT INTO dvr_settings (key, value) VALUES ('b', '2')");
    });
  });
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(pauses.seen, (std::vector<std::chrono::milliseconds>{100ms, 200ms}));
  auto reader = database->get_connection();
  // The dropped writer's transaction was rolled back, the retried one committed.
  EXPECT_EQ(query_text(**reader, "SELECT group_concat(key) FROM dvr_settings"), "b");
}

TEST(WriteTransaction, CommitsOrRollsBackAsAWhole) {
  TempFolder folder;
  auto database = init_dvr_database(folder.path());
  ASSERT_TRUE(database.has_value()) << database.error().message;
  auto connection = database->get_connection();
  ASSERT_TRUE(connection.has_value());

  // The first insert succeeds and the second breaks the NOT NULL rule on value, so a count of 0
  // afterwards proves that the good row was undone too.
  auto failed = in_write_transaction(**connection, [](sqlite::Connection& c) -> DbResult<void> {
    if (auto done = c.exec("INSERT INTO dvr_settings (key, value) VALUES ('kept', '1')"); !done) return done;
    return c.exec("INSERT INTO dvr_settings (key, value) VALUES ('broken', NULL)");
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "NOT NULL constraint failed: dvr_settings.value");
  // The connection must come out of the failure without an open transaction, since SQLite refuses
  // a BEGIN inside another one and the next step uses the same connection.
  EXPECT_FALSE((*connection)->in_transaction());
  EXPECT_EQ(query_text(**connection, "SELECT count(*) FROM dvr_settings"), "0");

  auto committed = in_write_transaction(**connection, [](sqlite::Connection& c) {
    return c.exec("INSERT INTO dvr_settings (key, value) VALUES ('kept', '1')");
  });
  ASSERT_TRUE(committed.has_value());
  EXPECT_EQ(query_text(**connection, "SELECT count(*) FROM dvr_settings"), "1");
}

TEST(ConnectionPool, SetsUpEveryConnectionAndWaitsForAFreeOne) {
  TempFolder folder;
  DatabaseOptions options;
  options.max_connections = 3;
  // Bounds how long the fourth checkout below waits before it gives up, so the test does not sit
  // through a longer wait.
  options.checkout_wait = 50ms;
  auto database = DvrDatabase::open(folder.path() / "pool.db", options);
  ASSERT_TRUE(database.has_value()) << database.error().message;

  std::vector<PooledConnection> borrowed;
  for (int i = 0; i < 3; ++i) {
    auto connection = database->get_connection();
    ASSERT_TRUE(connection.has_value()) << connection.error().message;
    EXPECT_EQ(query_text(**connection, "PRAGMA busy_timeout"), "30000");
    EXPECT_EQ(query_text(**connection, "PRAGMA foreign_keys"), "1");
    // Keeps the connection out of the pool; left in the loop variable it would return at the end
    // of the round and the pool would never run empty.
    borrowed.push_back(std::move(*connection));
  }
  auto none_free = database->get_connection();
  ASSERT_FALSE(none_free.has_value());
  EXPECT_EQ(none_free.error().text(), "Failed to get database connection");

  // Destroying the handle is what returns its connection, so the next checkout succeeds.
  borrowed.pop_back();
  EXPECT_TRUE(database->get_connection().has_value());
}

TEST(ConnectionPool, RefusesAFileThatCannotBeOpened) {
  TempFolder folder;
  // SQLite creates a missing file but not a missing folder, and open does not make one either.
  auto database = DvrDatabase::open(folder.path() / "missing-folder" / "zelmo.db");
  ASSERT_FALSE(database.has_value());
  EXPECT_EQ(database.error().text(), "Failed to create database pool");
}

TEST(Checkpoint, ReportsCompleteOrBlockedAndSucceeds) {
  TempFolder folder;
  auto options = DatabaseOptions{};
  options.busy_timeout_ms = 50;
  auto database = init_dvr_database(folder.path(), options);
  ASSERT_TRUE(database.has_value()) << database.error().message;

  {
    // Capturing starts after the database is set up, so the lines logged during the start are not
    // among those checked.
    LogCapture log;
    ASSERT_TRUE(database->checkpoint_wal().has_value());
    EXPECT_TRUE(log.contains(base::LogLevel::info, "[DVR DB] WAL checkpoint complete (log=0)"));
  }

  auto writer = database->get_connection();
  ASSERT_TRUE((*writer)->exec("INSERT INTO dvr_settings (key, value) VALUES ('a', '1')").has_value());
  auto reader = database->get_connection();
  ASSERT_TRUE((*reader)->exec("BEGIN").has_value());
  // A plain BEGIN takes no snapshot; the first read does. Without this query the reader would hold
  // nothing and the checkpoint would not be blocked.
  EXPECT_EQ(query_text(**reader, "SELECT count(*) FROM dvr_settings"), "1");
  {
    LogCapture log;
    // A blocked checkpoint is still a success for the caller; only the warning tells the two
    // outcomes apart.
    ASSERT_TRUE(database->checkpoint_wal().has_value());
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, base::LogLevel::warn);
    // The compared text stops before the frame count, which depends on how many pages the writes
    // touched.
    EXPECT_TRUE(lines[0].text.starts_with("[DVR DB] WAL checkpoint blocked by 1 busy connection(s); WAL left intact (log="))
        << lines[0].text;
  }
  ASSERT_TRUE((*reader)->exec("COMMIT").has_value());
}

// The checkpoint runs as the window closes, on the thread that answers the
// page, whose own connection may be mid-transaction waiting for that thread:
// with the pool's usual 30 s busy wait, another connection's transaction
// must not hold it. The guard below only ends a wait that would otherwise
// last the busy wait's 30 s.
TEST(Checkpoint, WaitsForNoOtherConnection) {
  // The text in what is more than a label: the test below looks for the prefix "a reader" to
  // decide on the extra write, so rewording it changes what is tested.
  struct Holder {
    const char* what;
    const char* begin;  // run on the other connection, which then keeps its transaction open
  } holders[] = {
      {"a writer mid-transaction", "BEGIN IMMEDIATE; INSERT INTO dvr_settings (key, value) VALUES ('w', '1')"},
      {"a reader on an older snapshot", "BEGIN; SELECT count(*) FROM dvr_settings"},
  };
  for (const Holder& holder : holders) {
    SCOPED_TRACE(holder.what);
    TempFolder folder;
    auto database = init_dvr_database(folder.path());
    ASSERT_TRUE(database.has_value()) << database.error().message;
    auto other = database->get_connection();
    ASSERT_TRUE(other.has_value());
    {
      // Leaves a committed change in the log for the checkpoint to work on. The scope returns this
      // connection before the other one begins its transaction.
      auto writer = database->get_connection();
      ASSERT_TRUE((*writer)->exec("INSERT INTO dvr_settings (key, value) VALUES ('a', '1')").has_value());
    }
    // exec runs the whole list of statements. The reader's SELECT is finished by then, but its
    // snapshot lasts until the COMMIT because it was taken inside a transaction.
    ASSERT_TRUE((*other)->exec(holder.begin).has_value());
    if (std::string_view(holder.what).starts_with("a reader")) {
      // A write after the reader's snapshot, which the checkpoint may not fold back while the reader looks.
      auto writer = database->get_connection();
      ASSERT_TRUE((*writer)->exec("INSERT INTO dvr_settings (key, value) VALUES ('b', '1')").has_value());
    }
    LogCapture log;
    // Runs on a thread of its own so the wait can be limited. Without launch::async the call might
    // be deferred, and wait_for would then report that instead of ready.
    auto done = std::async(std::launch::async, [&] { return database->checkpoint_wal(); });
    // 20 s lies below the 30 s busy wait, so a checkpoint that sits the wait out is seen as not
    // returned.
    bool returned = done.wait_for(20s) == std::future_status::ready;
    // Ends the transaction before the result is asserted. On a failed assertion the future's
    // destructor waits for the checkpoint, which can now finish.
    ASSERT_TRUE((*other)->exec("COMMIT").has_value());
    ASSERT_TRUE(returned) << "the checkpoint waited for the other connection's transaction";
    ASSERT_TRUE(done.get().has_value());
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, base::LogLevel::warn);
    EXPECT_TRUE(lines[0].text.starts_with("[DVR DB] WAL checkpoint blocked by 1 busy connection(s); WAL left intact"))
        << lines[0].text;
  }
}

// A large write leaves folding the log back into the file to the
// background: the file grows by the written pages soon after, without any
// further call, and the database closes cleanly with the thread running.
TEST(Checkpoint, LargeWritesAreFoldedInTheBackground) {
  TempFolder folder;
  auto database = init_dvr_database(folder.path());
  ASSERT_TRUE(database.has_value()) << database.error().message;
  const auto file = folder.path() / "zelmo.db";
  // In WAL mode written pages go to the log first, and this file grows only when a checkpoint
  // copies them over. Its size therefore shows whether folding took place.
  const auto size_before = std::filesystem::file_size(file);
  {
    auto connection = database->get_connection();
    ASSERT_TRUE(connection.has_value());
    auto written = in_large_write_transaction(*database, **connection, [](sqlite::Connection& c) -> DbResult<void> {
      if (auto made = c.exec("CREATE TABLE filler (v TEXT)"); !made) return made;
      // 20000 rows of 200 characters are 4,000,000 bytes of text, the growth waited for below; row
      // and page overhead only add to it.
      return c.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                    "INSERT INTO filler SELECT printf('%0200d', i) FROM n");
    });
    ASSERT_TRUE(written.has_value()) << written.error().message;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls because the folding has no signal to wait on. The loop also ends at the deadline, so the
  // size is checked once more after it.
  while (std::filesystem::file_size(file) < size_before + 4'000'000 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(std::filesystem::file_size(file), size_before + 4'000'000);
}

TEST(DesktopTables, FirstStartCreatesFolderFileTablesAndWal) {
  TempFolder folder;
  // Neither of the two folder levels exists yet, so the start has to create both.
  auto data = folder.path() / "new" / "com.vantrel.player";
  // Declared before the database so that the lines logged while it opens are captured.
  LogCapture log;
  auto database = init_dvr_database(data);
  ASSERT_TRUE(database.has_value()) << database.error().message;
  EXPECT_TRUE(std::filesystem::exists(data / "zelmo.db"));

  auto connection = database->get_connection();
  EXPECT_EQ(query_text(**connection, "PRAGMA journal_mode"), "wal");
  // The name filter leaves out SQLite's own tables, such as sqlite_sequence, which appears with
  // AUTOINCREMENT. The inner ORDER BY makes the joined list predictable.
  EXPECT_EQ(query_text(**connection,
                       "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'table' "
                       "AND name NOT LIKE 'sqlite_%' ORDER BY name)"),
            "dvr_recordings,dvr_schedules,dvr_settings,tv_episodes,tv_favorites,tv_watchlist_added_episodes");
  // The unique episode index is there from the first start on.
  EXPECT_EQ(query_text(**connection, "SELECT sql FROM sqlite_master WHERE name = 'idx_tv_episodes_tvmaze_ep_id'"),
            "CREATE UNIQUE INDEX idx_tv_episodes_tvmaze_ep_id ON tv_episodes(tvmaze_episode_id)");
  EXPECT_TRUE(log.contains(base::LogLevel::info, "[DVR DB] journal_mode = wal"));
  EXPECT_TRUE(log.contains(base::LogLevel::info, "[DVR DB] WAL mode configured successfully: wal (optimized for bulk inserts)"));
  EXPECT_FALSE(log.any_containing("Warning"));
  EXPECT_FALSE(log.any_containing("WAL mode not enabled"));

  // Foreign keys hold on the desktop's connections.
  auto orphan = (*connection)->exec("INSERT INTO tv_episodes (tvmaze_id, tvmaze_episode_id) VALUES (1, 2)");
  // The episode names a parent that was never inserted. SQLite checks this only on connections
  // where foreign_keys is switched on.
  ASSERT_FALSE(orphan.has_value());
  EXPECT_EQ(orphan.error().message, "FOREIGN KEY constraint failed");
}

TEST(DesktopTables, SecondStartChangesNothing) {
  TempFolder folder;
  std::string before;
  {
    auto first = init_dvr_database(folder.path());
    ASSERT_TRUE(first.has_value()) << first.error().message;
    // The borrowed connection is a temporary and is given back at the end of the statement; the
    // scope then closes the first database before the second start.
    before = schema_dump(**first->get_connection());
  }
  auto second = init_dvr_database(folder.path());
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_EQ(schema_dump(**second->get_connection()), before);
}

// Whichever side comes second finds the DVR tables already there, and its IF NOT EXISTS statements
// skip them. The layouts agree only if both sides define the same columns in the same order, or
// the desktop's start brings an existing table up to date.
TEST(DesktopTables, BothStartOrdersEndInOneLayout) {
  TempFolder desktop_first_folder;
  TempFolder interface_first_folder;

  auto desktop_first = init_dvr_database(desktop_first_folder.path());
  ASSERT_TRUE(desktop_first.has_value()) << desktop_first.error().message;
  ASSERT_TRUE((*desktop_first->get_connection())->exec(zelmo::testing::kInterfaceDvrTables).has_value());

  {
    // Plays the interface starting alone: a plain connection, closed at the end of the scope,
    // before the desktop first sees the file.
    auto interface = sqlite::Connection::open(interface_first_folder.path() / "zelmo.db");
    ASSERT_TRUE(interface.has_value());
    ASSERT_TRUE(interface->exec(zelmo::testing::kInterfaceDvrTables).has_value());
  }
  auto interface_first = init_dvr_database(interface_first_folder.path());
  ASSERT_TRUE(interface_first.has_value()) << interface_first.error().message;

  auto a = desktop_first->get_connection();
  auto b = interface_first->get_connection();
  for (const char* table : {"dvr_schedules", "dvr_recordings", "dvr_settings", "tv_favorites", "tv_episodes",
                            "tv_watchlist_added_episodes"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(layout_of(**a, table), layout_of(**b, table));
  }
  // The columns both halves read are all there, the recorder's last.
  EXPECT_EQ(query_text(**b, "SELECT group_concat(name, ',') FROM pragma_table_info('dvr_recordings')"),
            "id,schedule_id,file_path,filename,size_bytes,channel_name,program_title,scheduled_start,scheduled_end,"
            "actual_start,actual_end,duration_sec,status,error_message,keep_until,auto_delete_policy,created_at,"
            "thumbnail_path,progress_seconds,last_watched_at,stream_type,reconnect_strategy,stop_reason");
}

// SQLite creates a file with the umask's mode and gives its journals the
// main file's: a library readable by others would show provider credentials.
TEST(DesktopTables, LibraryAndItsJournalsAreOwnerOnly) {
  auto mode_of = [](const std::filesystem::path& file) -> unsigned {
    struct stat info {};
    // Keeps the permission bits and drops the file type. A missing file gives 0, which can never
    // equal 0600, so an absent journal fails as well.
    return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  };
  // With this mask a plainly created file would be 0644, so a result of 0600 must come from the
  // database code and not from a strict mask in the tester's shell.
  mode_t umask_before = ::umask(022);
  TempFolder fresh;
  TempFolder earlier;
  // A library and its log left readable by an earlier build.
  for (const char* name : {"zelmo.db", "zelmo.db-wal"}) {
    std::ofstream(earlier.path() / name).close();
    // Set explicitly because the mode given at creation depends on the mask. SQLite treats the
    // empty main file as a new database.
    std::filesystem::permissions(earlier.path() / name, std::filesystem::perms(0644));
  }
  for (const TempFolder* folder : {&fresh, &earlier}) {
    auto database = init_dvr_database(folder->path());
    ASSERT_TRUE(database.has_value()) << database.error().message;
    // The write brings the log and its shared-memory file into being. The modes are read while the
    // database is open, since SQLite normally removes both files when the last connection closes.
    ASSERT_TRUE((*database->get_connection())->exec("INSERT INTO dvr_settings (key, value) VALUES ('a', '1')"));
    for (const char* name : {"zelmo.db", "zelmo.db-wal", "zelmo.db-shm"}) {
      SCOPED_TRACE(folder->path() / name);
      EXPECT_EQ(mode_of(folder->path() / name), 0600u);
    }
  }
  ::umask(umask_before);
}

// Closing any descriptor of a file drops every POSIX lock the process holds
// on it. Another program (here the sqlite3 shell) that then finds the log
// unlocked takes it for abandoned, folds it in and deletes it under the
// connections still using it.
TEST(DesktopTables, OpeningAConnectionKeepsTheLocksOfTheOpenOnes) {
  TempFolder folder;
  auto database = init_dvr_database(folder.path());
  ASSERT_TRUE(database.has_value()) << database.error().message;
  auto first = database->get_connection();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE((*first)->exec("INSERT INTO dvr_settings (key, value) VALUES ('a', '1')"));
  // The page's connection is opened the same way while the pool's are in use.
  auto file = folder.path() / "zelmo.db";
  auto second = sqlite::Connection::open(file, sqlite::Connection::OpenMode::CreatePrivate);
  ASSERT_TRUE(second.has_value());
  ASSERT_TRUE(second->exec("INSERT INTO dvr_settings (key, value) VALUES ('b', '2')"));

  // It must be a separate process, because POSIX locks never conflict within one. The quotes keep
  // a path with spaces in one piece, and the sqlite3 program has to be on the path.
  std::string reader = "sqlite3 '" + file.string() + "' 'PRAGMA user_version' >/dev/null";
  ASSERT_EQ(std::system(reader.c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(file.string() + "-wal"));
  EXPECT_TRUE(std::filesystem::exists(file.string() + "-shm"));
  // The connection opened first must still be able to write after the other program has come and
  // gone.
  EXPECT_TRUE((*first)->exec("INSERT INTO dvr_settings (key, value) VALUES ('c', '3')"));
}

TEST(DesktopTables, RefusesADataFolderThatIsAFile) {
  TempFolder folder;
  auto file = folder.path() / "taken";
  { std::ofstream(file) << "x"; }
  // A folder cannot be made below a regular file, so the start fails at its first step and reports
  // the folder, not the pool.
  auto database = init_dvr_database(file / "data");
  ASSERT_FALSE(database.has_value());
  EXPECT_EQ(database.error().text(), "Failed to create database directory");
}

TEST(BulkWriteResult, TextHasTheFourKeysInOrder) {
  // Four different values reveal any swapped pair, and the 0 shows that an empty count is still
  // written out.
  BulkWriteResult result{12, 3, 0, 41};
  EXPECT_EQ(result.to_json_text(), R"({"inserted":12,"updated":3,"deleted":0,"duration_ms":41})");
}

}  // namespace
}  // namespace zelmo::store
