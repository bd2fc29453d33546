// The bulk writers on real database files laid out like the interface's
// library: the user's columns, the counts, the category links, the guide
// replacement, the generic insert and the source metadata.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "base/json_read.hpp"
#include "store/bulk_writers.hpp"
#include "base/log.hpp"
#include "store/library_schema.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::store {
namespace {

// Google Test builds a new fixture object for each test, so tests share no rows. Within one test
// the database stays the same, which is why tests that loop over cases clear their tables
// themselves.
class BulkWriters : public ::testing::Test {
 public:
  // Opens the database in the temporary folder first and then adds the library tables to it. A
  // failed ASSERT here is fatal for the set-up, and Google Test then skips the test's body, so
  // database_ is filled whenever a body runs.
  void SetUp() override {
    auto opened = init_dvr_database(folder_.path());
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    database_.emplace(std::move(*opened));
    auto connection = database_->get_connection();
    zelmo::testing::create_library_tables(**connection);
  }

  // Runs one or several statements on a connection held just for this call. The ASSERT returns
  // from exec and not from the test, so after a bad statement the test goes on with the failure
  // recorded and the SQL printed.
  void exec(const std::string& sql) {
    auto connection = database_->get_connection();
    auto done = (*connection)->exec(sql);
    ASSERT_TRUE(done.has_value()) << done.error().message << "\n" << sql;
  }

  // Every row of `sql`, its values joined by "|" (NULL for null).
  std::string rows(const std::string& sql) {
    // The result is one string, so a whole table can be compared at once: two rows of two columns
    // read "n1|New;recent|kept". The order is the query's own, so queries that return several rows
    // need an ORDER BY.
    auto connection = database_->get_connection();
    auto statement = (*connection)->prepare(sql);
    EXPECT_TRUE(statement.has_value()) << statement.error().message;
    std::string out;
    // A statement that could not be prepared has already been reported above; testing it again
    // here keeps the loop from using it and gives an empty string. An error from step() ends the
    // loop in the same way as the last row does.
    while (statement && statement->step().value_or(false)) {
      if (!out.empty()) out += ";";
      // A null is written as NULL to tell it from an empty text, which leaves nothing between the
      // bars. Other values appear as SQLite turns them into text, so 25 in a column of reals reads
      // "25.0".
      for (int c = 0; c < statement->column_count(); ++c)
        out += (c ? "|" : "") + (statement->column_is_null(c) ? std::string("NULL") : statement->column_text(c));
    }
    return out;
  }

  template <class T>
  static std::vector<T> records(std::string_view json) {
    // Test records come from JSON, through the reader the bulk text tests exercise, so a field
    // left out, a field sent as null and a field with a value can each be written down. If the
    // text cannot be read the failure is recorded and the writer gets an empty list.
    auto read = base::read_json<std::vector<T>>(json);
    EXPECT_TRUE(read.has_value()) << read.error();
    return read.value_or(std::vector<T>{});
  }

  static BulkInsertRequest request(std::string_view json) {
    auto read = base::read_json<BulkInsertRequest>(json);
    EXPECT_TRUE(read.has_value()) << read.error();
    return read.value_or(BulkInsertRequest{});
  }

  // Valid after SetUp has filled database_. The writers take this database and not a connection,
  // so exec() and rows() reach the same file through connections of their own.
  const DvrDatabase& db() const { return *database_; }

  // The folder is declared before the database because members are destroyed in reverse order: the
  // database goes first, while its folder object still exists.
  zelmo::testing::TempFolder folder_;
  std::optional<DvrDatabase> database_;
};

// Folds a result into one string, so success and each refusal can stand in the same column of a
// case table. It fits any result type that tests as true on success and whose error carries a
// message.
std::string error_or_ok(const auto& result) { return result ? std::string("ok") : result.error().message; }

TEST_F(BulkWriters, KeepTheUsersColumns) {
  // Each case stores a row, runs one writer over it and reads the row back. The writer is held as
  // a function because the cases call different writers with different record types.
  struct Case {
    const char* name;
    const char* stored;                         // SQL that sets up the stored row
    std::function<std::string(BulkWriters&)> write;  // "ok" or the error text
    const char* query;
    const char* expected;
  };
  // Returns the writer call for later, once the case's row is stored. `fields` is spliced in
  // before the closing brace and so starts with its own comma: `,"enabled":true` gives
  // {"stream_id":"a_1","source_id":"a","name":"One","enabled":true}. The inner lambda keeps just
  // the pointer, which is enough because the arguments are string literals and live as long as the
  // program.
  auto channel = [](const char* fields) {
    return [fields](BulkWriters& t) {
      return error_or_ok(bulk_upsert_channels_db(
          t.db(), records<BulkChannel>(std::string(R"([{"stream_id":"a_1","source_id":"a","name":"One")") + fields +
                                       "}]")));
    };
  };
  auto category = [](const char* fields) {
    return [fields](BulkWriters& t) {
      return error_or_ok(bulk_upsert_categories_db(
          t.db(), records<BulkCategory>(std::string(R"([{"category_id":"c1","source_id":"a","category_name":"N")") +
                                        fields + "}]")));
    };
  };
  auto movie = [](const char* fields) {
    return [fields](BulkWriters& t) {
      return error_or_ok(bulk_upsert_movies_db(
          t.db(), records<BulkMovie>(std::string(R"([{"stream_id":"m1","source_id":"a","name":"M")") + fields + "}]")));
    };
  };
  auto series = [](const char* fields) {
    return [fields](BulkWriters& t) {
      return error_or_ok(bulk_upsert_series_db(
          t.db(), records<BulkSeries>(std::string(R"([{"series_id":"s1","source_id":"a","name":"S")") + fields + "}]")));
    };
  };
  // These records have no name, so the fixed part ends after the source and `fields` follows it
  // directly.
  auto metadata = [](const char* fields) {
    return [fields](BulkWriters& t) {
      return error_or_ok(bulk_upsert_channel_metadata_db(
          t.db(), records<BulkChannelMetadata>(std::string(R"([{"stream_id":"a_1","source_id":"a")") + fields + "}]")));
    };
  };
  // The generic insert names its own table, key and columns, so the case gives the entire request
  // and nothing is spliced in.
  auto insert = [](const char* json) {
    return [json](BulkWriters& t) { return error_or_ok(bulk_insert_db(t.db(), request(json))); };
  };
  // The stored flags are the reverse of what the sync cases send: favourite 1 against false,
  // enabled 0 against true. A writer that overwrote them would change the result, while equal
  // values would hide it.
  const char* favourite = "INSERT INTO channels (stream_id, source_id, name, is_favorite, enabled, alias, fav_order) "
                          "VALUES ('a_1', 'a', 'Old', 1, 0, 'Mine', 3)";
  // Two rules meet here. The channel sync leaves a stored flag alone even when the record has a
  // value: 1 and 0 survive false and true. The generic upsert takes a value that is not null, so
  // is_favorite goes from 1 to 0, and falls back to the stored one for a null in a user column.
  // Other columns take the null: channel_count 4 becomes NULL while folder_id stays f1. A column
  // the request does not list, such as name in the "Old|0" case, is not touched.
  const Case cases[] = {
      {"channel favourite kept when the sync sends none", favourite, channel(""),
       "SELECT name, is_favorite, enabled, alias, fav_order FROM channels", "One|1|0|Mine|3"},
      {"channel flags kept over the sync's defaults", favourite, channel(R"(,"is_favorite":false,"enabled":true)"),
       "SELECT is_favorite, enabled FROM channels", "1|0"},
      {"a new channel takes the record's flags", "SELECT 1", channel(R"(,"is_favorite":true,"enabled":false)"),
       "SELECT is_favorite, enabled FROM channels", "1|0"},
      {"a stored null flag takes the record's",
       "INSERT INTO channels (stream_id, source_id, name) VALUES ('a_1', 'a', 'Old')",
       channel(R"(,"is_favorite":true,"enabled":true)"), "SELECT is_favorite, enabled FROM channels", "1|1"},
      {"category enabled kept",
       "INSERT INTO categories (category_id, source_id, category_name, enabled, display_order, filter_words, alias) "
       "VALUES ('c1', 'a', 'Old', 0, 5, '[\"x\"]', 'Mine')",
       category(R"(,"enabled":1,"display_order":2,"filter_words":"[]","channel_count":9)"),
       "SELECT category_name, enabled, display_order, filter_words, alias, channel_count FROM categories",
       "N|0|5|[\"x\"]|Mine|9"},
      {"category with a stored null takes the record's enabled",
       "INSERT INTO categories (category_id, source_id, category_name) VALUES ('c1', 'a', 'Old')",
       category(R"(,"enabled":true)"), "SELECT enabled FROM categories", "1"},
      {"movie match kept when the record has none",
       "INSERT INTO vodMovies (stream_id, source_id, name, tmdb_id, imdb_id, youtube_trailer) "
       "VALUES ('m1', 'a', 'Old', 550, 'tt1', 'yt')",
       movie(""), "SELECT name, tmdb_id, imdb_id, youtube_trailer FROM vodMovies", "M|550|tt1|yt"},
      {"movie match replaced by a new one",
       "INSERT INTO vodMovies (stream_id, source_id, name, tmdb_id, youtube_trailer) VALUES ('m1', 'a', 'Old', 550, 'yt')",
       movie(R"(,"tmdb_id":551)"), "SELECT tmdb_id, youtube_trailer FROM vodMovies", "551|yt"},
      {"series facts a detail look-up filled kept when the resync sends null",
       "INSERT INTO vodSeries (series_id, source_id, name, plot, genre, \"cast\", rating) "
       "VALUES ('s1', 'a', 'Old', 'p', 'Drama', 'A, B', '7.5')",
       series(R"(,"plot":null,"genre":null,"cast":null,"rating":null)"),
       "SELECT name, plot, genre, \"cast\", rating FROM vodSeries", "S|p|Drama|A, B|7.5"},
      {"series facts the provider sends replace the stored ones",
       "INSERT INTO vodSeries (series_id, source_id, name, plot, rating) VALUES ('s1', 'a', 'Old', 'p', '7.5')",
       series(R"(,"plot":"q","rating":8)"), "SELECT plot, rating FROM vodSeries", "q|8"},
      {"metadata fps kept when the probe found none",
       "INSERT INTO channelMetadata (stream_id, source_id, fps, quality_label) VALUES ('a_1', 'a', 25, 'HD')",
       metadata(R"(,"fps":null,"last_updated":"t2")"), "SELECT fps, quality_label, last_updated FROM channelMetadata",
       "25.0|HD|t2"},
      {"metadata fps replaced by a new probe",
       "INSERT INTO channelMetadata (stream_id, source_id, fps) VALUES ('a_1', 'a', 25)",
       metadata(R"(,"fps":50,"last_updated":"t2")"), "SELECT fps FROM channelMetadata", "50.0"},
      {"generic upsert: a null never replaces a stored user column", favourite,
       insert(R"({"table":"channels","primaryKey":"stream_id","columns":["stream_id","name","is_favorite","alias"],
                  "rows":[["a_1","New",null,null]],"operation":"replace"})"),
       "SELECT name, is_favorite, alias FROM channels", "New|1|Mine"},
      {"generic upsert: a user's own change is written", favourite,
       insert(R"({"table":"channels","primaryKey":"stream_id","columns":["stream_id","is_favorite"],
                  "rows":[["a_1",false]],"operation":"replace"})"),
       "SELECT name, is_favorite FROM channels", "Old|0"},
      {"generic upsert keeps a category's user columns",
       "INSERT INTO categories (category_id, source_id, category_name, enabled, folder_id, alias, channel_count) "
       "VALUES ('c1', 'a', 'Old', 0, 'f1', 'Mine', 4)",
       insert(R"({"table":"categories","primaryKey":"category_id",
                  "columns":["category_id","category_name","enabled","folder_id","alias","channel_count"],
                  "rows":[["c1","New",null,null,null,null]],"operation":"replace"})"),
       "SELECT category_name, enabled, folder_id, alias, channel_count FROM categories", "New|0|f1|Mine|NULL"},
      {"generic upsert keeps a movie's match and trailer, in any letter case of the table",
       "INSERT INTO vodMovies (stream_id, source_id, name, tmdb_id, youtube_trailer, plot) "
       "VALUES ('m1', 'a', 'Old', 550, 'yt', 'p')",
       insert(R"({"table":"VODMOVIES","primaryKey":"stream_id","columns":["stream_id","tmdb_id","youtube_trailer","plot"],
                  "rows":[["m1",null,null,null]],"operation":"replace"})"),
       "SELECT tmdb_id, youtube_trailer, plot FROM vodMovies", "550|yt|NULL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Most cases use the same keys, a_1, c1, m1 or s1, so rows left by an earlier case would clash
    // with the next set-up or appear in its result.
    exec("DELETE FROM channels; DELETE FROM categories; DELETE FROM vodMovies; DELETE FROM vodSeries; "
         "DELETE FROM channelMetadata;");
    // The case about a new channel has nothing to store and passes "SELECT 1", which leaves the
    // tables empty.
    exec(c.stored);
    EXPECT_EQ(c.write(*this), "ok");
    EXPECT_EQ(rows(c.query), c.expected);
  }

  exec("INSERT INTO vodCategories (category_id, source_id, name, type, enabled, display_order) "
       "VALUES ('v1', 'a', 'Old', 'movie', 0, 4)");
  // v1 is stored already: it takes the new name but keeps enabled 0 and order 4 against the 1 and
  // 9 sent. v2 is new and takes its own 1 and 2. Two rows are needed to show both, so this stands
  // outside the table of cases.
  auto vod = bulk_upsert_vod_categories_db(db(), {{"v1", "a", "New", "movie", 1, 9}, {"v2", "a", "Two", "series", 1, 2}});
  ASSERT_TRUE(vod.has_value());
  EXPECT_EQ(rows("SELECT category_id, name, enabled, display_order FROM vodCategories ORDER BY category_id"),
            "v1|New|0|4;v2|Two|1|2");
}

// The positional form reads the fields in declaration order, which is not
// the order of the table's columns: every value must still land in its own
// column.
TEST_F(BulkWriters, PositionalRecordsLandInTheirColumns) {
  // The values follow the record's fields: after "One" come 4 for channel_num, true for
  // is_favorite and false for enabled. Later 2, 1, 3, 0, 20 go to series_no, live, provider_order,
  // is_adult and tv_archive_duration. Neighbours differ wherever a swap of two numbers could go
  // unseen. Adding or moving a field in the record changes what each position means, and this text
  // has to follow.
  auto written = bulk_upsert_channels_db(db(), records<BulkChannel>(R"([["a_1","a","[\"c1\"]","One",4,true,false,
      "live","icon","epg","added","sid",1,"direct","url","xmltv",2,1,3,0,20,"x21","default","src",7]])"));
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(rows("SELECT channel_num, is_favorite, enabled, stream_type, stream_icon, epg_channel_id, added, custom_sid, "
                 "tv_archive, direct_source, direct_url, xmltv_id, series_no, live, provider_order, is_adult, "
                 "tv_archive_duration, xtream_stream_id, catchup_type, catchup_source, catchup_days FROM channels"),
            "4|1|0|live|icon|epg|added|sid|1|direct|url|xmltv|2|1|3|0|20|x21|default|src|7");

  // The eleventh value belongs to _stalker_category, and the six nulls before it hold the places
  // of fields not checked here. Without them "stalker" and everything after it would move forward
  // into other fields.
  auto series = bulk_upsert_series_db(db(), records<BulkSeries>(R"([["s1","a",null,"S",null,null,null,null,null,null,
      "stalker","cover","plot","cast","director","genre","2020-05-01","7.5","trailer"]])"));
  ASSERT_TRUE(series.has_value()) << series.error().message;
  EXPECT_EQ(rows("SELECT _stalker_category, genre, releaseDate, rating, youtube_trailer FROM vodSeries"),
            "stalker|genre|2020-05-01|7.5|trailer");
}

TEST_F(BulkWriters, CountInsertedAndUpdated) {
  exec("INSERT INTO channels (stream_id, source_id, name) VALUES ('a_1', 'a', 'x'), ('a_2', 'a', 'y')");
  // Stored and new keys are mixed on purpose: a_1 and a_2 exist and a_3, a_4 and a_5 do not, which
  // gives 3 inserted and 2 updated whatever the order in the call.
  auto channels = bulk_upsert_channels_db(db(), records<BulkChannel>(R"([
      {"stream_id":"a_1","source_id":"a","name":"1"},{"stream_id":"a_3","source_id":"a","name":"3"},
      {"stream_id":"a_2","source_id":"a","name":"2"},{"stream_id":"a_4","source_id":"a","name":"4"},
      {"stream_id":"a_5","source_id":"a","name":"5"}])"));
  ASSERT_TRUE(channels.has_value()) << channels.error().message;
  EXPECT_EQ(channels->inserted, 3u);
  EXPECT_EQ(channels->updated, 2u);
  EXPECT_EQ(channels->deleted, 0u);

  // An empty list is a success with zero counts and not an error, so a caller with nothing to
  // write needs no special case.
  auto empty = bulk_upsert_categories_db(db(), {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->inserted + empty->updated + empty->deleted, 0u);

  // Three of the five series exist, the reverse of the channel call, where new rows were in the
  // majority. Two field details are checked along the way: release_date in the record is stored in
  // the column releaseDate, and a rating sent as the number 7.5 reads back as "7.5".
  exec("INSERT INTO vodSeries (series_id, source_id, name) VALUES ('s1', 'a', 'x'), ('s2', 'a', 'x'), ('s3', 'a', 'x')");
  auto series = bulk_upsert_series_db(db(), records<BulkSeries>(R"([
      {"series_id":"s1","source_id":"a","name":"1"},{"series_id":"s2","source_id":"a","name":"2"},
      {"series_id":"s3","source_id":"a","name":"3","release_date":"2020"},{"series_id":"s4","source_id":"a","name":"4"},
      {"series_id":"s5","source_id":"a","name":"5","rating":7.5}])"));
  ASSERT_TRUE(series.has_value()) << series.error().message;
  EXPECT_EQ(series->inserted, 2u);
  EXPECT_EQ(series->updated, 3u);
  EXPECT_EQ(rows("SELECT releaseDate FROM vodSeries WHERE series_id = 's3'"), "2020");
  EXPECT_EQ(rows("SELECT rating FROM vodSeries WHERE series_id = 's5'"), "7.5");
}

TEST_F(BulkWriters, ChannelCategoryLinksFollowTheWholeSource) {
  // A channel of source a that the call does not carry, and one of source b.
  exec("INSERT INTO channels (stream_id, source_id, name, category_ids) VALUES "
       "('a_9', 'a', 'kept', '[\"c3\"]'), ('b_1', 'b', 'other', '[\"c1\"]')");
  // a_old has a link but no channel, and a_9 above has a category but no link. Both are out of
  // step with the channels table, so the result shows whether the links of source a are made anew
  // from its stored channels or just patched for the channels in the call.
  exec("INSERT INTO channel_categories VALUES ('a_old', 'a', 'c0'), ('b_1', 'b', 'c1')");
  // SQLite gives no SQL text for the indexes it creates itself for keys and unique columns.
  // Leaving those out keeps the comparison to indexes made by a CREATE INDEX statement, the kind
  // that can be dropped and made again.
  const char* indexes =
      "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'channels' AND sql IS NOT NULL ORDER BY name";
  const std::string indexes_before = rows(indexes);
  // Without this check a schema that had no such indexes would compare empty with empty below and
  // prove nothing.
  ASSERT_FALSE(indexes_before.empty());
  // More new channels than stored ones: the indexes are made again afterwards.
  auto written = bulk_upsert_channels_db(db(), records<BulkChannel>(R"([
      {"stream_id":"a_1","source_id":"a","name":"1","category_ids":"[\"c1\",\"c2\",\"c1\"]"},
      {"stream_id":"a_2","source_id":"a","name":"2","category_ids":"[]"},
      {"stream_id":"a_3","source_id":"a","name":"3"},
      {"stream_id":"x_1","source_id":"","name":"no source","category_ids":"[\"c7\"]"}])"));
  ASSERT_TRUE(written.has_value()) << written.error().message;
  // a_1 names c1 twice and gets one link for it. a_2 has an empty list and a_3 has none, so
  // neither has links. a_9 gains c3 from its stored row, a_old is gone, x_1 has an empty source
  // and gets no link for c7, and source b is as before.
  EXPECT_EQ(rows("SELECT stream_id, source_id, category_id FROM channel_categories ORDER BY stream_id, category_id"),
            "a_1|a|c1;a_1|a|c2;a_9|a|c3;b_1|b|c1");
  EXPECT_EQ(rows(indexes), indexes_before);

  // category_ids is plain text to the record reader, so "not json" gets through it and fails
  // later, inside the writer. The call must then leave nothing behind: a_4 itself is absent
  // afterwards, though its other fields were good.
  auto broken = bulk_upsert_channels_db(
      db(), records<BulkChannel>(R"([{"stream_id":"a_4","source_id":"a","name":"4","category_ids":"not json"}])"));
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message, "malformed JSON");
  EXPECT_EQ(rows("SELECT count(*) FROM channels WHERE stream_id = 'a_4'"), "0");
}

TEST_F(BulkWriters, DeleteChannelsAndCategoriesInAnyNumber) {
  exec("INSERT INTO channels (stream_id, source_id, name) VALUES ('a_1', 'a', '1'), ('a_2', 'a', '2')");
  exec("INSERT INTO channel_categories VALUES ('a_1', 'a', 'c1'), ('a_2', 'a', 'c1')");
  exec("INSERT INTO categories (category_id, source_id, category_name) VALUES ('c1', 'a', 'N')");
  // The count is of channels that were really deleted, so "missing" adds nothing and is no error.
  // The channel's category links go with it, which leaves the link of a_2.
  auto one = bulk_delete_channels_db(db(), {"a_1", "missing"});
  ASSERT_TRUE(one.has_value()) << one.error().message;
  EXPECT_EQ(*one, 1u);
  EXPECT_EQ(rows("SELECT stream_id FROM channel_categories"), "a_2");

  // Far more keys than SQLite binds in one statement.
  std::vector<std::string> keys;
  for (int i = 0; i < 70000; ++i) keys.push_back("k" + std::to_string(i));
  // The one stored key comes last, behind 70000 that match nothing. If the keys are worked through
  // in pieces, the last and shorter piece has to run as well for the count to be 1.
  keys.push_back("a_2");
  auto many = bulk_delete_channels_db(db(), keys);
  ASSERT_TRUE(many.has_value()) << many.error().message;
  EXPECT_EQ(*many, 1u);

  exec("INSERT INTO channels (stream_id, source_id, name, category_ids) VALUES ('a_3', 'a', '3', '[\"c1\"]')");
  // Deleting a category removes its own row and leaves channels alone: a_3 still lists c1 in
  // category_ids afterwards.
  auto categories = bulk_delete_categories_db(db(), {"c1"});
  ASSERT_TRUE(categories.has_value());
  EXPECT_EQ(*categories, 1u);
  EXPECT_EQ(rows("SELECT stream_id, category_ids FROM channels"), "a_3|[\"c1\"]");
}

TEST_F(BulkWriters, ReplaceProgramsKeepsRecentPinnedOnes) {
  // Overrides: a_pin is pinned to feed b, a_self to a itself, a_blank has a
  // blank pin; one override row without a stream id must not stop deletes.
  exec(R"(INSERT INTO epg_channel_overrides (stream_id, epg_source_id) VALUES
          ('a_pin', 'b'), ('a_self', 'a'), ('a_blank', '  '), (NULL, 'b'))");
  const char* indexes =
      "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'programs' AND sql IS NOT NULL ORDER BY name";
  // Taken once before both rounds, so the second round is also held to the indexes the table
  // started with and not to what the first round left.
  const std::string indexes_before = rows(indexes);
  ASSERT_FALSE(indexes_before.empty());

  // With few rows of other sources the source's old programmes are taken out
  // by emptying the table around the rows kept; with many, row by row.
  for (int others : {0, 40}) {
    // The one added is the programme of source b, which is there in both rounds.
    SCOPED_TRACE("rows of other sources: " + std::to_string(others + 1));
    exec("DELETE FROM programs");
    // The ends of 'recent' and 'old' are worked out from the current time, because how recent a
    // programme is depends on the moment of the call; a fixed date would change sides as time
    // passes. Of the seven rows of source a that matter, each of the five titled "gone" fails one
    // condition: ended too long ago, no end, pinned to its own source, a blank pin, or no pin at
    // all. The rows titled "other source" and "no source" do not belong to a.
    exec(R"(INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES
      ('recent', 'a_pin', 'kept', '2000-01-01T00:00:00Z', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-2 hours'), 'a'),
      ('old', 'a_pin', 'gone', '2000-01-01T00:00:00Z', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-2 days'), 'a'),
      ('no_end', 'a_pin', 'gone', '2000-01-01T00:00:00Z', NULL, 'a'),
      ('self', 'a_self', 'gone', '2000-01-01T00:00:00Z', '2999-01-01T00:00:00Z', 'a'),
      ('blank', 'a_blank', 'gone', '2000-01-01T00:00:00Z', '2999-01-01T00:00:00Z', 'a'),
      ('plain', 'a_1', 'gone', '2000-01-01T00:00:00Z', '2999-01-01T00:00:00Z', 'a'),
      ('other', 'b_1', 'other source', '2000-01-01T00:00:00Z', '2999-01-01T00:00:00Z', 'b'),
      ('no_source', 'x_1', 'no source', '2000-01-01T00:00:00Z', '2999-01-01T00:00:00Z', NULL))");
    for (int i = 0; i < others; ++i)
      exec("INSERT INTO programs (id, stream_id, title, source_id) VALUES ('c" + std::to_string(i) + "', 'c_1', 't', 'c')");

    std::vector<std::string> logged;
    std::mutex log_mutex;
    // The sink writes to two locals of this round, and the lock keeps the list whole should lines
    // arrive from more than one thread.
    auto previous = base::set_log_sink([&](base::LogLevel, std::string_view line) {
      std::lock_guard lock(log_mutex);
      logged.emplace_back(line);
    });
    // Four records, two of them stored. The second n1 loses to the first, so the title stays
    // "New", and "Clash" loses to the pinned row that was kept under the same id. n2 names source
    // z and is stored under z, although the call replaces the guide of a.
    auto replaced = bulk_replace_programs_db(db(), "a", records<BulkProgram>(R"([
        {"id":"n1","stream_id":"a_1","title":"New","start":"s","end":"e","source_id":"a"},
        {"id":"n1","stream_id":"a_1","title":"Again","start":"s","end":"e","source_id":"a"},
        {"id":"recent","stream_id":"a_pin","title":"Clash","start":"s","end":"e","source_id":"a"},
        {"id":"n2","stream_id":"a_2","title":"Other feed","start":"s","end":"e","source_id":"z"}])"));
    // The old sink goes back before the first ASSERT. An early return from the test would
    // otherwise leave a sink in place that refers to `logged` and `log_mutex` after they are gone.
    base::set_log_sink(std::move(previous));
    ASSERT_TRUE(replaced.has_value()) << replaced.error().message;
    EXPECT_EQ(replaced->deleted, 5u);
    EXPECT_EQ(replaced->inserted, 2u);
    EXPECT_EQ(replaced->updated, 0u);
    // IS NOT also compares with null, so the row without a source is listed. With != the
    // comparison would give null for it and the row would drop out unseen.
    EXPECT_EQ(rows("SELECT id, title, source_id FROM programs WHERE source_id IS NOT 'c' ORDER BY id"),
              "n1|New|a;n2|Other feed|z;no_source|no source|NULL;other|other source|b;recent|kept|a");
    EXPECT_EQ(rows("SELECT count(*) FROM programs WHERE source_id = 'c'"), std::to_string(others));
    // The two skipped records, the repeated n1 and the clash with 'recent', show up in no count of
    // the result; the log line is where they are reported.
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Skipped 2 duplicate EPG programs"), logged.end());
    // Whether they were rebuilt or kept up to date, all indexes are there.
    EXPECT_EQ(rows(indexes), indexes_before);
  }
}

// A guide alone in the table: emptied at once unless a channel of it is
// pinned to another feed, whose recent programmes stay.
TEST_F(BulkWriters, ReplaceProgramsOfTheOnlySource) {
  struct Case {
    const char* overrides;
    const char* remaining;
    std::uint64_t deleted;
  };
  // The second set holds overrides that pin nothing elsewhere: no stream id, a channel pinned to
  // its own source, and a blank pin. It must act like no overrides at all, with all 3 rows
  // deleted. In the third a_pin follows feed b, so 'recent' stays and 'old' and 'plain' make 2.
  for (const Case& c : {Case{"", "n1|New", 3},
                        Case{"(NULL, 'b'), ('a_1', 'a'), ('a_2', '  ')", "n1|New", 3},
                        Case{"('a_pin', 'b')", "n1|New;recent|kept", 2}}) {
    SCOPED_TRACE(std::string("overrides: ") + c.overrides);
    exec("DELETE FROM programs; DELETE FROM epg_channel_overrides");
    // An empty set has to skip the insert, since VALUES with nothing after it is not valid SQL.
    if (*c.overrides)
      exec(std::string("INSERT INTO epg_channel_overrides (stream_id, epg_source_id) VALUES ") + c.overrides);
    exec(R"(INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES
      ('recent', 'a_pin', 'kept', '2000-01-01T00:00:00Z', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-2 hours'), 'a'),
      ('old', 'a_pin', 'gone', '2000-01-01T00:00:00Z', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-2 days'), 'a'),
      ('plain', 'a_1', 'gone', '2000-01-01T00:00:00Z', '2999-01-01T00:00:00Z', 'a'))");
    auto replaced = bulk_replace_programs_db(db(), "a", records<BulkProgram>(R"([
        {"id":"n1","stream_id":"a_1","title":"New","start":"s","end":"e","source_id":"a"}])"));
    // The count has to be right on both ways through: 3 when the table is emptied at once, 2 when
    // a row is held back.
    ASSERT_TRUE(replaced.has_value()) << replaced.error().message;
    EXPECT_EQ(replaced->deleted, c.deleted);
    EXPECT_EQ(replaced->inserted, 1u);
    EXPECT_EQ(rows("SELECT id, title FROM programs ORDER BY id"), c.remaining);
  }
}

TEST_F(BulkWriters, MetadataRecordsShareOneTimestampPerCall) {
  auto written = bulk_upsert_channel_metadata_db(
      db(), records<BulkChannelMetadata>(R"([{"stream_id":"a_1","source_id":"a"},{"stream_id":"a_2","source_id":"a"},
                                            {"stream_id":"a_3","source_id":"a","last_updated":"given"}])"));
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(written->inserted, 3u);
  // One distinct value over a_1 and a_2 shows that the time is taken once for the call and not
  // once for each record. a_3 is left out because it brings its own, which is stored as given.
  EXPECT_EQ(rows("SELECT count(DISTINCT last_updated) FROM channelMetadata WHERE stream_id != 'a_3'"), "1");
  EXPECT_EQ(rows("SELECT last_updated FROM channelMetadata WHERE stream_id = 'a_3'"), "given");
  // The fraction may be missing or have three, six or nine digits, and the offset is written
  // +00:00 and not Z. regex_match has to cover the entire value, so extra text at either end
  // fails.
  std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00)");
  EXPECT_TRUE(std::regex_match(rows("SELECT last_updated FROM channelMetadata WHERE stream_id = 'a_1'"), rfc3339));
}

TEST_F(BulkWriters, GenericInsert) {
  // The results fit 30000 values to a statement: 3 columns give 10000 rows, and 7 give 4285, since
  // 4286 rows would need 30002 values. A row of 40000 columns is over that on its own and still
  // gets 1, as 0 rows would make no progress.
  EXPECT_EQ(bulk_insert_rows_per_statement(3), 10000u);
  EXPECT_EQ(bulk_insert_rows_per_statement(7), 4285u);
  EXPECT_EQ(bulk_insert_rows_per_statement(40000), 1u);

  // 25000 rows of 3 values cannot go in one statement.
  BulkInsertRequest big{"programs", "id", {"id", "stream_id", "title"}, {}, "insert"};
  // At 10000 rows a statement these make two full statements and one of 5000, so the total below
  // has to be summed over several statements, the short last one included.
  for (int i = 0; i < 25000; ++i) big.rows.push_back(Json::array({"p" + std::to_string(i), "a_1", "T"}));
  auto many = bulk_insert_db(db(), big);
  ASSERT_TRUE(many.has_value()) << many.error().message;
  EXPECT_EQ(many->inserted, 25000u);
  EXPECT_EQ(rows("SELECT count(*) FROM programs"), "25000");

  exec("INSERT INTO categories (category_id, source_id, category_name) VALUES ('c1', 'a', 'Old')");
  struct Case {
    const char* operation;
    const char* expected_counts;  // inserted|updated
    const char* expected_name;
  };
  // The operation is matched without regard to letter case. Under "replace" both rows are written
  // and both count as inserted, even c1, which existed. Under the other two words c1 keeps its
  // name "Old" and counts as updated, and just c2 counts as inserted.
  const Case operations[] = {
      {"Replace", "2|0", "New"}, {"REPLACE", "2|0", "New"}, {"replace", "2|0", "New"},
      {"upsert", "1|1", "Old"},  {"insert", "1|1", "Old"},
  };
  for (const auto& c : operations) {
    SCOPED_TRACE(c.operation);
    // Brings the table back to the single stored row, so each operation again meets one known key
    // and one new one.
    exec("DELETE FROM categories WHERE category_id != 'c1'; UPDATE categories SET category_name = 'Old'");
    BulkInsertRequest r{"categories", "category_id", {"category_id", "category_name"},
                        {Json::array({"c1", "New"}), Json::array({"c2", "Two"})}, c.operation};
    auto written = bulk_insert_db(db(), r);
    ASSERT_TRUE(written.has_value()) << written.error().message;
    EXPECT_EQ(std::to_string(written->inserted) + "|" + std::to_string(written->updated), c.expected_counts);
    EXPECT_EQ(rows("SELECT category_name FROM categories WHERE category_id = 'c1'"), c.expected_name);
  }

  // Values bind by their JSON type; only the key named: insert-or-ignore.
  auto typed = bulk_insert_db(db(), request(R"({"table":"vodMovies","primaryKey":"stream_id",
      "columns":["stream_id","category_ids","tmdb_id","popularity","rating","name"],
      "rows":[["m1",["7","8"],18446744073709551615,true,null,{"a":1}]],"operation":"insert"})"));
  ASSERT_TRUE(typed.has_value()) << typed.error().message;
  // A list or an object is stored as its JSON text and true as 1, read here as 1.0.
  // 18446744073709551615 is above the largest signed 64-bit integer SQLite can hold, so it is
  // stored as a real; typeof is asked because the digits would not show the kind.
  EXPECT_EQ(rows("SELECT category_ids, typeof(tmdb_id), popularity, rating, name FROM vodMovies"),
            R"(["7","8"]|real|1.0|NULL|{"a":1})");
  auto key_only = bulk_insert_db(
      db(), request(R"({"table":"vodMovies","primaryKey":"stream_id","columns":["stream_id"],"rows":[["m1"],["m2"]],
                       "operation":"replace"})"));
  ASSERT_TRUE(key_only.has_value()) << key_only.error().message;
  // With the key as the sole column a replace has nothing to set. m1 is there already and counts
  // as updated though nothing in it changes, and m2 is inserted.
  EXPECT_EQ(key_only->inserted, 1u);
  EXPECT_EQ(key_only->updated, 1u);
}

TEST_F(BulkWriters, GenericInsertRefusals) {
  struct Case {
    const char* name;
    BulkInsertRequest request;
    const char* expected;
  };
  // Builds a row of the numbers 0 to n-1. The length is what matters: it matches the number of
  // columns wherever the row is not the point of the case, so that a refusal comes from the name
  // being tested.
  auto row = [](int n) {
    Json r = Json::array();
    for (int i = 0; i < n; ++i) r.push_back(i);
    return r;
  };
  // Identifiers are checked in the table, the key and the columns alike, and the message repeats
  // the name as it was given, even an empty one. Rows are counted from 0: the short one is the
  // sixth and is reported as row 5. "nope" is a well-formed name, so it passes that check and is
  // refused by SQLite itself.
  const Case cases[] = {
      {"semicolon in the table", {"a;b", "k", {"k"}, {row(1)}, "insert"}, "Invalid SQL identifier: a;b"},
      {"space in the table", {"a b", "k", {"k"}, {row(1)}, "insert"}, "Invalid SQL identifier: a b"},
      {"hyphen in a column", {"channels", "stream_id", {"stream_id", "col-x"}, {row(2)}, "insert"},
       "Invalid SQL identifier: col-x"},
      {"quote in the key", {"channels", "stream_id\"", {"stream_id"}, {row(1)}, "insert"},
       "Invalid SQL identifier: stream_id\""},
      {"empty name", {"channels", "", {"stream_id"}, {row(1)}, "insert"}, "Invalid SQL identifier: "},
      {"no columns", {"channels", "stream_id", {}, {row(0)}, "insert"}, "bulk_insert: no columns provided"},
      {"short row", {"channels", "stream_id", {"stream_id", "name", "alias"},
                     {row(3), row(3), row(3), row(3), row(3), row(2)}, "insert"},
       "bulk_insert: row 5 has 2 values, expected 3"},
      {"unknown table", {"nope", "id", {"id"}, {row(1)}, "insert"}, "no such table: nope"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_or_ok(bulk_insert_db(db(), c.request)), c.expected);
  }
  // A leading digit or underscore is accepted, since the name is put in double quotes and SQLite
  // then takes it as an identifier: 1abc becomes "1abc" with the quotes around it.
  for (const char* name : {"_x1", "1abc", "ABC_9"}) EXPECT_EQ(quote_identifier(name).value_or(""), std::string("\"") + name + "\"");
  // Columns but no rows is a success with zero counts, unlike the request without columns above,
  // which is refused.
  auto empty = bulk_insert_db(db(), {"channels", "stream_id", {"stream_id"}, {}, "insert"});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, BulkWriteResult{});
}

TEST_F(BulkWriters, SourceMetaUpdatesOrCreatesTheRow) {
  // An update that carries nothing but the id still creates the row, with null in the fields that
  // were not set.
  ASSERT_TRUE(update_source_meta_db(db(), SourceMetaUpdate{"s1"}).has_value());
  EXPECT_EQ(rows("SELECT source_id, epg_timeshift_hours, channel_count FROM sourcesMeta"), "s1|NULL|NULL");

  SourceMetaUpdate first{"s1"};
  first.epg_url = "http://guide";
  first.channel_count = 10;
  first.epg_timeshift_hours = 1.5;
  ASSERT_TRUE(update_source_meta_db(db(), first).has_value());
  // The second update sets two fields and must leave the others as they are: epg_url and the 1.5
  // hours stay from the first call, while channel_count goes from 10 to 12.
  SourceMetaUpdate second{"s1"};
  second.channel_count = 12;
  // An empty text is a value and is stored as one. The expected row therefore ends in a bare bar,
  // where a field left unset would read NULL.
  second.error = "";
  ASSERT_TRUE(update_source_meta_db(db(), second).has_value());
  EXPECT_EQ(rows("SELECT epg_url, channel_count, epg_timeshift_hours, error FROM sourcesMeta"),
            "http://guide|12|1.5|");
}

}  // namespace
}  // namespace zelmo::store
