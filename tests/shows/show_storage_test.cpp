// The show-tracking statements on a real `zelmo.db` made by
// `init_dvr_database`: tracked shows and how their stored values read back,
// the all-or-nothing episode replacement, the month calendar, the watchlist
// hand-out records, and the interface's JSON of the two lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.hpp"
#include "shows/show_storage.hpp"
#include "support/dvr_library_test.hpp"
#include "support/log_lines.hpp"
#include "support/temp_folder.hpp"
#include "support/test_paths.hpp"

namespace zelmo::shows {
namespace {

using zelmo::testing::LogLines;

// Builds one episode for the tests. Season is fixed at 1 and the number is the last two digits of
// the id, so id 903 becomes S1E3 and id 1001 becomes S1E1. The airstamp is left unset, and a test
// that needs one sets it on the result.
TvMazeEpisode episode(std::int64_t id, std::optional<std::string> airdate, std::optional<std::string> airtime = {},
                      std::optional<std::string> name = {}) {
  TvMazeEpisode e;
  e.id = id;
  e.name = std::move(name);
  e.season = 1;
  e.number = id % 100;
  e.airdate = std::move(airdate);
  e.airtime = std::move(airtime);
  e.runtime = 30;
  e.summary = "<p>not stored</p>";
  return e;
}

// Trailing line breaks are cut because a text file usually ends in one, while the JSON it is
// compared with does not.
std::string golden(const std::string& name) {
  std::string text = zelmo::testing::read_text((zelmo::testing::fixtures_dir() / "tvmaze" / name).string());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class ShowStorageTest : public zelmo::testing::DvrLibraryTest {
 protected:
  // Goes through add_favorite rather than raw SQL, so the row gets the same defaults as a real
  // one. The channel id is not set here. A failed ASSERT leaves only this helper, so the calling
  // test runs on with the failure recorded.
  void track(std::int64_t id, const std::string& name, std::optional<std::string> status = "Running",
             std::optional<std::string> channel_name = {}) {
    auto added = add_favorite(db(), {.tvmaze_id = id,
                                     .show_name = name,
                                     .show_image = "https://img.example/" + std::to_string(id) + ".jpg",
                                     .channel_name = std::move(channel_name),
                                     .status = std::move(status)});
    ASSERT_TRUE(added.has_value()) << added.error().message;
  }

  // Replaces the show's whole list, so a second call for the same show drops what the first one
  // stored. The show must be tracked first, and an empty list clears it.
  void store_episodes(std::int64_t show, const std::vector<TvMazeEpisode>& episodes) {
    auto stored = upsert_episodes(db(), show, episodes);
    ASSERT_TRUE(stored.has_value()) << stored.error().message;
  }

  // The error text of a failed list read, or "ok: " and the list's JSON.
  std::string favorites_or_error() {
    auto read = get_favorites(db());
    return read ? "ok: " + tracked_shows_json(*read) : read.error().message;
  }

  // Gives the names in the order the read returned them, so one comparison checks both content and
  // sorting. A nameless episode shows as "?". A failed read gives an empty list but has already
  // failed the test.
  std::vector<std::string> calendar_names(const std::string& month) {
    auto read = get_calendar_episodes(db(), month);
    EXPECT_TRUE(read.has_value()) << read.error().message;
    std::vector<std::string> names;
    if (read)
      for (const auto& e : *read) names.push_back(e.episode_name.value_or("?"));
    return names;
  }
};

TEST_F(ShowStorageTest, AddingATrackedShowTwiceKeepsTheFirstRow) {
  track(10, "First Name");
  // The settings are moved away from their defaults (off and 5 minutes) so that a second add which
  // reset them would show up.
  ASSERT_TRUE(update_watchlist_settings(db(), 10, {.auto_add_to_watchlist = true, .watchlist_reminder_minutes = 9}));
  LogLines logs;
  auto again = add_favorite(db(), {.tvmaze_id = 10, .show_name = "Second Name", .channel_id = "s_1", .status = "Ended"});
  // Adding a show again is a success, not an error; only the logged count of 0 rows tells that
  // nothing was written.
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_TRUE(logs.has(base::LogLevel::info, "[TVMaze DB] Adding favorite: id=10, name=Second Name"));
  EXPECT_TRUE(logs.has(base::LogLevel::info, "[TVMaze DB] Insert affected 0 rows"));
  // The helper joins columns with "|" and writes NULL as a word. The channel id stays NULL and the
  // status stays Running, although the second call passed "s_1" and "Ended".
  EXPECT_EQ(rows("SELECT show_name, show_image, channel_id, status, auto_add_to_watchlist, watchlist_reminder_minutes "
                 "FROM tv_favorites"),
            "First Name|https://img.example/10.jpg|NULL|Running|1|9");
}

TEST_F(ShowStorageTest, NewShowsReadTheDefaultsAndNamesSortByteWise) {
  track(1, "alf");
  track(2, "Zorro");
  track(3, "Émile");
  auto shows = get_favorites(db());
  ASSERT_TRUE(shows.has_value()) << shows.error().message;
  ASSERT_EQ(shows->size(), 3u);
  // Names compare by their UTF-8 bytes: "Z" is 0x5A, "a" is 0x61 and "É" starts with 0xC3. Upper
  // case therefore comes before lower case and accented letters come last, whatever order the
  // shows were added in.
  EXPECT_EQ((*shows)[0].show_name, "Zorro");
  EXPECT_EQ((*shows)[1].show_name, "alf");
  EXPECT_EQ((*shows)[2].show_name, "Émile");
  const auto& fresh = (*shows)[0];
  EXPECT_FALSE(fresh.auto_add_to_watchlist);
  EXPECT_TRUE(fresh.watchlist_reminder_enabled);
  EXPECT_EQ(fresh.watchlist_reminder_minutes, 5);
  EXPECT_FALSE(fresh.watchlist_autoswitch_enabled);
  EXPECT_EQ(fresh.watchlist_autoswitch_seconds, 30);
  EXPECT_TRUE(fresh.last_synced.has_value());

  auto settings = get_watchlist_settings(db(), 2);
  ASSERT_TRUE(settings.has_value());
  // A default-built WatchlistSettings must equal what a new row reads back, so the defaults in the
  // struct and in the storage have to change together.
  EXPECT_EQ(*settings, WatchlistSettings{});
  auto untracked = get_watchlist_settings(db(), 99);
  ASSERT_TRUE(untracked.has_value());
  // Two layers: the outer result says the read worked, the inner optional is empty because show 99
  // has no row.
  EXPECT_FALSE(untracked->has_value());
}

TEST_F(ShowStorageTest, EmptyTableGivesAnEmptyList) { EXPECT_EQ(favorites_or_error(), "ok: []"); }

// A stored value of one column, as the interface, an older release or a
// hand edit may leave it, and what the whole read then gives.
TEST_F(ShowStorageTest, StoredValuesReadByTheirStorageClass) {
  // The value is pasted into the UPDATE as an SQL expression, not bound as text, so a case can
  // store NULL, a sum, a blob or a cast.
  struct Case {
    const char* column;
    const char* sql_value;
    std::string expected;  // a part of "ok: " + JSON, or the start of the error
  };
  // Flags test the whole 64-bit number: 4294967296 is true although its low 32 bits are zero.
  // Minutes keep only the low 32 bits, signed: 4294967296 reads as 0 and 2147483648 as
  // -2147483648. NULL gives the column's default. Integer affinity turns '12' into a number but
  // leaves 2.5 a Real and 'soon' a Text, and both are refused. The byte ff is not valid UTF-8, so
  // the name cannot be converted.
  const std::vector<Case> cases = {
      {"watchlist_reminder_enabled", "NULL", R"("watchlist_reminder_enabled":true,)"},
      {"watchlist_reminder_enabled", "2", R"("watchlist_reminder_enabled":true,)"},
      {"watchlist_reminder_enabled", "-1", R"("watchlist_reminder_enabled":true,)"},
      {"watchlist_reminder_enabled", "0", R"("watchlist_reminder_enabled":false,)"},
      {"auto_add_to_watchlist", "4294967296", R"("auto_add_to_watchlist":true,)"},
      {"auto_add_to_watchlist", "NULL", R"("auto_add_to_watchlist":false,)"},
      {"watchlist_autoswitch_enabled", "NULL", R"("watchlist_autoswitch_enabled":false,)"},
      {"watchlist_reminder_minutes", "NULL", R"("watchlist_reminder_minutes":5,)"},
      {"watchlist_reminder_minutes", "4294967296 + 5", R"("watchlist_reminder_minutes":5,)"},
      {"watchlist_reminder_minutes", "4294967296", R"("watchlist_reminder_minutes":0,)"},
      {"watchlist_reminder_minutes", "2147483648", R"("watchlist_reminder_minutes":-2147483648,)"},
      {"watchlist_reminder_minutes", "'12'", R"("watchlist_reminder_minutes":12,)"},  // INTEGER affinity
      {"watchlist_autoswitch_seconds", "NULL", R"("watchlist_autoswitch_seconds":30})"},
      {"watchlist_autoswitch_seconds", "2.5",
       "Invalid column type Real at index: 11, name: watchlist_autoswitch_seconds"},
      {"watchlist_autoswitch_seconds", "'soon'",
       "Invalid column type Text at index: 11, name: watchlist_autoswitch_seconds"},
      {"show_image", "x'00ff'", "Invalid column type Blob at index: 2, name: show_image"},
      {"show_image", "''", R"("show_image":"",)"},
      {"show_image", "NULL", R"("show_image":null,)"},
      {"show_name", "CAST(x'ff' AS TEXT)", "Conversion error from type Text at index: 1"},
  };
  track(1, "Show");
  track(2, "Second");  // a good row does not save a bad one
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " = " + c.sql_value);
    exec("UPDATE tv_favorites SET " + std::string(c.column) + " = " + c.sql_value + " WHERE tvmaze_id = 1");
    const std::string got = favorites_or_error();
    // Expected JSON parts begin with a quote and may stand anywhere in the list. Other
    // expectations are error texts and must open the result, which also rules out the "ok: "
    // prefix.
    if (c.expected.starts_with("\"")) {
      EXPECT_NE(got.find(c.expected), std::string::npos) << got;
    } else {
      EXPECT_TRUE(got.starts_with(c.expected)) << got;
    }
    // The row has to be deleted before it is added again, because adding a show that is still
    // tracked keeps the old row and the next case would inherit this one's value.
    exec("DELETE FROM tv_favorites WHERE tvmaze_id = 1");
    track(1, "Show");
  }
}

TEST_F(ShowStorageTest, WatchlistSettingsReadAndWriteTheFiveColumns) {
  track(4, "Four");
  // 4294967301 is 2^32 + 5, so the minutes read as 5, and the NULL flag reads as on. This read
  // follows the same rules as the full list.
  exec("UPDATE tv_favorites SET watchlist_reminder_enabled = NULL, watchlist_reminder_minutes = 4294967301 "
       "WHERE tvmaze_id = 4");
  auto read = get_watchlist_settings(db(), 4);
  ASSERT_TRUE(read.has_value() && read->has_value());
  EXPECT_TRUE((*read)->watchlist_reminder_enabled);
  EXPECT_EQ((*read)->watchlist_reminder_minutes, 5);

  // Each of the five values differs from its default, so a column left out of the UPDATE would be
  // noticed.
  const WatchlistSettings changed{.auto_add_to_watchlist = true,
                                  .watchlist_reminder_enabled = false,
                                  .watchlist_reminder_minutes = 15,
                                  .watchlist_autoswitch_enabled = true,
                                  .watchlist_autoswitch_seconds = 10};
  ASSERT_TRUE(update_watchlist_settings(db(), 4, changed));
  EXPECT_EQ(rows("SELECT auto_add_to_watchlist, watchlist_reminder_enabled, watchlist_reminder_minutes, "
                 "watchlist_autoswitch_enabled, watchlist_autoswitch_seconds FROM tv_favorites"),
            "1|0|15|1|10");
  EXPECT_EQ(get_watchlist_settings(db(), 4).value(), changed);
  EXPECT_TRUE(update_watchlist_settings(db(), 404, changed).has_value());  // not tracked: nothing to change
}

TEST_F(ShowStorageTest, ChannelLinkIsSetClearedAndRefusedForUntrackedShows) {
  track(5, "Five");
  // Unlike the settings update, which succeeds when no row matches, linking a channel to an
  // untracked show is an error.
  auto missing = update_channel(db(), 6, std::string("s_1"), std::string("One"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "Show not found in favorites");
  EXPECT_EQ(get_show_channel_id(db(), 5).value(), std::nullopt);

  ASSERT_TRUE(update_channel(db(), 5, std::string("s_1"), std::string("One")));
  EXPECT_EQ(rows("SELECT channel_id, channel_name FROM tv_favorites"), "s_1|One");
  EXPECT_EQ(get_show_channel_id(db(), 5).value(), "s_1");
  ASSERT_TRUE(update_channel(db(), 5, std::nullopt, std::nullopt));
  EXPECT_EQ(rows("SELECT channel_id, channel_name FROM tv_favorites"), "NULL|NULL");
  EXPECT_EQ(get_show_channel_id(db(), 5).value(), std::nullopt);
  // An untracked show and a tracked one without a channel give the same empty answer, so this call
  // cannot tell them apart.
  EXPECT_EQ(get_show_channel_id(db(), 77).value(), std::nullopt);
}

// The status match is exact: "running" in lower case and a missing status both stay out.
TEST_F(ShowStorageTest, OnlyRunningShowsAreRunning) {
  track(1, "A", "Running");
  track(2, "B", "Ended");
  track(3, "C", "running");
  track(4, "D", std::nullopt);
  track(5, "E", "Running");
  auto running = get_running_shows(db());
  ASSERT_TRUE(running.has_value()) << running.error().message;
  std::vector<std::int64_t> ids;
  for (const auto& show : *running) ids.push_back(show.tvmaze_id);
  // Sorted here so that the test does not depend on the order in which the shows are returned.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 5}));
}

TEST_F(ShowStorageTest, RemovingAShowKeepsItsWatchlistHandOutRecords) {
  track(7, "Seven");
  track(8, "Eight");
  store_episodes(7, {episode(701, "2026-03-01"), episode(702, "2026-03-08")});
  store_episodes(8, {episode(801, "2026-03-02")});
  ASSERT_TRUE(mark_episode_added(db(), 7, 701));
  ASSERT_TRUE(mark_episode_added(db(), 7, 701));  // once only
  ASSERT_TRUE(mark_episode_added(db(), 7, 702));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM tv_watchlist_added_episodes"), "2");

  ASSERT_TRUE(remove_favorite(db(), 7));
  EXPECT_EQ(rows("SELECT tvmaze_id FROM tv_favorites"), "8");
  // Removing show 7 takes its episodes along, while those of show 8 stay.
  EXPECT_EQ(rows("SELECT tvmaze_episode_id FROM tv_episodes"), "801");
  // Rows are joined with ";". The records outlive both the show and its episodes, and stay until
  // clear_watchlist_added deletes them.
  EXPECT_EQ(rows("SELECT tvmaze_id, tvmaze_episode_id FROM tv_watchlist_added_episodes ORDER BY 2"), "7|701;7|702");

  LogLines logs;
  // The result is the number of records deleted. A repeated call finds none and returns 0 rather
  // than failing.
  EXPECT_EQ(clear_watchlist_added(db(), 7).value(), 2);
  EXPECT_TRUE(logs.has(base::LogLevel::info, "[TVMaze DB] Cleared 2 tracked episodes for show 7"));
  EXPECT_EQ(clear_watchlist_added(db(), 7).value(), 0);
}

TEST_F(ShowStorageTest, EpisodesAreReplacedAllOrNothing) {
  track(9, "Nine");
  track(10, "Ten");
  store_episodes(10, {episode(1001, "2026-03-05")});
  store_episodes(9, {episode(901, "2026-03-01", "20:00", "Old one"), episode(902, "2026-03-08")});

  LogLines logs;
  // The new list shares no id with the old one, so any old row still present afterwards would show
  // in the next check.
  store_episodes(9, {episode(903, "2026-03-15", "21:30", "New"), episode(904, std::nullopt)});
  EXPECT_EQ(rows("SELECT tvmaze_id, tvmaze_episode_id, season, episode, episode_name, airdate, airtime, airstamp, "
                 "runtime FROM tv_episodes WHERE tvmaze_id = 9 ORDER BY tvmaze_episode_id"),
            "9|903|1|3|New|2026-03-15|21:30|NULL|30;9|904|1|4|NULL|NULL|NULL|NULL|30");
  EXPECT_TRUE(logs.has(base::LogLevel::info, "[TVMaze DB] upsert_episodes: tvmaze_id=9, 2 episodes"));
  // Only the two old episodes of show 9 are counted; the one of show 10 is not touched.
  EXPECT_TRUE(logs.has(base::LogLevel::info, "[TVMaze DB] upsert_episodes: deleted 2 old episodes"));
  // The position in the log counts from zero, so "ep 1" is the second entry of the list, episode
  // 904.
  EXPECT_TRUE(logs.has(base::LogLevel::info,
                       "[TVMaze DB] upsert_episodes: inserted ep 1: tvmaze_episode_id=904 S1E4 airdate=NULL"));
  EXPECT_TRUE(logs.has(base::LogLevel::info, "[TVMaze DB] upsert_episodes: done"));

  // Taken before the two failing calls and compared after both. The old rows are deleted before
  // the new ones go in, so an equal snapshot proves that the delete was undone as well as the
  // inserts.
  const std::string before = rows("SELECT * FROM tv_episodes ORDER BY id");
  // The same episode id twice in one list, and an id stored for another
  // show: the insert fails and nothing of the replacement stays.
  auto twice = upsert_episodes(db(), 9, std::vector{episode(905, "2026-03-20"), episode(905, "2026-03-21")});
  ASSERT_FALSE(twice.has_value());
  EXPECT_NE(twice.error().message.find("UNIQUE constraint failed"), std::string::npos) << twice.error().message;
  // Episode 906 is acceptable by itself and comes first; 1001 then fails because show 10 already
  // has it. The snapshot check below would reveal a leftover 906.
  auto theirs = upsert_episodes(db(), 9, std::vector{episode(906, "2026-03-20"), episode(1001, "2026-03-21")});
  ASSERT_FALSE(theirs.has_value());
  EXPECT_EQ(rows("SELECT * FROM tv_episodes ORDER BY id"), before);

  // Episodes of a show that is not tracked cannot be stored.
  EXPECT_FALSE(upsert_episodes(db(), 404, std::vector{episode(4041, "2026-03-01")}).has_value());

  // An empty list is valid input and simply removes the show's episodes, without touching other
  // shows.
  store_episodes(9, {});
  EXPECT_EQ(rows("SELECT COUNT(*) FROM tv_episodes WHERE tvmaze_id = 9"), "0");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM tv_episodes WHERE tvmaze_id = 10"), "1");
}

TEST_F(ShowStorageTest, CalendarHoldsTheMonthsEpisodesOfTrackedShowsInAirOrder) {
  track(1, "One");
  track(2, "Two", "Ended");
  track(3, "Gone");
  // Stored out of order and placed around the month's edges. For March the range runs from
  // 2026-03-01 up to but not including 2026-04-01, so the 31st is in and April 1st at 00:00 is
  // out. A NULL date matches no comparison, and an empty text sorts before the first day.
  store_episodes(1, {episode(101, "2026-03-31", "20:00", "last day"), episode(102, "2026-03-01", "21:00", "first day late"),
                     episode(103, "2026-03-01", std::nullopt, "first day no time"),
                     episode(104, "2026-03-01", "09:00", "first day early"), episode(105, "2026-04-01", "00:00", "april"),
                     episode(106, "2026-02-28", "23:59", "february"), episode(107, std::nullopt, {}, "no date"),
                     episode(108, "", {}, "empty date")});
  // The calendar asks whether a show is tracked, not whether it is running, so an ended show still
  // appears.
  store_episodes(2, {episode(201, "2026-03-15", "12:00", "ended show")});
  // Must be stored while show 3 is still tracked, since episodes of an untracked show are refused.
  store_episodes(3, {episode(301, "2026-03-16", "12:00", "untracked")});
  // The episodes of show 3 stay behind its row, as a database written
  // without the foreign-key check may hold them.
  exec("PRAGMA foreign_keys = OFF; DELETE FROM tv_favorites WHERE tvmaze_id = 3; PRAGMA foreign_keys = ON");

  // Ordered by date, then by time within a day. On March 1st the episode without a time comes
  // first, followed by 09:00 and 21:00.
  EXPECT_EQ(calendar_names("2026-03"), (std::vector<std::string>{"first day no time", "first day early",
                                                                  "first day late", "ended show", "last day"}));
  EXPECT_EQ(calendar_names("2026-04"), (std::vector<std::string>{"april"}));

  // Checks the step over the year's end: the end of December 2026 is 2027-01-01, not a thirteenth
  // month. This call also replaces show 2's March episode.
  store_episodes(2, {episode(202, "2026-12-31", "23:00", "new year's eve"), episode(203, "2027-01-01", "00:00", "new year")});
  EXPECT_EQ(calendar_names("2026-12"), (std::vector<std::string>{"new year's eve"}));
  EXPECT_EQ(calendar_names("2027-01"), (std::vector<std::string>{"new year"}));
  // A well-formed month without episodes is an empty list, not an error.
  EXPECT_TRUE(calendar_names("1999-01").empty());

  // Only four digits, a dash and a month from 01 to 12 are accepted. Spaces are not trimmed, a
  // one-digit month is not padded, and a wildcard is refused instead of matching everything. The
  // error repeats the input unchanged.
  for (const std::string month : {"2026", "2026-3", "%", "2026-03%", "2026-13", "2026-00", " 2026-03", "2026-03 ", ""}) {
    auto refused = get_calendar_episodes(db(), month);
    ASSERT_FALSE(refused.has_value()) << month;
    EXPECT_EQ(refused.error().message, "Invalid month: " + month);
  }
}

TEST_F(ShowStorageTest, CalendarRangeUsesTheAirDateIndex) {
  auto connection = db().get_connection();
  ASSERT_TRUE(connection.has_value());
  // Plans the text returned by calendar_episodes_sql instead of a copy, so a change to that
  // statement is checked here too.
  auto plan = (*connection)->prepare("EXPLAIN QUERY PLAN " + calendar_episodes_sql());
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  // The first parameter is the month's first day, the second the first day of the next month.
  ASSERT_TRUE(plan->bind_text(1, "2026-03-01"));
  ASSERT_TRUE(plan->bind_text(2, "2026-04-01"));
  // Column 3 of SQLite's query plan holds the readable detail, one row for each step of the plan.
  std::string details;
  while (plan->step().value_or(false)) details += plan->column_text(3) + "\n";
  // SQLite prints ">" for ">=" as well, so this text does not mean that the first day is left out.
  // Both bounds must appear: an index used for one side only would still read far more rows than
  // the month has.
  EXPECT_NE(details.find("USING INDEX idx_tv_episodes_airdate (airdate>? AND airdate<?)"), std::string::npos)
      << details;
}

TEST_F(ShowStorageTest, ListsReachTheInterfaceAsGoldenJson) {
  track(7301, "Harbour Lights", "Running", "Northern One");
  track(8802, "Harbour Nights", "Ended");
  // The channel id is set by a separate call because track() takes only a channel name.
  ASSERT_TRUE(update_channel(db(), 7301, std::string("src_1_77"), std::string("Northern One")));
  // Adding a show stamps last_synced, so the time is overwritten with a fixed one; otherwise the
  // JSON would differ from the golden file on each run.
  exec("UPDATE tv_favorites SET last_synced = '2026-03-01 08:00:00', show_image = NULL WHERE tvmaze_id = 8802");
  exec("UPDATE tv_favorites SET last_synced = '2026-03-02 09:30:00', watchlist_autoswitch_enabled = 1 "
       "WHERE tvmaze_id = 7301");
  auto shows = get_favorites(db());
  ASSERT_TRUE(shows.has_value()) << shows.error().message;
  EXPECT_EQ(tracked_shows_json(*shows), golden("tracked_shows.golden.json"));

  auto with_time = episode(990101, "2026-03-03", "21:00", "The Keeper");
  with_time.airstamp = "2026-03-03T21:00:00+00:00";
  // Has a date but no season, number, name, time or airstamp, so the JSON is also checked for a
  // row with its optional fields empty.
  auto bare = episode(990102, "2026-03-10");
  bare.season.reset();
  bare.number.reset();
  store_episodes(7301, {with_time, bare});
  store_episodes(8802, {episode(880201, "2026-03-03", "20:00", "Nights Pilot")});
  auto calendar = get_calendar_episodes(db(), "2026-03");
  ASSERT_TRUE(calendar.has_value()) << calendar.error().message;
  EXPECT_EQ(calendar_episodes_json(*calendar), golden("calendar_episodes.golden.json"));
  EXPECT_EQ(calendar_episodes_json({}), "[]");
}

// Uses its own database instead of the fixture's because it needs a pool of exactly one
// connection. The wait of 20 milliseconds keeps the expected failures quick.
TEST(ShowStorage, NoFreeConnectionFailsEveryCall) {
  zelmo::testing::TempFolder folder;
  auto database = store::init_dvr_database(
      folder.path(), {.max_connections = 1, .checkout_wait = std::chrono::milliseconds(20)});
  ASSERT_TRUE(database.has_value()) << database.error().message;
  // Holds the only connection until the test ends, so each call below waits its time out and
  // fails.
  auto held = database->get_connection();
  ASSERT_TRUE(held.has_value());
  auto shows = get_favorites(*database);
  ASSERT_FALSE(shows.has_value());
  EXPECT_EQ(shows.error().message, "Failed to get database connection");
  // The month is valid, so the error can only come from the missing connection and not from the
  // month check.
  auto calendar = get_calendar_episodes(*database, "2026-03");
  ASSERT_FALSE(calendar.has_value());
  EXPECT_EQ(calendar.error().message, "Failed to get database connection");
}

}  // namespace
}  // namespace zelmo::shows
