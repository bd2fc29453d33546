// `stream_parse_epg_multi` end to end: one feed served from 127.0.0.1 fills
// several sources of a real library file, the channels it filled are
// pinned to a global link, and a refused feed leaves every table as it was.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dvr/dvr_state.hpp"
#include "epg/epg_commands.hpp"
#include "epg/multi_parse.hpp"
#include "platform/secret_protection.hpp"
#include "store/library_database.hpp"
#include "store/library_schema.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/epg_library_fixture.hpp"
#include "support/log_lines.hpp"
#include "support/long_xmltv_feed.hpp"
#include "support/loopback_http_server.hpp"
#include "support/sql_rows.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::epg {
// This file's own namespace: the tests of a folder compile as one unit.
namespace multi_parse_test {

using zelmo::testing::LoopbackHttpServer;

// Builds one XMLTV programme lasting an hour on 2030-01-01 in UTC. programme("ch1", 1, "Morning")
// gives start 20300101010000 +0000 and stop 20300101020000 +0000, which the tests expect in the
// library as 2030-01-01T01:00:00.000Z. The stop is hour + 1 with no carry into the next day, so
// hour must stay within 0 to 22. Channel and title go in unescaped and must hold no XML markup
// characters.
std::string programme(const std::string& channel, int hour, const std::string& title) {
  char start[32];
  char stop[32];
  std::snprintf(start, sizeof start, "20300101%02d0000 +0000", hour);
  std::snprintf(stop, sizeof stop, "20300101%02d0000 +0000", hour + 1);
  return "<programme start=\"" + std::string(start) + "\" stop=\"" + stop + "\" channel=\"" + channel + "\"><title>" +
         title + "</title></programme>\n";
}

// Ends with the tv element still open, so a body built on it adds its own programmes and closing
// tag, or leaves the tag out to be incomplete. The strings below are built from this one at
// start-up, which works because globals of one translation unit are initialised in the order they
// are defined.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
    "<channel id=\"ch1\"><display-name>One</display-name></channel>\n"
    "<channel id=\"ch2\"><display-name>Two</display-name></channel>\n"
    "<channel id=\"ch3\"><display-name>Three</display-name></channel>\n";
// Both ch1 programmes and no closing tag. /cut sends exactly this much, so the refused feed has
// already delivered programmes that match a1 and b1.
const std::string kFirstHalf = kHead + programme("ch1", 1, "Morning") + programme("ch1", 2, "Noon");
// Five programmes: two for ch1 and one each for ch2, ch3 and "other". No channel element declares
// "other" and no library channel uses that id, so it counts in the total only.
const std::string kFeed =
    kFirstHalf + programme("ch2", 1, "Two") + programme("ch3", 1, "Three") + programme("other", 1, "Lost") + "</tv>\n";

// Chooses the answer by path alone. The response, with the state its producer holds, is built anew
// for each request, so /cut behaves the same however often it is asked for.
LoopbackHttpServer::Response feed_route(const LoopbackHttpServer::Request& request) {
  LoopbackHttpServer::Response r;
  // Without a query find gives npos, and substr then keeps the whole target.
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (path == "/guide.xml") {
    r.body = kFeed;
  } else if (path == "/cut") {
    // Announces the full feed while the producer stops after the first half, so the body ends
    // short of its announced length.
    r.headers = {{"Content-Length", std::to_string(kFeed.size())}};
    r.producer = [sent = false](std::string& piece) mutable {
      if (sent) return false;
      piece = kFirstHalf;
      sent = true;
      return true;
    };
  } else if (path == "/html") {
    r.body = "<!DOCTYPE html><html><body>Please log in</body></html>";
  } else if (path == "/bare") {
    // A tv root with nothing in it is refused with a different message from /html, which holds no
    // XMLTV at all.
    r.body = "<?xml version=\"1.0\"?>\n<tv></tv>\n";
  } else if (path == "/unmatched") {
    r.body = kHead + programme("nobody", 1, "Lost") + "</tv>\n";
  } else {
    // Paths not listed above end here; /status500 relies on that.
    r.status = 500;
    r.reason = "Internal Server Error";
  }
  return r;
}

// Source A: three channels, all without a guide (a1 pinned to link L1);
// source B: b1 without a guide, b2 with its own feed's guide still running.
constexpr const char* kLibrary = R"(
  INSERT INTO channels (stream_id, source_id, name, epg_channel_id) VALUES
    ('a1', 'A', 'One', 'ch1'), ('a2', 'A', 'Two', 'ch2'), ('a3', 'A', 'Three', 'ch3'),
    ('b1', 'B', 'One', 'ch1'), ('b2', 'B', 'Two', 'ch2');
  INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id) VALUES ('a1', NULL, 'global_epg_L1');
  INSERT INTO programs (id, stream_id, title, subtitle, description, start, "end", source_id) VALUES
    ('a1_old', 'a1', 'Old', '', '', '2999-01-01T00:00:00.000Z', '2999-01-01T01:00:00.000Z', 'A'),
    ('a1_elsewhere', 'a1', 'Elsewhere', '', '', '2999-01-02T00:00:00.000Z', '2999-01-02T01:00:00.000Z', 'C'),
    ('a2_past', 'a2', 'Past', '', '', '2001-01-01T00:00:00.000Z', '2001-01-01T01:00:00.000Z', 'A'),
    ('b1_past', 'b1', 'Past', '', '', '2001-01-01T00:00:00.000Z', '2001-01-01T01:00:00.000Z', 'B'),
    ('b2_own', 'b2', 'Own', '', '', '2999-01-01T00:00:00.000Z', '2999-01-01T01:00:00.000Z', 'B');
  INSERT INTO epg_channels VALUES ('stored.a', 'Stored', '', 'A'), ('own.b', 'Own', '', 'B');
)";

class StreamParseEpgMulti : public zelmo::testing::EpgLibraryFixture {
 protected:
  void SetUp() override {
    open_library(/*allow_local_feeds=*/true);
    // A failed ASSERT inside open_library leaves only that function, so without this check the
    // inserts would run on a library that did not open.
    if (HasFatalFailure()) return;
    exec(kLibrary);
  }




  // One source as the command's JSON arguments. The starts expected in the tests are the feed's
  // own hours, so the timeshift of two hours must not move them.
  static nlohmann::json source(const std::string& id, bool clear) {
    return {{"sourceId", id}, {"sourceName", "Source " + id}, {"advancedEpgMatching", false},
            {"timeshiftHours", 2}, {"clearExisting", clear}};
  }

  // Calls the parser directly, so a test can lower the spool budget and see the error without the
  // command's prefix. In the short source lists passed here the last value is the clear flag.
  // Leaving out feed_ref means no link is named, which changes both which channels may be filled
  // and whether they get pinned.
  std::expected<std::vector<EpgTimingRecord>, std::string> run(const std::string& path, std::vector<EpgSourceRef> sources,
                                                               std::optional<std::string> feed_ref = std::nullopt,
                                                               std::uint64_t budget = kSpoolRowBudget) {
    // The request is filled by position, so a change to the order of its fields must be followed
    // here and in run_on further down.
    MultiParseRequest request{server_.url(path), std::move(sources), std::nullopt, std::move(feed_ref), {}};
    StreamParseOptions options;
    options.spool_row_budget = budget;
    return run_epg_multi_parse(harness_.app, db(), net::network_of(harness_.app), std::move(request), options);
  }

  // GoogleTest makes a new fixture object for each test, so each starts with its own server and an
  // empty list of requests.
  LoopbackHttpServer server_{feed_route};
};

// The runs at the end depend on the first call: it leaves the channels filled and pinned to L1,
// and only then can a run for L1 be told from one for L2.
TEST_F(StreamParseEpgMulti, OneFeedFillsTwoSourcesAndPinsWhatTheLinkFilled) {
  std::mutex mutex;
  std::vector<nlohmann::json> events;
  harness_.events.listen_desktop(std::string(kEpgProgressEvent), [&](const nlohmann::json& payload) {
    std::lock_guard lock(mutex);
    events.push_back(payload);
  });
  zelmo::testing::LogLines log;
  auto answer = harness_.call("stream_parse_epg_multi", {{"epgUrl", server_.url("/guide.xml")},
                                                         {"sources", {source("A", true), source("B", false)}},
                                                         {"userAgent", nullptr},
                                                         {"feedRef", "global_epg_L1"},
                                                         {"unservableFeeds", nullptr}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  ASSERT_EQ(answer->size(), 2u);
  const auto& a = (*answer)[0];
  const auto& b = (*answer)[1];
  EXPECT_EQ(a["source_id"], "A");
  EXPECT_EQ(b["source_id"], "B");
  // These figures describe the single download and parse, so both records must carry the same
  // values.
  for (const char* shared : {"total_programs", "bytes_processed", "duration_ms", "download_ms", "parse_ms"})
    EXPECT_EQ(a[shared], b[shared]) << shared;
  EXPECT_EQ(a["total_programs"], 5);
  EXPECT_EQ(a["bytes_processed"], kFeed.size());
  for (const auto* record : {&a, &b}) {
    // Zero although "other" matched no channel. The multi-source answer does not count it, whereas
    // stream_parse_epg reports 1 for a similar feed.
    EXPECT_EQ((*record)["unmatched_channels"], 0);
    EXPECT_EQ((*record)["decompress_ms"], 0);
  }
  // A takes two programmes for a1 and one each for a2 and a3. The pinned a1 is included because
  // the call names the link it is pinned to.
  EXPECT_EQ(a["matched_programs"], 4);
  EXPECT_EQ(a["inserted_programs"], 4);
  EXPECT_EQ(a["matched_channels"], 3);
  // Only b1 is filled, with the two ch1 programmes. b2 still has a guide running until 2999, so
  // the feed's ch2 is not matched for B.
  EXPECT_EQ(b["matched_programs"], 2);
  EXPECT_EQ(b["inserted_programs"], 2);
  EXPECT_EQ(b["matched_channels"], 1);

  // A was cleared (its past row went); the pinned a1 lost every older row,
  // another source's too; B kept its own guide and gained b1's.
  EXPECT_EQ(rows("SELECT id, title, source_id FROM programs ORDER BY id"),
            "a1_2030-01-01T01:00:00.000Z|Morning|A;a1_2030-01-01T02:00:00.000Z|Noon|A;"
            "a2_2030-01-01T01:00:00.000Z|Two|A;a3_2030-01-01T01:00:00.000Z|Three|A;"
            "b1_2030-01-01T01:00:00.000Z|Morning|B;b1_2030-01-01T02:00:00.000Z|Noon|B;b1_past|Past|B;b2_own|Own|B");
  // A clearing source's channel list is replaced; B's own feed's list stays, merged.
  EXPECT_EQ(rows("SELECT source_id, id FROM epg_channels ORDER BY source_id, id"),
            "A|ch1;A|ch2;A|ch3;B|ch1;B|ch2;B|ch3;B|own.b");
  // a1 keeps its NULL channel id because it already had an override row. The newly filled a2, a3
  // and b1 get the feed's id and the link, and the unfilled b2 gets no row.
  EXPECT_EQ(rows("SELECT stream_id, epg_channel_id, epg_source_id FROM epg_channel_overrides ORDER BY stream_id"),
            "a1|NULL|global_epg_L1;a2|ch2|global_epg_L1;a3|ch3|global_epg_L1;b1|ch1|global_epg_L1");
  // a2, a3 and b1 make three; a1 was pinned beforehand and is not counted again.
  EXPECT_TRUE(log.has(base::LogLevel::info, "[EPG] Locked 3 channel(s) this link filled to global_epg_L1"));
  // The two rows are a1_old of source A and a1_elsewhere of source C. They are a1's own older
  // rows, whichever source stored them.
  EXPECT_TRUE(log.has(base::LogLevel::info, "[EPG] Replaced the guide for 1 feed-locked channel(s) of source A "
                                            "(2 older row(s) cleared after storing feed global_epg_L1)"));
  EXPECT_TRUE(log.has(base::LogLevel::info, "Starting multi-source EPG parse for 2 source(s) from "));
  EXPECT_TRUE(log.has(base::LogLevel::info, "Multi-source EPG parse complete: 5 total programs, 2 sources, "));
  {
    // The listener appends under the same mutex, so the events are read under it too.
    std::lock_guard lock(mutex);
    ASSERT_FALSE(events.empty());
    // One download serves several sources, so its progress goes out under the id "multi" and not
    // under A or B.
    EXPECT_EQ(events.front()["source_id"], "multi");
    EXPECT_EQ(events.front()["phase"], "parsing");
    EXPECT_EQ(events.front()["total_bytes"], kFeed.size());
  }

  // Later runs: the channels pinned to the link are mapped though filled,
  // for that link only.
  auto again = run("/guide.xml", {{"A", "A", false, 0, true}, {"B", "B", false, 0, false}}, "global_epg_L1");
  ASSERT_TRUE(again.has_value()) << again.error();
  ASSERT_EQ(again->size(), 2u);
  // All three channels of A now hold a guide, so it is their pins to L1 that bring them in again.
  EXPECT_EQ((*again)[0].matched_channels, 3u);
  // Under L2 no pin matches and b2 and the others already have their guides. No source is left
  // with a channel to fill, and the answer is an empty list and not an error.
  auto other_link = run("/guide.xml", {{"A", "A", false, 0, true}, {"B", "B", false, 0, false}}, "global_epg_L2");
  ASSERT_TRUE(other_link.has_value()) << other_link.error();
  EXPECT_TRUE(other_link->empty());
}

// Every case names both sources as clearing, the setting under which a refusal that came too late
// would lose the most.
TEST_F(StreamParseEpgMulti, ARefusedFeedLeavesEveryTableAsItWas) {
  const std::string kept = "; keeping existing EPG data";
  struct Case {
    std::string path;
    std::string error_start;
    // Only the last case lowers the budget; the others fail for the feed's own faults.
    std::uint64_t budget = kSpoolRowBudget;
  } cases[] = {
      {"/cut", "EPG download for " + server_.url("/cut") + " was interrupted by a network error"},
      {"/status500", "HTTP error from EPG URL " + server_.url("/status500")},
      {"/html", "EPG response from " + server_.url("/html") + " contained no XMLTV data"},
      {"/bare", "EPG response from " + server_.url("/bare") + " contained no channels or programmes"},
      // Four programmes fill six rows of A and B; each is held once.
      {"/guide.xml", "EPG feed from " + server_.url("/guide.xml") + " holds more than 3 matched programmes: too large", 3},
  };
  const std::string before = dump();
  // Makes sure the dump really holds the schema, since two empty dumps would also compare equal.
  ASSERT_NE(before.find("CREATE TABLE programs"), std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto result = run(c.path, {{"A", "A", false, 0, true}, {"B", "B", false, 0, true}}, "global_epg_L1", c.budget);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with(c.error_start)) << result.error();
    // The HTTP status error is checked by its start only, as it is not expected to end with the
    // note about keeping data.
    if (c.path != "/status500") {
      EXPECT_TRUE(result.error().ends_with(kept)) << result.error();
    }
    // Compared after each case, so a change is reported under the path that caused it and the next
    // case starts from the same library.
    EXPECT_EQ(dump(), before);
  }
  // The same feed with a budget of exactly four passes, because only going beyond the budget
  // refuses it. Two ch1, one ch2 and one ch3 programme make four; "other" takes no place.
  auto within = run("/guide.xml", {{"A", "A", false, 0, true}, {"B", "B", false, 0, true}}, "global_epg_L1", 4);
  EXPECT_TRUE(within.has_value()) << within.error();
}

// A guide as large as the rest of the table goes into one transaction for
// every source while the feed still arrives; whatever then breaks the feed,
// no source keeps anything of it.
TEST_F(StreamParseEpgMulti, GuidesWrittenWhileTheFeedArrivesAreRolledBackTogetherWhenItBreaks) {
  // Two channels at 40,000 each make 80,000 programmes, enough for the writer to start while the
  // feed is still coming in.
  constexpr int kPerChannel = 40'000;
  const std::string whole = zelmo::testing::long_xmltv_feed(kHead, kPerChannel, {"ch1", "ch2"});
  LoopbackHttpServer server(zelmo::testing::feed_breaking_midway(whole));
  // The fixture's run() is bound to server_, so this one sends the same kind of request to the
  // local server, with default options.
  auto run_on = [&](const std::string& path) {
    MultiParseRequest request{server.url(path), {{"A", "A", false, 0, true}, {"B", "B", false, 0, false}},
                              std::nullopt, "global_epg_L1", {}};
    return run_epg_multi_parse(harness_.app, db(), net::network_of(harness_.app), std::move(request));
  };
  // /whole must stay last: it changes the library, while the broken feeds are compared with a dump
  // taken once before the loop.
  struct Case {
    std::string path;
    std::string error;  // empty: the guides are replaced
  } cases[] = {
      {"/cut", "EPG download for " + server.url("/cut") + " was interrupted by a network error"},
      {"/broken", "EPG feed from " + server.url("/broken") + " could not be read to its end ("},
      {"/whole", ""},
  };
  const std::string before = dump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    zelmo::testing::LogLines log;
    auto result = run_on(c.path);
    // Checked for the broken feeds too. Without proof that writing had begun, an unchanged library
    // would say nothing about the rollback.
    EXPECT_TRUE(log.has(base::LogLevel::info, "while its feed is parsed"));
    if (!c.error.empty()) {
      ASSERT_FALSE(result.has_value());
      EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
      EXPECT_EQ(dump(), before);
      continue;
    }
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_EQ(result->size(), 2u);
    // A takes both channels, 2 * 40,000 = 80,000 rows. B takes ch1 only, since b2's own guide is
    // still running.
    EXPECT_EQ((*result)[0].inserted_programs, 2u * kPerChannel);
    EXPECT_EQ((*result)[1].inserted_programs, static_cast<std::uint64_t>(kPerChannel));
    // A was cleared; the pinned a1 lost its older rows of other sources too;
    // B, not clearing, kept its own.
    EXPECT_EQ(rows("SELECT stream_id, source_id, count(*), min(title) FROM programs GROUP BY stream_id, source_id "
                   "ORDER BY stream_id"),
              "a1|A|40000|Show 0;a2|A|40000|Show 0;b1|B|40001|Past;b2|B|1|Own");
    // ch3 is listed although it had no programmes: the channel list comes from the feed's channel
    // elements.
    EXPECT_EQ(rows("SELECT source_id, id FROM epg_channels ORDER BY source_id, id"),
              "A|ch1;A|ch2;A|ch3;B|ch1;B|ch2;B|ch3;B|own.b");
    // The four indexes must be in place again once the large write is committed.
    EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'programs' "
                   "AND name LIKE 'idx_%' ORDER BY name"),
              "idx_programs_source;idx_programs_stream;idx_programs_time;idx_programs_title");
  }
}

// Both sources ask for clearing, yet even the past rows a2_past and b1_past must stay, because
// clearing goes with having something to store.
TEST_F(StreamParseEpgMulti, AFeedMatchingNothingDeletesNothing) {
  const std::string programs = rows("SELECT * FROM programs ORDER BY id");
  const std::string pins = rows("SELECT * FROM epg_channel_overrides ORDER BY stream_id");
  auto result = run("/unmatched", {{"A", "A", false, 0, true}, {"B", "B", false, 0, true}}, "global_epg_L1");
  // This is a success with zero matches, whereas the single-source parse refuses such a feed with
  // an error.
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(result->size(), 2u);
  EXPECT_EQ((*result)[0].matched_programs, 0u);
  EXPECT_EQ((*result)[0].total_programs, 1u);
  EXPECT_EQ(rows("SELECT * FROM programs ORDER BY id"), programs);
  EXPECT_EQ(rows("SELECT * FROM epg_channel_overrides ORDER BY stream_id"), pins);
  // The feed's channels are merged in, nothing taken away.
  EXPECT_EQ(rows("SELECT source_id, id FROM epg_channels ORDER BY source_id, id"),
            "A|ch1;A|ch2;A|ch3;A|stored.a;B|ch1;B|ch2;B|ch3;B|own.b");
}

TEST_F(StreamParseEpgMulti, AFailedDeletionForOneSourceDoesNotStopTheOthers) {
  // The trigger makes each statement that would delete a row of B fail, which stands in for a
  // deletion error in one source only.
  exec(R"(CREATE TRIGGER keep_b BEFORE DELETE ON programs WHEN OLD.source_id = 'B'
            BEGIN SELECT RAISE(ABORT, 'deletion refused for B'); END)");
  zelmo::testing::LogLines log;
  auto result = run("/guide.xml", {{"A", "A", false, 0, true}, {"B", "B", false, 0, true}});
  ASSERT_TRUE(result.has_value()) << result.error();
  // Without a feed reference a1 (pinned to a link) is not A's to fill.
  EXPECT_EQ((*result)[0].inserted_programs, 2u);
  // B's new rows go in although its old ones could not be deleted.
  EXPECT_EQ((*result)[1].inserted_programs, 2u);
  // a2_past was cleared, but a1_old stays: a channel this run may not fill must not lose its guide
  // to the clearing either.
  EXPECT_EQ(rows("SELECT id FROM programs WHERE source_id = 'A' ORDER BY id"),
            "a1_old;a2_2030-01-01T01:00:00.000Z;a3_2030-01-01T01:00:00.000Z");
  // Nothing of B was deleted, so the two new b1 rows stand beside b1_past and b2_own.
  EXPECT_EQ(rows("SELECT id FROM programs WHERE source_id = 'B' ORDER BY id"),
            "b1_2030-01-01T01:00:00.000Z;b1_2030-01-01T02:00:00.000Z;b1_past;b2_own");
  EXPECT_TRUE(log.has(base::LogLevel::warn, "[EPG] Failed to delete old programs for source B: deletion refused for B"));
  // Without a link the filled channels get their EPG ids recorded, unpinned.
  EXPECT_EQ(rows("SELECT stream_id, epg_channel_id, epg_source_id FROM epg_channel_overrides ORDER BY stream_id"),
            "a1|NULL|global_epg_L1;a2|ch2|NULL;a3|ch3|NULL;b1|ch1|NULL");
}

// A pinned channel's older rows may go only after its new ones are stored. With each insert for A
// refused, deleting first would leave a1 with no guide.
TEST_F(StreamParseEpgMulti, APinnedChannelWhoseNewRowsWereRefusedKeepsItsGuide) {
  exec(R"(CREATE TRIGGER refuse_a BEFORE INSERT ON programs WHEN NEW.source_id = 'A'
            BEGIN SELECT RAISE(ABORT, 'insert refused for A'); END)");
  auto result = run("/guide.xml", {{"A", "A", false, 0, false}}, "global_epg_L1");
  ASSERT_TRUE(result.has_value()) << result.error();
  // Matching is counted apart from storing, so four programmes match while none is inserted.
  EXPECT_EQ((*result)[0].matched_programs, 4u);
  EXPECT_EQ((*result)[0].inserted_programs, 0u);
  EXPECT_EQ(rows("SELECT id FROM programs WHERE stream_id = 'a1' ORDER BY id"), "a1_elsewhere;a1_old");
}

TEST_F(StreamParseEpgMulti, NoSourceNeedingGuideDataAsksForNothing) {
  // Moves the end of every stored programme to 2999, so b1_past and a2_past count as running
  // guides too.
  exec("UPDATE programs SET \"end\" = '2999-01-01T01:00:00.000Z'");
  // a3 is the only channel without a row. With this one each channel of A has a guide, which the
  // last call below needs.
  exec("INSERT INTO programs (id, stream_id, start, \"end\", source_id) VALUES "
       "('a3_x', 'a3', 'x', '2999-01-01T01:00:00.000Z', 'A')");
  std::vector<nlohmann::json> events;
  harness_.events.listen_desktop(std::string(kEpgProgressEvent), [&](const nlohmann::json& p) { events.push_back(p); });
  // Covers an empty list of sources and a list with only B, whose two channels are both filled.
  for (const nlohmann::json& sources : {nlohmann::json::array(), nlohmann::json{source("B", true)}}) {
    auto answer = harness_.call("stream_parse_epg_multi", {{"epgUrl", server_.url("/guide.xml")}, {"sources", sources}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, commands::AnswerJson::array());
  }
  // The decision falls before the download: the server sees no request and the interface gets no
  // progress event.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(events.empty());
  // A's channels are filled as well, but a1 is pinned to L1 and the call names that link, so the
  // feed is fetched and its error comes back.
  auto failed = harness_.call("stream_parse_epg_multi",
                              {{"epgUrl", server_.url("/html")}, {"sources", {source("A", true)}}, {"feedRef", "global_epg_L1"}});
  ASSERT_FALSE(failed.has_value());
  // The command puts its own prefix before the parser's message.
  EXPECT_EQ(failed.error(), "Stream parse EPG multi failed: EPG response from " + server_.url("/html") +
                                " contained no XMLTV data (channels/programmes); keeping existing EPG data");
}

}  // namespace multi_parse_test
}  // namespace zelmo::epg
