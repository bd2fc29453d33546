// The show-tracking commands as the page calls them, against a fake TVmaze on
// this machine and a real `zelmo.db`, with the clock and the pauses between
// shows in the test's hands: searching, tracking, syncing, the watchlist
// hand-out, the per-show settings, and the daily refresh.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/test_endpoints.hpp"
#include "dvr/dvr_state.hpp"
#include "platform/secret_protection.hpp"
#include "shows/episode_refresh.hpp"
#include "shows/show_commands.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "store/library_schema.hpp"
#include "support/log_lines.hpp"
#include "support/loopback_http_server.hpp"
#include "support/sql_rows.hpp"
#include "support/temp_folder.hpp"
#include "support/test_paths.hpp"

namespace zelmo::shows {
namespace {

using namespace std::chrono_literals;
using zelmo::testing::LoopbackHttpServer;

std::string fixture(const std::string& name) {
  return zelmo::testing::read_text((zelmo::testing::fixtures_dir() / name).string());
}

// Built from a calendar day and plain durations, so no local time zone comes into it, and an hour
// of 24 would simply roll over to the next day.
std::chrono::system_clock::time_point utc(int year, unsigned month, unsigned day, int hour, int minute = 0) {
  return std::chrono::sys_days(std::chrono::year(year) / month / day) + std::chrono::hours(hour) +
         std::chrono::minutes(minute);
}

// A fake TVmaze: answers by path, a 404 with the service's error body for
// anything else. A route can be changed while the test runs.
class FakeTvMaze {
 public:
  FakeTvMaze()
      : server_([this](const LoopbackHttpServer::Request& request) {
          // The query is cut off before the lookup, so one route for /search/shows answers any
          // search. A target without a question mark is used whole.
          std::string path = request.target.substr(0, request.target.find('?'));
          std::lock_guard lock(mutex_);
          // Returns a copy made under the lock, so a test may change the route while an earlier
          // answer is still being sent.
          if (auto it = routes_.find(path); it != routes_.end()) return it->second;
          return LoopbackHttpServer::Response{404, "Not Found", {{"Content-Type", "application/json"}},
                                              fixture("fake_tvmaze/not_found.json")};
        }) {}

  void answer(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    routes_[path] = LoopbackHttpServer::Response{200, "OK", {{"Content-Type", "application/json"}}, std::move(body)};
  }
  // The body is deliberately not JSON: a test that then sees the HTTP status as the error knows
  // that the status was checked before any parsing.
  void fail(const std::string& path, int status) {
    std::lock_guard lock(mutex_);
    routes_[path] = LoopbackHttpServer::Response{status, "Oops", {}, "<html>busy</html>"};
  }
  // No answer at all.
  void hang(const std::string& path) {
    std::lock_guard lock(mutex_);
    routes_[path] = LoopbackHttpServer::Response{.silent = true};
  }
  // A head and the start of a body, and then nothing.
  void stall(const std::string& path) {
    std::lock_guard lock(mutex_);
    routes_[path] = LoopbackHttpServer::Response{.body = "[{\"id\": 1,", .hold = true};
  }

  std::string base() const { return server_.url(""); }
  // Gives the targets with their query strings, unlike the route lookup, so tests can check how a
  // query was encoded.
  std::vector<std::string> targets() const {
    std::vector<std::string> all;
    for (const auto& request : server_.requests()) all.push_back(request.target);
    return all;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, LoopbackHttpServer::Response> routes_;
  LoopbackHttpServer server_;  // last: it serves from the routes above
};

class ShowCommands : public ::testing::Test {
 protected:
  ShowCommands() {
    register_show_commands(harness_.table);
    config::set_test_endpoints({{"tvmaze", tvmaze_.base()}});
    // The fake service is on this machine, a place the user allows here.
    auto stores = std::make_shared<store::StoreRegistry>(folder_.path(), [key = folder_.path() / ".settings.key"] {
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    });
    stores->load(store::kSettingsStoreName)->second->set("settings", {{"allowLanSources", true}});
    harness_.states.manage(stores);
    // Time stands still at now_ unless a test changes it. The value is atomic because commands and
    // the background refresh may read it from other threads.
    timing_->now = [this] { return std::chrono::system_clock::time_point(now_.load()); };
    // Records the pause and returns at once, so a sync of several shows does not really wait
    // between them, and the test can count the pauses and check their length.
    timing_->pause = [this](std::chrono::milliseconds d) {
      std::lock_guard lock(mutex_);
      pauses_.push_back(d);
    };
    timing_->request_timeout = 2s;
    harness_.states.manage(timing_);
  }
  // The endpoints are set through a free function and not through the harness, so they would
  // outlast this fixture if they were not cleared here.
  ~ShowCommands() override { config::set_test_endpoints({}); }

  // Called by each test that needs it rather than by the constructor, because one test checks what
  // the commands say without a database. An assertion that fails in here ends only this helper,
  // not the test.
  void start_database() {
    auto started = dvr::start_dvr_database(harness_.app, folder_.path());
    ASSERT_TRUE(started.has_value()) << started.error();
    auto connection = database().get_connection();
    zelmo::testing::create_library_tables(**connection);
  }

  // Needs start_database() to have succeeded: before that there is no database state to look up.
  const store::DvrDatabase& database() { return harness_.states.try_get<store::LibraryDatabase>()->database; }
  // The result is one string with | between columns, ; between rows and NULL for a null, so a
  // whole query can be compared in one line.
  std::string rows(const std::string& sql) { return zelmo::testing::sql_rows(database(), sql); }

  commands::CommandResult call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    return harness_.call(name, args);
  }

  // Episode ids are the service's, unique across shows: each show gets its own.
  static std::string episodes_of(std::int64_t show) {
    // With two episodes a show, id * 10 + n cannot clash: show 7301 gets 73011 and 73012, show 1
    // gets 11 and 12. They air on 1 and 2 February 2026, before the fixture's clock, so they do
    // not count as upcoming.
    nlohmann::json list = nlohmann::json::array();
    for (int n = 1; n <= 2; ++n)
      list.push_back({{"id", show * 10 + n}, {"name", "Part " + std::to_string(n)}, {"season", 1}, {"number", n},
                      {"airdate", "2026-02-0" + std::to_string(n)}, {"airtime", "20:00"},
                      {"airstamp", "2026-02-0" + std::to_string(n) + "T20:00:00+00:00"}, {"runtime", 30},
                      {"summary", "<p>Before.</p>"}});
    return list.dump();
  }

  // The route is set first because adding a show fetches its episodes at once. Each call therefore
  // leaves one request in the service's list, which tests that count requests must allow for.
  void track(std::int64_t id, const std::string& name, const std::string& status) {
    tvmaze_.answer("/shows/" + std::to_string(id) + "/episodes", episodes_of(id));
    auto added = call("add_tv_favorite", {{"tvmazeId", id}, {"showName", name}, {"showImage", nullptr},
                                          {"channelName", nullptr}, {"channelId", nullptr}, {"status", status}});
    ASSERT_TRUE(added.has_value()) << added.error();
  }

  void set_now(std::chrono::system_clock::time_point at) { now_ = at.time_since_epoch(); }

  std::size_t pause_count() {
    std::lock_guard lock(mutex_);
    return pauses_.size();
  }

  FakeTvMaze tvmaze_;
  zelmo::testing::TempFolder folder_;
  zelmo::testing::CommandHarness harness_;
  std::shared_ptr<ShowTrackingTiming> timing_ = std::make_shared<ShowTrackingTiming>();
  // 23:00 UTC on 10 March 2026, an hour before midnight, so that an episode dated the 11th is
  // still to come.
  std::atomic<std::chrono::system_clock::duration> now_{utc(2026, 3, 10, 23).time_since_epoch()};
  std::mutex mutex_;
  std::vector<std::chrono::milliseconds> pauses_;
};

TEST_F(ShowCommands, SearchSendsTheQueryAsGivenEvenWhenEmpty) {
  tvmaze_.answer("/search/shows", fixture("tvmaze/search.json"));
  auto empty = call("search_tvmaze", {{"query", ""}});
  ASSERT_TRUE(empty.has_value()) << empty.error();
  EXPECT_EQ(empty->size(), 3u);
  EXPECT_EQ((*empty)[0]["show"]["name"], "Harbour Lights");
  auto odd = call("search_tvmaze", {{"query", "a&b c"}});
  ASSERT_TRUE(odd.has_value()) << odd.error();
  // An empty query is sent and not refused. The ampersand becomes %26, as it would otherwise start
  // a new parameter, and the space becomes %20 rather than a plus sign.
  EXPECT_EQ(tvmaze_.targets(), (std::vector<std::string>{"/search/shows?q=", "/search/shows?q=a%26b%20c"}));
}

TEST_F(ShowCommands, AddingStoresTheShowAndAgainOnlyReplacesItsEpisodes) {
  start_database();
  track(7301, "Harbour Lights", "Running");
  EXPECT_EQ(rows("SELECT show_name, status FROM tv_favorites"), "Harbour Lights|Running");
  EXPECT_EQ(rows("SELECT tvmaze_episode_id FROM tv_episodes WHERE tvmaze_id = 7301 ORDER BY 1"), "73011;73012");

  // The minutes are negative on purpose: they come back as -3 below, so the value is stored as
  // given and not brought into a range.
  ASSERT_TRUE(call("update_show_watchlist_settings",
                   {{"tvmazeId", 7301}, {"autoAddToWatchlist", true}, {"watchlistReminderEnabled", false},
                    {"watchlistReminderMinutes", -3}, {"watchlistAutoswitchEnabled", true},
                    {"watchlistAutoswitchSeconds", 12}}));
  tvmaze_.answer("/shows/7301/episodes", fixture("fake_tvmaze/upcoming_episodes.json"));
  auto again = call("add_tv_favorite", {{"tvmazeId", 7301}, {"showName", "Renamed"}, {"showImage", nullptr},
                                        {"channelName", nullptr}, {"channelId", nullptr}, {"status", "Ended"}});
  ASSERT_TRUE(again.has_value()) << again.error();
  // The second add brought another name and status, and both were ignored: the row keeps what the
  // first add stored.
  EXPECT_EQ(rows("SELECT show_name, status FROM tv_favorites"), "Harbour Lights|Running");
  // The lowest id would still be 73011 if the old episodes had stayed, so this shows that the list
  // was replaced and not added to.
  EXPECT_EQ(rows("SELECT MIN(tvmaze_episode_id), COUNT(*) FROM tv_episodes"), "880201|5");
  auto settings = call("get_show_watchlist_settings", {{"tvmazeId", 7301}});
  ASSERT_TRUE(settings.has_value()) << settings.error();
  // The settings made before the second add are still there. The dumped text also fixes the order
  // of the keys.
  EXPECT_EQ(settings->dump(),
            R"({"auto_add_to_watchlist":true,"watchlist_reminder_enabled":false,"watchlist_reminder_minutes":-3,)"
            R"("watchlist_autoswitch_enabled":true,"watchlist_autoswitch_seconds":12})");
}

TEST_F(ShowCommands, AnEpisodeListThatFailsLeavesTheShowTracked) {
  start_database();
  tvmaze_.fail("/shows/5/episodes", 503);
  auto added = call("add_tv_favorite", {{"tvmazeId", 5}, {"showName", "Five"}, {"showImage", nullptr},
                                        {"channelName", nullptr}, {"channelId", nullptr}, {"status", "Running"}});
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error(), "TVmaze HTTP 503");
  // The command fails, yet the show is stored. Adding it again then takes the path of a tracked
  // show and only fetches its episodes.
  EXPECT_EQ(rows("SELECT show_name FROM tv_favorites"), "Five");
}

// Upcoming at 2026-03-10 23:00 UTC: by the air stamp when there is one, else
// by the air date at 00:00 UTC.
TEST(UpcomingEpisodes, ByAirStampElseByAirDate) {
  struct Case {
    std::optional<std::string> airdate;
    std::optional<std::string> airstamp;
    bool upcoming;
  };
  // Now is 23:00 on the 10th. The stamp 22:59:59Z is one second past, and the 10th without a stamp
  // counts from 00:00 and so is 23 hours past, while the 11th begins an hour from now.
  const std::vector<Case> cases = {
      {"2026-03-10", "2026-03-11T01:00:00+00:00", true},  // tonight, later than now
      {"2026-03-10", "2026-03-10T20:00:00-04:00", true},  // 00:00 UTC on the 11th
      {"2026-03-10", "2026-03-10T22:59:59Z", false},
      {"2026-03-10", std::nullopt, false},
      {"2026-03-11", std::nullopt, true},
      {"2026-03-11", "not a time", true},  // an unreadable stamp leaves the date rule
      {"2026-3-1", std::nullopt, false},
      {"2026-02-30", std::nullopt, false},
      {std::nullopt, std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    TvMazeEpisode episode;
    episode.airdate = c.airdate;
    episode.airstamp = c.airstamp;
    EXPECT_EQ(is_upcoming(episode, utc(2026, 3, 10, 23)), c.upcoming)
        << c.airdate.value_or("(none)") << " " << c.airstamp.value_or("(none)");
  }
  TvMazeEpisode tomorrow;
  tomorrow.airdate = "2026-03-11";
  // Half an hour into its own day the episode already counts as past: without a stamp the rule
  // takes 00:00 and not the evening it may really air.
  EXPECT_FALSE(is_upcoming(tomorrow, utc(2026, 3, 11, 0, 30)));
}

TEST_F(ShowCommands, SyncSkipsAFailingShowAndPausesAfterEveryShow) {
  start_database();
  track(1, "Alpha", "Running");
  track(2, "Beta", "Running");
  track(3, "Gamma", "Running");
  track(4, "Delta", "Ended");
  // Only Gamma has the automatic hand-out switched on, so the episodes in the sync's answer can
  // come from that show alone.
  ASSERT_TRUE(call("update_show_watchlist_settings",
                   {{"tvmazeId", 3}, {"autoAddToWatchlist", true}, {"watchlistReminderEnabled", true},
                    {"watchlistReminderMinutes", 10}, {"watchlistAutoswitchEnabled", false},
                    {"watchlistAutoswitchSeconds", 30}}));
  tvmaze_.fail("/shows/2/episodes", 500);
  tvmaze_.answer("/shows/3/episodes", fixture("fake_tvmaze/upcoming_episodes.json"));
  // The four adds have already asked the service for episodes, so the requests of the sync are
  // those after this point.
  const std::size_t before = tvmaze_.targets().size();

  auto synced = call("sync_tvmaze_shows");
  ASSERT_TRUE(synced.has_value()) << synced.error();
  // Alpha and Gamma. Beta answered with a 500, which is left out of the count and does not fail
  // the command, and Delta has ended.
  EXPECT_EQ((*synced)["synced_count"], 2);
  EXPECT_EQ((*synced)["watchlist_added_count"], 2);
  std::vector<std::int64_t> ids;
  for (const auto& episode : (*synced)["episodes_to_add"]) ids.push_back(episode["episode_id"]);
  // Of the five episodes in the fixture, these are the two still to come by the test's clock.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{880201, 880203}));
  EXPECT_EQ((*synced)["episodes_to_add"][0]["show_name"], "Gamma");
  EXPECT_EQ((*synced)["episodes_to_add"][0]["reminder_minutes"], 10);
  // One pause for each running show, the failing one included, so an error does not make the sync
  // hurry on to the next request.
  EXPECT_EQ(pause_count(), 3u);
  EXPECT_EQ(pauses_.front(), 500ms);
  // The hand-out is also written down, under the same two ids that the answer carries.
  EXPECT_EQ(rows("SELECT tvmaze_episode_id FROM tv_watchlist_added_episodes ORDER BY 1"), "880201;880203");
  auto targets = tvmaze_.targets();
  std::vector<std::string> synced_targets(targets.begin() + static_cast<std::ptrdiff_t>(before), targets.end());
  std::ranges::sort(synced_targets);  // the running shows come in no set order
  EXPECT_EQ(synced_targets,
            (std::vector<std::string>{"/shows/1/episodes", "/shows/2/episodes", "/shows/3/episodes"}));
}

TEST_F(ShowCommands, ASyncGoesOnPastAShowThatNeverAnswers) {
  start_database();
  track(1, "Alpha", "Running");
  track(2, "Beta", "Running");
  track(3, "Gamma", "Running");
  tvmaze_.hang("/shows/1/episodes");
  // This show sends a head and part of a body before it goes quiet, so the time limit has to cover
  // the whole answer and not only the wait for its start.
  tvmaze_.stall("/shows/2/episodes");
  // Two shows will run into the limit, so a short one keeps the test quick.
  timing_->request_timeout = 300ms;
  auto synced = call("sync_tvmaze_shows");
  ASSERT_TRUE(synced.has_value()) << synced.error();
  EXPECT_EQ((*synced)["synced_count"], 1);
  EXPECT_EQ(pause_count(), 3u);

  tvmaze_.stall("/shows/3/episodes");
  // Asked for one show directly, the same kind of silence is an error of the command, whereas the
  // sync above passed over it.
  auto added = call("add_show_episodes_to_watchlist", {{"tvmazeId", 3}});
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error(), "TVmaze request timed out");
}

// An answer nested far past the depth bound, or larger than any real one,
// is an error of the call; the next call is answered as usual.
TEST_F(ShowCommands, DeepOrOversizeAnswersAreErrors) {
  // Far deeper than the 64 levels allowed, so the answer has to be turned down by its depth before
  // anything walks down through it.
  const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
  // Repeats a small valid entry until the text is past the size limit. Each entry ends in a comma,
  // so the closing 0 makes the list well formed and leaves its size as the only thing wrong with
  // it.
  std::string oversize = "[";
  while (oversize.size() <= kMaxTvMazeAnswerBytes) oversize += R"({"score":1,"show":{"id":1,"name":"x"}},)";
  oversize += "0]";
  struct Case {
    const char* name;
    const char* command;
    nlohmann::json args;
    const char* path;
    std::string body;
    const char* error;
  };
  // The first case hides the nesting in a field beside the show, so the depth limit has to cover
  // the whole answer and not just the fields the search uses.
  const Case cases[] = {
      {"deep search answer", "search_tvmaze", {{"query", "x"}}, "/search/shows",
       R"([{"score":1,"extra":)" + deep + "}]", "JSON nested deeper than 64 levels"},
      {"deep episode answer", "get_episode_details", {{"tvmazeEpisodeId", 1}}, "/episodes/1", deep,
       "JSON nested deeper than 64 levels"},
      {"oversize search answer", "search_tvmaze", {{"query", "x"}}, "/search/shows", oversize,
       "JSON larger than 16 MB"},
      {"oversize episode answer", "get_episode_details", {{"tvmazeEpisodeId", 1}}, "/episodes/1", oversize,
       "JSON larger than 16 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tvmaze_.answer(c.path, c.body);
    auto answer = call(c.command, c.args);
    // Ends the test if a call succeeds, because the next line reads the error.
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), c.error);
  }

  tvmaze_.answer("/episodes/1", fixture("fake_tvmaze/episode.json"));
  auto found = call("get_episode_details", {{"tvmazeEpisodeId", 1}});
  ASSERT_TRUE(found.has_value()) << found.error();
}

TEST_F(ShowCommands, EpisodeDetailsPassTheAnswerOnAndFailOnAnErrorStatus) {
  tvmaze_.answer("/episodes/990101", fixture("fake_tvmaze/episode.json"));
  auto found = call("get_episode_details", {{"tvmazeEpisodeId", 990101}});
  ASSERT_TRUE(found.has_value()) << found.error();
  // The links come through as the service sent them, so the page can rely on fields beyond the
  // episode's basic ones.
  EXPECT_EQ((*found)["_links"]["self"]["href"], "https://api.tvmaze.example/episodes/990101");
  // No route exists for this id, so the fake service answers 404 with a JSON body. The status
  // decides, and that body is not passed on as a result.
  auto unknown = call("get_episode_details", {{"tvmazeEpisodeId", 5}});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "TVmaze HTTP 404");
  auto details = call("get_show_details_with_episodes", {{"tvmazeId", 5}});
  ASSERT_FALSE(details.has_value());
  EXPECT_EQ(details.error(), "TVmaze HTTP 404");
}

TEST_F(ShowCommands, ShowDetailsComeWithTheirEpisodesAndSummaries) {
  tvmaze_.answer("/shows/7301", fixture("tvmaze/show_details.json"));
  tvmaze_.answer("/shows/7301/episodes", fixture("tvmaze/episodes.json"));
  auto details = call("get_show_details_with_episodes", {{"tvmazeId", 7301}});
  ASSERT_TRUE(details.has_value()) << details.error();
  EXPECT_EQ((*details)["details"]["name"], "Harbour Lights");
  // The summary keeps its HTML tags, so whoever shows it has to deal with them.
  EXPECT_EQ((*details)["episodes"][0]["summary"], "<p>The light goes out.</p>");
}

TEST_F(ShowCommands, ChannelLinksAndSettingsOfShowsTrackedOrNot) {
  start_database();
  track(7301, "Harbour Lights", "Running");
  auto connection = database().get_connection();
  ASSERT_TRUE((*connection)->exec("INSERT INTO channels (stream_id, name, alias) VALUES ('c1', 'One HD', 'One')"));

  ASSERT_TRUE(call("set_show_channel", {{"tvmazeId", 7301}, {"channelId", "nowhere"}}));
  // A channel id that is not in the table is stored all the same, with no name and no error.
  EXPECT_EQ(rows("SELECT channel_id, channel_name FROM tv_favorites"), "nowhere|NULL");
  ASSERT_TRUE(call("set_show_channel", {{"tvmazeId", 7301}, {"channelId", "c1"}}));
  // For a known channel the stored name is its name column, One HD, and not its alias.
  EXPECT_EQ(rows("SELECT channel_id, channel_name FROM tv_favorites"), "c1|One HD");

  auto untracked = call("set_show_channel", {{"tvmazeId", 99}, {"channelId", "c1"}});
  ASSERT_FALSE(untracked.has_value());
  EXPECT_EQ(untracked.error(), "Show not found in favorites");

  // Reading the settings of a show that is not tracked gives defaults, while linking a channel to
  // it, just above, is an error.
  auto defaults = call("get_show_watchlist_settings", {{"tvmazeId", 99}});
  ASSERT_TRUE(defaults.has_value()) << defaults.error();
  EXPECT_EQ(defaults->dump(),
            R"({"auto_add_to_watchlist":false,"watchlist_reminder_enabled":true,"watchlist_reminder_minutes":5,)"
            R"("watchlist_autoswitch_enabled":false,"watchlist_autoswitch_seconds":30})");
}

TEST_F(ShowCommands, HandOutOfAnEndedShowCarriesItsStoredName) {
  start_database();
  track(7301, "Harbour Lights", "Ended");
  ASSERT_TRUE(call("update_show_watchlist_settings",
                   {{"tvmazeId", 7301}, {"autoAddToWatchlist", false}, {"watchlistReminderEnabled", false},
                    {"watchlistReminderMinutes", 10}, {"watchlistAutoswitchEnabled", false},
                    {"watchlistAutoswitchSeconds", 30}}));
  tvmaze_.answer("/shows/7301/episodes", fixture("fake_tvmaze/upcoming_episodes.json"));
  // Works although the show has ended and its automatic hand-out is off: those two govern the
  // sync, not a direct request.
  auto added = call("add_show_episodes_to_watchlist", {{"tvmazeId", 7301}});
  ASSERT_TRUE(added.has_value()) << added.error();
  ASSERT_EQ(added->size(), 2u);
  EXPECT_EQ((*added)[0]["show_name"], "Harbour Lights");
  EXPECT_EQ((*added)[0]["episode_id"], 880201);
  EXPECT_TRUE((*added)[0]["channel_id"].is_null());
  EXPECT_EQ((*added)[1]["reminder_enabled"], false);
  EXPECT_EQ((*added)[1]["reminder_minutes"], 10);
  // Five and not seven: the hand-out also replaced the two episodes stored when the show was
  // added.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM tv_episodes"), "5");

  tvmaze_.answer("/shows/42/episodes", fixture("fake_tvmaze/upcoming_episodes.json"));
  auto untracked = call("add_show_episodes_to_watchlist", {{"tvmazeId", 42}});
  ASSERT_TRUE(untracked.has_value()) << untracked.error();
  // With no stored name to use, the name is made from the id.
  EXPECT_EQ((*untracked)[0]["show_name"], "Show 42");

  auto cleared = call("clear_show_watchlist_tracking", {{"tvmazeId", 7301}});
  ASSERT_TRUE(cleared.has_value()) << cleared.error();
  // The answer is a count: the two episodes handed out for this show.
  EXPECT_EQ(*cleared, 2);
}

TEST_F(ShowCommands, CommandsThatStoreWaitForTheDvrState) {
  // The database was not started here, so the command reports the missing state by its own name
  // instead of giving an empty list.
  auto shows = call("get_tracked_shows");
  ASSERT_FALSE(shows.has_value());
  EXPECT_EQ(shows.error(),
            "state not managed for field `state` on command `get_tracked_shows`. You must call `.manage()` before "
            "using this command");
}

TEST_F(ShowCommands, TrackedShowsAndTheCalendarReadTheStore) {
  start_database();
  track(7301, "Harbour Lights", "Running");
  auto shows = call("get_tracked_shows");
  ASSERT_TRUE(shows.has_value()) << shows.error();
  ASSERT_EQ(shows->size(), 1u);
  EXPECT_EQ((*shows)[0]["show_name"], "Harbour Lights");
  auto month = call("get_calendar_episodes", {{"month", "2026-03"}});
  ASSERT_TRUE(month.has_value()) << month.error();
  // The episodes that track() stores lie in February, so March is an empty list and not an error.
  EXPECT_EQ(month->size(), 0u);
  auto february = call("get_calendar_episodes", {{"month", "2026-02"}});
  ASSERT_TRUE(february.has_value()) << february.error();
  EXPECT_EQ(february->size(), 2u);
  ASSERT_TRUE(call("remove_tv_favorite", {{"tvmazeId", 7301}}));
  // Removing the show takes its episodes with it, so nothing is left for the calendar to find.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM tv_episodes"), "0");
}

TEST_F(ShowCommands, TheRefreshRenewsRunningShowsOnlyAndStartsOnce) {
  start_database();
  track(1, "Alpha", "Running");
  track(2, "Beta", "Ended");
  tvmaze_.answer("/shows/1/episodes", fixture("fake_tvmaze/upcoming_episodes.json"));
  // Shortened from a day so that a round comes within the test's ten seconds.
  timing_->refresh_period = 200ms;
  timing_->pacing = 10ms;
  zelmo::testing::LogLines log;
  auto library = harness_.states.try_get<store::LibraryDatabase>();
  EXPECT_TRUE(start_tvmaze_background_sync(harness_.app, library));
  // The second call is turned down, so calling it twice does not leave two refreshes asking the
  // service.
  EXPECT_FALSE(start_tvmaze_background_sync(harness_.app, library));

  const auto give_up = std::chrono::steady_clock::now() + 10s;
  // Waits for the line that closes a round, so the lines and rows checked below have been written
  // by then.
  while (!log.has(base::LogLevel::info, "[TVMaze Sync] Done. Refreshed 1 shows.") &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(log.has(base::LogLevel::info, "[TVMaze Sync] Starting 24h episode refresh..."));
  EXPECT_TRUE(log.has(base::LogLevel::info, "[TVMaze Sync] Refreshed: Alpha"));
  // The ids from track() are 11 and 12, so only episodes from the new list are counted.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM tv_episodes WHERE tvmaze_id = 1 AND tvmaze_episode_id > 880000"), "5");
  std::size_t beta = 0;
  // Adds 1 for each match, as a comparison counts as 0 or 1.
  for (const auto& target : tvmaze_.targets()) beta += target == "/shows/2/episodes";
  EXPECT_EQ(beta, 1u);  // the add only
}

}  // namespace
}  // namespace zelmo::shows
