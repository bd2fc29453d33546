// The SQL plugin against real database files in a scratch folder.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "webview/plugins/sql_plugin.hpp"
#include "webview/plugin_harness.hpp"

namespace zelmo::webview::plugins {
namespace {

using Json = nlohmann::json;

// SQL text goes in through the harness as plugin calls, and the tests check the JSON answers, the
// error texts and the files left on disk. A database has to be loaded before statements can run on
// it, and all calls naming it then share one connection, so settings and open transactions carry
// over from call to call. Where a test needs an independent view, it opens a second connection
// straight on the file. The later fixture adds pages with their own event sinks, to follow what
// becomes of a transaction whose page goes away.
class SqlPluginTest : public ::testing::Test {
 protected:
  SqlPluginTest() {
    register_sql_plugin(bridge.plugins(), [this]() -> std::expected<std::filesystem::path, std::string> {
      // The plugin gets the folder through a callback, which only names the path; nothing is
      // created here.
      return data_folder();
    });
  }

  std::filesystem::path data_folder() const { return scratch.path() / "data"; }

  Json execute(const std::string& query, Json values = Json::array()) {
    // Goes through ok(), so a failing statement is recorded as a test failure and answers null.
    return bridge.ok("plugin:sql|execute", {{"db", kDb}, {"query", query}, {"values", values}});
  }
  Json select(const std::string& query, Json values = Json::array()) {
    return bridge.ok("plugin:sql|select", {{"db", kDb}, {"query", query}, {"values", values}});
  }
  std::string failure(const std::string& query, Json values = Json::array()) {
    return bridge.error("plugin:sql|execute", {{"db", kDb}, {"query", query}, {"values", values}});
  }
  static unsigned mode_of(const std::filesystem::path& file) {
    struct stat info {};
    // A missing file gives 0, which cannot pass for the expected 0600.
    if (::stat(file.c_str(), &info) != 0) return 0;
    // The mask drops the file type bits and keeps the permission bits.
    return info.st_mode & 07777;
  }

  static constexpr const char* kDb = "sqlite:zelmo.db";
  // Declared before the bridge and so destroyed after it: the folder outlives the plugin that has
  // files open in it.
  zelmo::testing::TempFolder scratch;
  plugin_testing::PluginHarness bridge;
};

TEST_F(SqlPluginTest, LoadOpensOneConfiguredConnectionInTheDataFolder) {
  EXPECT_EQ(bridge.ok("plugin:sql|load", {{"db", kDb}}), kDb);
  EXPECT_TRUE(std::filesystem::exists(data_folder() / "zelmo.db"));
  EXPECT_EQ(select("PRAGMA journal_mode"), Json::parse(R"([{"journal_mode":"wal"}])"));
  // Foreign key enforcement belongs to the connection, not to the file, so it has to be read
  // through the plugin's own connection. The same goes for the busy timeout, in milliseconds.
  EXPECT_EQ(select("PRAGMA foreign_keys"), Json::parse(R"([{"foreign_keys":1}])"));
  EXPECT_EQ(select("PRAGMA busy_timeout"), Json::parse(R"([{"timeout":5000}])"));

  // A connection setting made by the page holds for its later statements,
  // and loading again keeps that same connection.
  execute("PRAGMA cache_size = -64000;");
  EXPECT_EQ(bridge.ok("plugin:sql|load", {{"db", kDb}}), kDb);
  // A negative cache size counts KiB and is not stored in the file; a newly opened connection
  // would answer its default instead.
  EXPECT_EQ(select("PRAGMA cache_size"), Json::parse(R"([{"cache_size":-64000}])"));
}

TEST_F(SqlPluginTest, ExecuteAnswersRowsAffectedAndLastInsertId) {
  bridge.ok("plugin:sql|load", {{"db", kDb}});
  // The answer is a pair: rows affected, then the last insert id. Creating a table changes
  // neither.
  EXPECT_EQ(execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)"), Json::array({0, 0}));
  EXPECT_EQ(execute("INSERT INTO t (name) VALUES ($1), ($2), ($3)", {"a", "b", "c"}), Json::array({3, 3}));
  // Ids 1 and 2 are below 3, so two rows change; an update inserts nothing, so the id stays 3.
  EXPECT_EQ(execute("UPDATE t SET name = 'x' WHERE id < $1", {3}), Json::array({2, 3}));
  // Statements after the change do not count it again.
  EXPECT_EQ(execute("DELETE FROM t WHERE id = 1; SELECT * FROM t; CREATE TABLE u (x)"), Json::array({1, 3}));
  // No row matches, so the count must be 0 and not the 1 left from the delete before.
  EXPECT_EQ(execute("UPDATE t SET name = 'y' WHERE id = 99"), Json::array({0, 3}));

  EXPECT_EQ(select("SELECT id, name FROM t ORDER BY id"),
            Json::parse(R"([{"id":2,"name":"x"},{"id":3,"name":"c"}])"));
  EXPECT_EQ(select("SELECT * FROM t WHERE id = 42"), Json::array());
}

TEST_F(SqlPluginTest, BindsValuesByTheirJsonKind) {
  bridge.ok("plugin:sql|load", {{"db", kDb}});
  // The column has no declared type, so SQLite stores what was bound without converting it and
  // typeof shows the kind the plugin chose.
  execute("CREATE TABLE v (value)");
  struct Case {
    Json given;
    const char* stored_type;
    Json stored;
  };
  // SQLite has no boolean, so true and false become 1 and 0. 9007199254740993 is 2^53 + 1, which a
  // double cannot hold: a detour through one would end in 992. Arrays and objects are stored as
  // their JSON text.
  const Case cases[] = {
      {nullptr, "null", nullptr},
      {true, "integer", 1},
      {false, "integer", 0},
      {42, "integer", 42},
      {-7, "integer", -7},
      {9007199254740993LL, "integer", 9007199254740993LL},
      {1.5, "real", 1.5},
      {"text", "text", "text"},
      {"", "text", ""},
      {Json::parse(R"([1,"a",null])"), "text", R"([1,"a",null])"},
      {Json::parse(R"({"k":{"n":true}})"), "text", R"({"k":{"n":true}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.dump());
    execute("DELETE FROM v");
    // The extra array makes the value a single parameter; without it, the case [1,"a",null] would
    // be read as three.
    execute("INSERT INTO v (value) VALUES ($1)", Json::array({c.given}));
    EXPECT_EQ(select("SELECT typeof(value) AS type, value FROM v"),
              Json::array({{{"type", c.stored_type}, {"value", c.stored}}}));
  }
}

TEST_F(SqlPluginTest, ParametersTakeTheValueTheyName) {
  bridge.ok("plugin:sql|load", {{"db", kDb}});
  struct Case {
    const char* query;
    Json values;
    Json row;
  };
  // In the first case "$2" is SQLite's parameter 1, so binding by position would put "one" in
  // column a. The last case passes a value that no parameter uses, which is no error.
  const Case cases[] = {
      // SQLite numbers "$N" by first appearance; the value must follow N.
      {"SELECT $2 AS a, $1 AS b", {"one", "two"}, {{"a", "two"}, {"b", "one"}}},
      {"SELECT $1 AS a, $1 AS b", {"one"}, {{"a", "one"}, {"b", "one"}}},
      {"SELECT ? AS a, ? AS b", {"one", "two"}, {{"a", "one"}, {"b", "two"}}},
      {"SELECT ?2 AS a, ?1 AS b", {"one", "two"}, {{"a", "two"}, {"b", "one"}}},
      {"SELECT 1 AS a, 2 AS b", {"unused"}, {{"a", 1}, {"b", 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(select(c.query, c.values), Json::array({c.row}));
  }
  // Too few values is an error rather than a silent NULL, and the text gives both the number
  // wanted and the number given.
  EXPECT_EQ(bridge.error("plugin:sql|select", {{"db", kDb}, {"query", "SELECT $2"}, {"values", {"one"}}}),
            "missing value for parameter 2 (1 given)");
  // A named parameter carries no number to pick a value by, so it is refused; the test leaves the
  // wording open.
  EXPECT_NE(bridge.error("plugin:sql|select", {{"db", kDb}, {"query", "SELECT :name"}, {"values", {"x"}}}), "");
  EXPECT_EQ(bridge.error("plugin:sql|select", {{"db", kDb}, {"query", "SELECT 1"}, {"values", "x"}}),
            "values must be an array");
}

TEST(SqlRows, KeysFollowTheColumnOrder) {
  auto db = store::sqlite::Connection::open(":memory:");
  ASSERT_TRUE(db.has_value()) << db.error().message;
  auto rows = select_rows(*db, "SELECT 1 AS zeta, x'0102ff' AS alpha, NULL AS mid, 0.25 AS beta", Json::array());
  ASSERT_TRUE(rows.has_value()) << rows.error();
  // The text is compared because it shows the member order. The blob comes out as base64: bytes 01
  // 02 ff are "AQL/".
  EXPECT_EQ(rows->dump(), R"([{"zeta":1,"alpha":"AQL/","mid":null,"beta":0.25}])");
}

TEST_F(SqlPluginTest, RowsReachThePageWithTheirColumnsInOrder) {
  bridge.ok("plugin:sql|load", {{"db", kDb}});
  // ok() would convert to nlohmann::json, which sorts its keys and would put alpha first; the
  // ordered answer keeps the order of the query.
  auto rows = bridge.ok_ordered("plugin:sql|select", {{"db", kDb}, {"query", "SELECT 2 AS zeta, 'a' AS alpha"},
                                                     {"values", Json::array()}});
  EXPECT_EQ(rows.dump(), R"([{"zeta":2,"alpha":"a"}])");
}

TEST_F(SqlPluginTest, ErrorsAreSqliteOwnText) {
  bridge.ok("plugin:sql|load", {{"db", kDb}});
  execute("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
  execute("CREATE TABLE child (parent_id INTEGER REFERENCES parent(id))");
  EXPECT_EQ(failure("SELEC 1"), "near \"SELEC\": syntax error");
  EXPECT_EQ(failure("INSERT INTO nope VALUES (1)"), "no such table: nope");
  // No parent has id 7. SQLite enforces this only because loading switched foreign keys on.
  EXPECT_EQ(failure("INSERT INTO child VALUES ($1)", {7}), "FOREIGN KEY constraint failed");
  // A failing statement stops the rest of the text.
  EXPECT_EQ(failure("INSERT INTO parent VALUES (1); INSERT INTO parent VALUES (1); INSERT INTO parent VALUES (2)"),
            "UNIQUE constraint failed: parent.id");
  // The first insert was committed by itself, the second hit the duplicate key and the third never
  // ran, so 1 is there and 2 is not.
  EXPECT_EQ(select("SELECT id FROM parent"), Json::parse(R"([{"id":1}])"));
}

TEST_F(SqlPluginTest, TransactionsSpanCallsOnTheOneConnection) {
  bridge.ok("plugin:sql|load", {{"db", kDb}});
  execute("CREATE TABLE t (n INTEGER)");

  execute("BEGIN IMMEDIATE");
  execute("INSERT INTO t VALUES (1)");
  execute("INSERT INTO t VALUES (2)");
  // Both uncommitted rows are visible, which holds only if the select runs on the connection that
  // opened the transaction.
  EXPECT_EQ(select("SELECT count(*) AS c FROM t"), Json::parse(R"([{"c":2}])"));
  execute("ROLLBACK");
  EXPECT_EQ(select("SELECT count(*) AS c FROM t"), Json::parse(R"([{"c":0}])"));

  execute("BEGIN IMMEDIATE");
  execute("INSERT INTO t VALUES (3)");
  // Another connection to the file sees nothing until the commit.
  auto other = store::sqlite::Connection::open(data_folder() / "zelmo.db");
  ASSERT_TRUE(other.has_value()) << other.error().message;
  auto count_elsewhere = [&] { return select_rows(*other, "SELECT count(*) AS c FROM t", Json::array())->dump(); };
  // In WAL mode a reader is not held up by an open writer; it sees the last committed state, here
  // the empty table left by the rollback.
  EXPECT_EQ(count_elsewhere(), R"([{"c":0}])");
  execute("COMMIT");
  EXPECT_EQ(count_elsewhere(), R"([{"c":1}])");
}

TEST_F(SqlPluginTest, ConcurrentCallsAreServedOneAtATime) {
  bridge.ok("plugin:sql|load", {{"db", kDb}});
  execute("CREATE TABLE t (n INTEGER)");
  std::vector<std::future<commands::CommandResult>> answers;
  // send() does not wait for an answer, so the calls can pile up before the first result is
  // collected.
  for (int i = 0; i < 40; ++i)
    answers.push_back(bridge.send("plugin:sql|execute", {{"db", kDb}, {"query", "INSERT INTO t VALUES ($1)"}, {"values", {i}}}));
  for (auto& answer : answers) {
    auto result = answer.get();
    EXPECT_TRUE(result.has_value()) << result.error();
  }
  // The numbers 0 to 39 add up to 40 * 39 / 2 = 780. Count and sum together would show a lost or
  // doubled insert.
  EXPECT_EQ(select("SELECT count(*) AS c, sum(n) AS s FROM t"), Json::parse(R"([{"c":40,"s":780}])"));
}

TEST_F(SqlPluginTest, RefusesNamesThatLeaveTheDataFolder) {
  // The names lack the scheme, are empty, are a dot entry, or hold a slash. The error repeats the
  // name exactly as given.
  for (const char* db : {"zelmo.db", "sqlite:", "sqlite:.", "sqlite:..", "sqlite:../zelmo.db", "sqlite:a/b.db",
                         "sqlite:/tmp/zelmo.db", "sqlite://zelmo.db", "file:zelmo.db"}) {
    SCOPED_TRACE(db);
    EXPECT_EQ(bridge.error("plugin:sql|load", {{"db", db}}), std::string("invalid database name: ") + db);
  }
  // This is where "../zelmo.db" would have landed.
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "zelmo.db"));
  // The refusal comes before the data folder is made, so a bad name leaves no trace on disk.
  EXPECT_FALSE(std::filesystem::exists(data_folder()));
}

TEST_F(SqlPluginTest, RefusesFilesOfTheDataFolderThatAreNotDatabases) {
  // Nothing has been loaded yet, so the test has to make the folder itself.
  std::filesystem::create_directories(data_folder());
  const std::string key = "not a database, and must stay as it is";
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // first load.
  std::ofstream(data_folder() / ".settings.key") << key;
  // These are plain names without a slash, so a check for leaving the folder would let them
  // through. They include SQLite's own side files, which must not be opened as databases
  // themselves.
  for (const char* db : {"sqlite:.settings.key", "sqlite:.settings.dat", "sqlite:window_state.json",
                         "sqlite:zelmo.db-wal", "sqlite:zelmo.db-shm", "sqlite:zelmo.db-journal", "sqlite:zelmo.log",
                         "sqlite:epg_timings.jsonl"}) {
    SCOPED_TRACE(db);
    EXPECT_EQ(bridge.error("plugin:sql|load", {{"db", db}}), std::string("invalid database name: ") + db);
  }
  EXPECT_EQ(testing::read_text(data_folder() / ".settings.key"), key);
  // Opening a missing database can create it, so the folder is searched to show that no refused
  // name left even an empty file.
  for (const auto& entry : std::filesystem::directory_iterator(data_folder()))
    EXPECT_EQ(entry.path().filename(), ".settings.key");
  // Every database the page names: the library and the whole-feed caches.
  for (const char* db : {"sqlite:zelmo.db", "sqlite:epg_cache_5f0c.db", "sqlite:logo_cache.db"})
    EXPECT_EQ(bridge.ok("plugin:sql|load", {{"db", db}}), db);
}

TEST_F(SqlPluginTest, NoOtherFileIsAttachedOrWritten) {
  bridge.ok("plugin:sql|load", {{"db", kDb}});
  execute("CREATE TABLE t (n INTEGER)");
  execute("INSERT INTO t VALUES (1), (2)");
  // The target lies beside the data folder, still inside the scratch folder, so a stray file would
  // be found below and removed with the rest.
  auto outside = (scratch.path() / "outside.db").string();
  // Each statement is paired with its exact error. The empty name and ":memory:" are refused too,
  // though neither names a file, and VACUUM reports the same text with or without a schema name.
  const std::pair<std::string, std::string> refused[] = {
      {"ATTACH DATABASE '" + outside + "' AS other", "not authorized: ATTACH '" + outside + "'"},
      {"ATTACH '' AS scratch", "not authorized: ATTACH ''"},
      {"ATTACH ':memory:' AS scratch", "not authorized: ATTACH ':memory:'"},
      {"VACUUM INTO '" + outside + "'", "not authorized: VACUUM INTO '" + outside + "'"},
      {"VACUUM main INTO '" + outside + "'", "not authorized: VACUUM INTO '" + outside + "'"},
      {"DETACH DATABASE temp", "not authorized: DETACH temp"},
      {"PRAGMA temp_store_directory = '" + scratch.path().string() + "'", "not authorized: PRAGMA temp_store_directory"},
      // Off, as it always was; the function stays unreachable.
      {"SELECT load_extension('" + outside + "')", "not authorized"},
      // A tokenizer made from a pointer would run code at that address.
      {"SELECT fts3_tokenizer('made', x'4141414141414141')", "fts3tokenize disabled"},
  };
  for (const auto& [query, error] : refused) {
    SCOPED_TRACE(query);
    EXPECT_EQ(failure(query), error);
  }
  // A target named by a bound value is refused the same way.
  EXPECT_EQ(failure("VACUUM INTO $1", {outside}), "not authorized: VACUUM INTO '" + outside + "'");
  EXPECT_FALSE(std::filesystem::exists(outside));
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
    EXPECT_EQ(entry.path().filename(), "data");

  // The page's own maintenance still runs, and nothing was lost.
  execute("VACUUM");
  // The rows 1 and 2 still add up to 3 after the refusals and the vacuum.
  EXPECT_EQ(select("SELECT sum(n) AS s FROM t"), Json::parse(R"([{"s":3}])"));
}

TEST_F(SqlPluginTest, DatabasesAndTheirJournalsAreOwnerOnly) {
  // With the usual mask of 022 a new file would normally be readable by others, so 0600 has to
  // come from the plugin. The mask belongs to the whole process, which is why it is put back at
  // the end.
  mode_t umask_before = ::umask(022);
  bridge.ok("plugin:sql|load", {{"db", kDb}});
  execute("CREATE TABLE t (n INTEGER)");
  // The write makes sure the log and its index exist; they are checked while the connection is
  // open, as closing the last one normally removes them.
  execute("INSERT INTO t VALUES (1)");
  for (const char* name : {"zelmo.db", "zelmo.db-wal", "zelmo.db-shm"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(mode_of(data_folder() / name), 0600u);
  }
  ::umask(umask_before);
}

TEST_F(SqlPluginTest, CloseEndsTheConnection) {
  EXPECT_EQ(bridge.error("plugin:sql|execute", {{"db", kDb}, {"query", "SELECT 1"}, {"values", Json::array()}}),
            "database sqlite:zelmo.db is not loaded");
  bridge.ok("plugin:sql|load", {{"db", kDb}});
  execute("CREATE TABLE t (n INTEGER)");
  execute("BEGIN IMMEDIATE");
  execute("INSERT INTO t VALUES (1)");
  // The answer tells whether there was a connection to close: true the first time, false the
  // second. The transaction is still open at this point.
  EXPECT_EQ(bridge.ok("plugin:sql|close", {{"db", kDb}}), true);
  EXPECT_EQ(bridge.ok("plugin:sql|close", {{"db", kDb}}), false);
  EXPECT_EQ(bridge.error("plugin:sql|select", {{"db", kDb}, {"query", "SELECT 1"}}),
            "database sqlite:zelmo.db is not loaded");

  // The transaction left open was rolled back, and the file opens again.
  bridge.ok("plugin:sql|load", {{"db", kDb}});
  // The table was committed before BEGIN and is still there; the row inserted after it is gone.
  EXPECT_EQ(select("SELECT count(*) AS c FROM t"), Json::parse(R"([{"c":0}])"));
  // With no database named, close still ends the connection that is open.
  EXPECT_EQ(bridge.ok("plugin:sql|close", Json::object()), true);
  EXPECT_EQ(bridge.error("plugin:sql|select", {{"db", kDb}, {"query", "SELECT 1"}}),
            "database sqlite:zelmo.db is not loaded");
}

// A page that reloads (or crashes and is reloaded) between its SAVEPOINT and
// its RELEASE leaves its transaction on the connection the next page shares;
// a desktop writer on its own connection (a provider sync) then waited for
// the write lock for good.
class AbandonedTransactionTest : public SqlPluginTest {
 protected:
  AbandonedTransactionTest() {
    // The base constructor has already registered the plugin, so the first page can load the
    // database right away.
    first = attach_page();
    // Uses call() because ok() takes no sink, and the sink is what ties a transaction to its page.
    bridge.call("plugin:sql|load", {{"db", kDb}}, first);
    execute_from(first, "CREATE TABLE t (name TEXT)");
  }

  struct NoEvents : commands::EventSink {
    // Events are dropped; the sink serves only to give a page its identity.
    void deliver(const std::string&, const Json&) override {}
  };
  // The pages share the label "main", so only the sink id tells them apart. Detaching that id is
  // how a test makes a page go away.
  commands::EventHub::SinkId attach_page() { return bridge.events().attach("main", std::make_shared<NoEvents>()); }

  Json execute_from(commands::EventHub::SinkId page, const std::string& query) {
    auto answer = bridge.call("plugin:sql|execute", {{"db", kDb}, {"query", query}, {"values", Json::array()}}, page);
    EXPECT_TRUE(answer.has_value()) << query << ": " << (answer ? "" : answer.error());
    return answer ? Json(*answer) : Json();
  }

  // Whether a writer of its own, as the desktop's are, gets the write lock.
  bool desktop_can_write() {
    auto writer = store::sqlite::Connection::open(data_folder() / "zelmo.db");
    // A short wait of 50 ms makes a held lock show up as a quick refusal instead of a long block.
    if (!writer || !writer->set_busy_timeout(50)) return false;
    // IMMEDIATE asks for the write lock at once; a plain BEGIN would succeed and put the conflict
    // off to the first write.
    if (!writer->exec("BEGIN IMMEDIATE")) return false;
    // The probe gives the lock back and changes nothing, so it can be repeated.
    return static_cast<bool>(writer->exec("ROLLBACK"));
  }

  // The rollback runs on the connection's own thread after what was queued.
  bool desktop_writes_within(std::chrono::seconds limit) {
    // Tries until the limit, since detaching a page does not wait for its rollback.
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
      if (desktop_can_write()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  commands::EventHub::SinkId first = 0;
};

TEST_F(AbandonedTransactionTest, APageThatGoesAwayMidTransactionHasItRolledBack) {
  // A SAVEPOINT outside a transaction opens one, and the insert then takes the write lock that the
  // probe below runs into.
  execute_from(first, R"(SAVEPOINT "rebuild"; INSERT INTO t VALUES ('half done'))");
  ASSERT_FALSE(desktop_can_write());

  bridge.events().detach(first);
  EXPECT_TRUE(desktop_writes_within(std::chrono::seconds(10)));
  EXPECT_EQ(select("SELECT count(*) AS n FROM t"), Json::parse(R"([{"n":0}])"));

  // The next page's own writes are committed as they are made.
  auto next = attach_page();
  bridge.call("plugin:sql|load", {{"db", kDb}}, next);
  execute_from(next, "INSERT INTO t VALUES ('kept')");
  // The probe gets the lock, so the insert before it left no transaction open.
  EXPECT_TRUE(desktop_can_write());
}

TEST_F(AbandonedTransactionTest, ANewPageInTheSameWebViewStartsWithoutTheOldTransaction) {
  // The window's web view keeps its event sink across a reload.
  execute_from(first, "BEGIN IMMEDIATE; INSERT INTO t VALUES ('half done')");
  ASSERT_FALSE(desktop_can_write());

  // The sink stays the same, so newPage is what tells this load from a second handle of the old
  // page.
  bridge.call("plugin:sql|load", {{"db", kDb}, {"newPage", true}}, first);
  EXPECT_TRUE(desktop_writes_within(std::chrono::seconds(10)));
  // Releasing the outermost savepoint commits, so this call is a whole transaction. Had the old
  // one still been open, the savepoint would merely have nested inside it.
  execute_from(first, R"(SAVEPOINT "rebuild"; INSERT INTO t VALUES ('whole'); RELEASE "rebuild")");
  EXPECT_TRUE(desktop_can_write());
  EXPECT_EQ(select("SELECT name FROM t"), Json::parse(R"([{"name":"whole"}])"));
}

TEST_F(AbandonedTransactionTest, ASecondHandleOfTheSamePageKeepsThatPagesTransaction) {
  execute_from(first, R"(SAVEPOINT "rebuild"; INSERT INTO t VALUES ('same page'))");
  // The same sink without newPage: this load must leave the open savepoint alone.
  bridge.call("plugin:sql|load", {{"db", kDb}}, first);
  // Had the load rolled back, SQLite would know no such savepoint and execute_from would record
  // the failure.
  execute_from(first, R"(RELEASE "rebuild")");

  EXPECT_TRUE(desktop_can_write());
  EXPECT_EQ(select("SELECT name FROM t"), Json::parse(R"([{"name":"same page"}])"));
}

TEST_F(AbandonedTransactionTest, AnotherLivePageKeepsItsTransaction) {
  execute_from(first, R"(SAVEPOINT "rebuild"; INSERT INTO t VALUES ('first page'))");
  auto second = attach_page();
  bridge.call("plugin:sql|load", {{"db", kDb}}, second);
  // The departing page shares the connection but did not open the transaction, so its leaving must
  // not undo the first page's work.
  bridge.events().detach(second);
  execute_from(first, R"(RELEASE "rebuild")");

  EXPECT_TRUE(desktop_can_write());
  // The row survives, which shows that the release committed the first page's insert.
  EXPECT_EQ(select("SELECT name FROM t"), Json::parse(R"([{"name":"first page"}])"));
}

}  // namespace
}  // namespace zelmo::webview::plugins
