// `stream_parse_epg` end to end: feeds served from 127.0.0.1 in the ways
// real servers send them (and break them), parsed into a real library file.
// A refused feed must leave the stored guide exactly as it was.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "dvr/dvr_state.hpp"
#include "epg/epg_commands.hpp"
#include "epg/stream_parse.hpp"
#include "platform/secret_protection.hpp"
#include "store/library_database.hpp"
#include "store/library_schema.hpp"
#include "store/settings_store.hpp"
#include "store/sqlite.hpp"
#include "support/command_harness.hpp"
#include "support/epg_library_fixture.hpp"
#include "support/log_lines.hpp"
#include "support/long_xmltv_feed.hpp"
#include "support/loopback_http_server.hpp"
#include "support/paused_body.hpp"
#include "support/sql_rows.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::epg {
// This file's own namespace: the tests of a folder compile as one unit.
namespace stream_parse_test {

using zelmo::testing::LoopbackHttpServer;

// One programme of an hour on 2030-01-01 in UTC, with a description made from the title, so
// "Morning" is stored with "About Morning". The hour must stay within 0 to 22, as the stop is hour
// + 1 on the same day, and the texts are not escaped.
std::string programme(const std::string& channel, int hour, const std::string& title) {
  char start[32];
  char stop[32];
  std::snprintf(start, sizeof start, "20300101%02d0000 +0000", hour);
  std::snprintf(stop, sizeof stop, "20300101%02d0000 +0000", hour + 1);
  return "<programme start=\"" + std::string(start) + "\" stop=\"" + stop + "\" channel=\"" + channel + "\"><title>" +
         title + "</title><desc>About " + title + "</desc></programme>\n";
}

// ch1 has an icon and ch2 has none, so one feed covers both a stored icon address and an empty
// one. The tv element is left open for the programmes that follow.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
    "<channel id=\"ch1\"><display-name>One</display-name><icon src=\"http://logo/1.png\"/></channel>\n"
    "<channel id=\"ch2\"><display-name>Two</display-name></channel>\n";
// The halves are cut between two programmes. Each can be sent or compressed by itself, and the
// first one alone already holds a matching programme for both channels.
const std::string kFirstHalf = kHead + programme("ch1", 1, "Morning") + programme("ch2", 1, "Noon");
const std::string kSecondHalf = programme("ch1", 2, "Evening") + programme("other", 1, "Elsewhere") + "</tv>\n";
// Four programmes: Morning, Noon and Evening belong to mapped channels, while Elsewhere belongs to
// "other", which the feed never declares.
const std::string kFeed = kFirstHalf + kSecondHalf;

// Each path is one way of serving a guide, and the table in the first test says how it must end.
// State needed between pieces lives in the producer lambda, so it belongs to a single response.
LoopbackHttpServer::Response feed_route(const LoopbackHttpServer::Request& request) {
  LoopbackHttpServer::Response r;
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (path == "/plain" || path == "/guide.xml.gz") {
    r.body = kFeed;
  } else if (path == "/gzip-raw") {
    // Compressed without any header saying so; only the bytes themselves tell that this is gzip.
    r.body = zelmo::testing::gzip(kFeed);
  } else if (path == "/gzip-encoded") {
    // Here the header does announce the compression, and the body must be unpacked exactly once.
    r.headers = {{"Content-Encoding", "gzip"}};
    r.body = zelmo::testing::gzip(kFeed);
  } else if (path == "/two-members") {
    // Two gzip members back to back are one valid gzip stream. A reader that stopped after the
    // first member would lose Evening and the closing tag.
    r.body = zelmo::testing::gzip(kFirstHalf) + zelmo::testing::gzip(kSecondHalf);
  } else if (path == "/cut") {
    // The announced length covers the whole feed but only the first half is sent, so the shortfall
    // can be noticed.
    r.headers = {{"Content-Length", std::to_string(kFeed.size())}};
    r.producer = [sent = false](std::string& piece) mutable {
      if (sent) return false;
      piece = kFirstHalf;
      sent = true;
      return true;
    };
  } else if (path == "/chunked") {
    r.headers = {{"Transfer-Encoding", "chunked"}};
    // The producer writes the chunk framing itself. Calls 0 and 2 send the halves, call 1 adds
    // nothing, call 3 sends the closing zero chunk, and call 4 finds next at 4, beyond the three
    // pieces, and ends the body.
    r.producer = [pieces = std::vector<std::string>{kFirstHalf, "", kSecondHalf}, next = std::size_t{0}](
                     std::string& piece) mutable {
      if (next > pieces.size()) return false;
      if (next == pieces.size()) {
        // A chunk of size zero ends a chunked body. That is also why the empty piece is skipped
        // and not framed like the others.
        piece = "0\r\n\r\n";
      } else if (!pieces[next].empty()) {
        char size[24];  // 16 hex digits at most, the line end and the terminator
        // Chunk sizes are written in hexadecimal, so a piece of 255 bytes is announced as ff.
        std::snprintf(size, sizeof size, "%zx\r\n", pieces[next].size());
        piece = size + pieces[next] + "\r\n";
      }
      ++next;
      return true;
    };
  } else if (path == "/missing") {
    r.status = 404;
    r.reason = "Not Found";
    r.body = "no guide here";
  } else if (path == "/html") {
    r.headers = {{"Content-Type", "text/html"}};
    r.body = "<!DOCTYPE html><html><body>Please log in</body></html>";
  } else if (path == "/trickle") {
    // Sends the first half at once and then one byte every 50 ms. Data keeps arriving, so only a
    // limit on the whole download ends it: 1500 ms allow about 30 more bytes, far fewer than the
    // second half holds.
    r.producer = [sent = std::size_t{0}](std::string& piece) mutable {
      if (sent > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Stops one byte before the end, so this body is never complete, even for a client that
      // waits.
      if (sent >= kFeed.size() - 1) return false;
      piece = sent == 0 ? kFirstHalf : kFeed.substr(sent, 1);
      sent += piece.size();
      return true;
    };
  } else if (path == "/redirect") {
    r.status = 302;
    r.reason = "Found";
    r.headers = {{"Location", "/plain"}};
  } else if (path == "/late-tv") {
    // A comment of 300 KiB stands before the tv tag, and the test expects the feed to be refused
    // as holding no XMLTV data. The feed is taken from "<tv" on, because a second XML declaration
    // would make the document invalid.
    r.body = "<?xml version=\"1.0\"?>\n<!--" + std::string(300 * 1024, ' ') + "-->" + kFeed.substr(kFeed.find("<tv"));
  } else if (path == "/main.xml") {
    // Names a1 and a2. /extra.xml repeats a2 under another name and adds b1, so the pair covers
    // both a shared channel and a new one.
    r.body =
        "<tv><channel id=\"a1\"><display-name>A One</display-name></channel>"
        "<channel id=\"a2\"><display-name>A Two</display-name></channel>" +
        programme("a1", 1, "First") + programme("a2", 1, "Second") + "</tv>";
  } else if (path == "/extra.xml") {
    r.body =
        "<tv><channel id=\"b1\"><display-name>B One</display-name></channel>"
        "<channel id=\"a2\"><display-name>A Two HD</display-name></channel>" +
        programme("b1", 2, "Third") + "</tv>";
  } else if (path == "/unmatched") {
    r.body = kHead + programme("nobody", 1, "Lost") + "</tv>\n";
  } else if (path == "/broken") {
    // Served whole, but the document stops inside a programme.
    r.body = kFirstHalf + "<programme start=\"20300101050000 +0000\" channel=\"ch1\"><title>Cut";
  } else if (path == "/empty") {
    // A complete answer with no bytes, expected to fail with the same message as the login page.
    r.body = "";
  } else {
    // A mistyped path in a test ends as a server error and cannot pass for an empty guide.
    r.status = 500;
    r.reason = "Unknown Route";
  }
  return r;
}

class StreamParseEpg : public zelmo::testing::EpgLibraryFixture {
 protected:
  void SetUp() override {
    open_library(/*allow_local_feeds=*/true);
    // A failed ASSERT in open_library does not end this function, so the fatal failure is checked
    // before the library is used.
    if (HasFatalFailure()) return;
    // One programme and one channel of the source "src" stand for the stored guide that a refused
    // feed must leave alone.
    exec(R"(INSERT INTO programs VALUES ('s1_old', 's1', 'Stored', '', '', '2999-01-01T00:00:00.000Z',
              '2999-01-01T01:00:00.000Z', 'src');
            INSERT INTO epg_channels VALUES ('stored.ch', 'Stored', '', 'src'))");
  }



  // The content of both guide tables as one text. Sorting by key makes two calls comparable
  // whatever order the rows were written in.
  std::string guide() {
    return rows("SELECT * FROM programs ORDER BY id") + "\n" + rows("SELECT * FROM epg_channels ORDER BY source_id, id");
  }

  // Maps ch1 and ch2 to s1 and s2 for "src", and to names such as a_s1 for another source.
  // Programme ids are made of stream id and start, so two sources sharing a stream id would take
  // each other's rows.
  StreamParseRequest request(const std::string& url, const std::string& source = "src") {
    StreamParseRequest r;
    r.source_id = source;
    r.source_name = "Src";
    r.epg_url = url;
    r.channel_mappings = {{"ch1", source == "src" ? "s1" : source + "_s1", "One"},
                          {"ch2", source == "src" ? "s2" : source + "_s2", "Two"}};
    // Clearing is the default here because it puts the stored guide at risk; tests of merging
    // switch it off.
    r.clear_existing = true;
    return r;
  }

  // Runs the parser without the command around it, so errors arrive without the command's prefix.
  // The deadline is a parameter for the one feed that has to run out of time.
  std::expected<EpgTimingRecord, std::string> run(StreamParseRequest r, std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    StreamParseOptions options;
    options.download.deadline = deadline;
    return run_epg_stream_parse(harness_.app, db(), net::network_of(harness_.app), std::move(r), options);
  }

  LoopbackHttpServer server_{feed_route};
};

TEST_F(StreamParseEpg, EachWayOfServingAFeedEndsAsItShould) {
  const std::string kept = "; keeping existing EPG data";
  const std::string interrupted = "EPG download for Src (src) was interrupted by a network error" + kept;
  const std::string no_data = "EPG response from Src (src) contained no XMLTV data (channels/programmes)" + kept;
  // A port nobody listens on: bound, then let go.
  std::string refused_url;
  {
    // Port 0 lets the system pick a free port. The address is built while the acceptor is open,
    // and leaving the block closes it, so connecting there is refused.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    refused_url = "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) + "/guide.xml";
  }
  // Each successful case must store the same guide, however the bytes were packed, so one set of
  // expectations serves them all. A case with an error gives only the start of the message,
  // because some messages end in details that vary.
  struct Case {
    std::string url;
    std::string error;  // empty: the guide is replaced
    std::chrono::milliseconds deadline = std::chrono::seconds(30);
  } cases[] = {
      {server_.url("/plain"), ""},
      {server_.url("/gzip-raw"), ""},
      {server_.url("/gzip-encoded"), ""},
      {server_.url("/two-members"), ""},
      {server_.url("/chunked"), ""},
      {server_.url("/redirect"), ""},
      {server_.url("/guide.xml.gz"), ""},  // plain bytes behind a .gz name
      {server_.url("/cut"), interrupted},
      {server_.url("/missing?username=me&password=hunter2"),
       "HTTP error from EPG URL " + server_.url("/missing?username=***&password=***")},
      {server_.url("/html"), no_data},
      {server_.url("/empty"), no_data},
      {server_.url("/late-tv"), no_data},
      {server_.url("/trickle"), interrupted, std::chrono::milliseconds(1500)},
      {refused_url, "Failed to download EPG from " + refused_url + ": "},
      {"file:///etc/passwd", "Failed to download EPG from file:///etc/passwd: "},
      {server_.url("/unmatched"), "EPG feed for Src (src) has no programmes for this source's channels (1 in the feed)" + kept},
      {server_.url("/broken"), "EPG feed for Src (src) could not be read to its end ("},
  };
  // Taken once for all cases, which is why a successful case has to restore exactly these rows.
  const std::string stored = guide();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto result = run(request(c.url), c.deadline);
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error();
      // Four programmes are read and three belong to mapped channels. The remaining one is for
      // "other", which gives the single unmatched channel.
      EXPECT_EQ(result->total_programs, 4u);
      EXPECT_EQ(result->matched_programs, 3u);
      EXPECT_EQ(result->inserted_programs, 3u);
      EXPECT_EQ(result->unmatched_channels, 1u);
      EXPECT_EQ(result->matched_channels, 2u);
      // Ids begin with the stream and the start, so this order gives s1 at one o'clock, s1 at two,
      // then s2. The stored programme of 2999 is gone.
      EXPECT_EQ(rows("SELECT stream_id, title, description, start, \"end\", source_id FROM programs ORDER BY id"),
                "s1|Morning|About Morning|2030-01-01T01:00:00.000Z|2030-01-01T02:00:00.000Z|src;"
                "s1|Evening|About Evening|2030-01-01T02:00:00.000Z|2030-01-01T03:00:00.000Z|src;"
                "s2|Noon|About Noon|2030-01-01T01:00:00.000Z|2030-01-01T02:00:00.000Z|src");
      EXPECT_EQ(rows("SELECT id, display_name, icon_url, source_id FROM epg_channels ORDER BY id"),
                "ch1|One|http://logo/1.png|src;ch2|Two||src");
      // Put the stored guide back for the next case.
      exec("DELETE FROM programs; DELETE FROM epg_channels;");
      exec(R"(INSERT INTO programs VALUES ('s1_old', 's1', 'Stored', '', '', '2999-01-01T00:00:00.000Z',
                '2999-01-01T01:00:00.000Z', 'src');
              INSERT INTO epg_channels VALUES ('stored.ch', 'Stored', '', 'src'))");
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
      // The password in the query of /missing must not reach an error text; the expected message
      // shows *** in its place.
      EXPECT_EQ(result.error().find("hunter2"), std::string::npos);
      // Holds for errors found before the first byte as well as for those found after matching
      // programmes were read.
      EXPECT_EQ(guide(), stored);
    }
  }
}

TEST_F(StreamParseEpg, TwoSourcesSyncedFromOneFeedKeepBothGuides) {
  ASSERT_TRUE(run(request(server_.url("/plain"), "a")).has_value());
  // The second run clears too, but only rows of its own source, so the first guide must survive
  // it.
  ASSERT_TRUE(run(request(server_.url("/plain"), "b")).has_value());
  EXPECT_EQ(rows("SELECT source_id, id FROM epg_channels WHERE source_id IN ('a', 'b') ORDER BY source_id, id"),
            "a|ch1;a|ch2;b|ch1;b|ch2");
  // Three programmes each: the one for "other" is stored for neither source.
  EXPECT_EQ(rows("SELECT source_id, count(*) FROM programs WHERE source_id IN ('a', 'b') GROUP BY source_id"),
            "a|3;b|3");
}

TEST_F(StreamParseEpg, WithoutClearingOldProgrammesOfTheSourceStay) {
  auto r = request(server_.url("/plain"));
  r.clear_existing = false;
  ASSERT_TRUE(run(std::move(r)).has_value());
  // The stored programme of 2999 and the three new ones make four.
  EXPECT_EQ(rows("SELECT count(*) FROM programs WHERE source_id = 'src'"), "4");
  // The channel list is merged in the same way, so the stored channel stays beside the feed's two.
  EXPECT_EQ(rows("SELECT id FROM epg_channels WHERE source_id = 'src' ORDER BY id"), "ch1;ch2;stored.ch");
}

// A source's additional guide address fills gaps of its main guide: its
// channels join the list (a channel both name takes the later name) on
// either way of writing, one transaction or batch by batch.
TEST_F(StreamParseEpg, AnAdditionalGuideWithoutClearingAddsItsChannelsToTheSourcesList) {
  // The way of writing depends on how the load compares with the rest of the table. An empty table
  // gives the single transaction, and twenty programmes of another source against two or three
  // give the batches.
  for (const bool large : {true, false}) {
    SCOPED_TRACE(large ? "one transaction" : "batch by batch");
    exec("DELETE FROM programs; DELETE FROM epg_channels;");
    // Other sources' programmes outnumbering this one's make it a small load.
    if (!large)
      for (int i = 0; i < 20; ++i)
        exec("INSERT INTO programs VALUES ('o" + std::to_string(i) +
             "', 'o', 'Other', '', '', '2030-01-01T00:00:00.000Z', '2030-01-01T01:00:00.000Z', 'other')");
    auto main = request(server_.url("/main.xml"));
    // Both runs use the same mappings. b1 is mapped although the main guide lacks it, so s3 is the
    // gap that the additional guide fills.
    main.channel_mappings = {{"a1", "s1", "One"}, {"a2", "s2", "Two"}, {"b1", "s3", "Three"}};
    auto extra = main;
    extra.epg_url = server_.url("/extra.xml");
    extra.clear_existing = false;
    zelmo::testing::LogLines log;

    // The clearing run has to come first; in the opposite order it would remove what the
    // additional guide had added.
    ASSERT_TRUE(run(std::move(main)).has_value());
    ASSERT_TRUE(run(std::move(extra)).has_value());

    // Both runs log the line in the large round and neither in the small one, which proves that
    // each way of writing was really taken.
    EXPECT_EQ(log.count(base::LogLevel::info, "in one transaction"), large ? 2u : 0u);
    // a2 is in both guides and ends with the name from the second. a1 is only in the first and
    // stays.
    EXPECT_EQ(rows("SELECT id, display_name FROM epg_channels WHERE source_id = 'src' ORDER BY id"),
              "a1|A One;a2|A Two HD;b1|B One");
    EXPECT_EQ(rows("SELECT title FROM programs WHERE source_id = 'src' ORDER BY title"), "First;Second;Third");
  }
}

TEST_F(StreamParseEpg, AFeedBeyondTheRowBudgetKeepsTheGuide) {
  const std::string stored = guide();
  StreamParseOptions options;
  // One less than the three programmes that match, so the third one goes over the limit.
  options.spool_row_budget = 2;
  auto result =
      run_epg_stream_parse(harness_.app, db(), net::network_of(harness_.app), request(server_.url("/plain")), options);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "EPG feed for Src (src) holds more than 2 programmes for this source; keeping existing EPG data");
  EXPECT_EQ(guide(), stored);
}

// Goes through the command, to check what the interface receives: the record's keys, the progress
// events and the wrapped error text.
TEST_F(StreamParseEpg, CommandAnswersTheTimingRecordAfterStreamingParsingAndInserting) {
  std::mutex mutex;
  std::vector<nlohmann::json> events;
  harness_.events.listen_desktop(std::string(kEpgProgressEvent), [&](const nlohmann::json& payload) {
    std::lock_guard lock(mutex);
    events.push_back(payload);
  });
  auto answer = harness_.call("stream_parse_epg", {{"sourceId", "src"},
                                                   {"sourceName", "Src"},
                                                   {"epgUrl", server_.url("/plain")},
                                                   {"channelMappings", {{{"epg_channel_id", "ch1"}, {"stream_id", "s1"}, {"channel_name", "One"}}}},
                                                   {"advancedEpgMatching", false},
                                                   {"timeshiftHours", 5.5},
                                                   {"clearExisting", true},
                                                   {"userAgent", "  "}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  std::vector<std::string> keys;
  // The expected keys are not in alphabetical order, so the comparison also fixes the order in
  // which the answer lists them.
  for (const auto& [key, value] : answer->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"source_id", "total_programs", "matched_programs", "inserted_programs",
                                            "unmatched_channels", "matched_channels", "duration_ms", "bytes_processed",
                                            "download_ms", "decompress_ms", "parse_ms", "insert_ms", "lock_wait_ms"}));
  // Only ch1 is mapped in this call, which leaves Morning and Evening.
  EXPECT_EQ((*answer)["inserted_programs"], 2);
  EXPECT_EQ((*answer)["bytes_processed"], kFeed.size());
  // The feed is served uncompressed, so no time is spent on unpacking.
  EXPECT_EQ((*answer)["decompress_ms"], 0);
  EXPECT_GE((*answer)["duration_ms"].get<std::uint64_t>(), (*answer)["parse_ms"].get<std::uint64_t>());
  // Times are stored as the feed gives them, unshifted.
  EXPECT_EQ(rows("SELECT start FROM programs WHERE id LIKE 's1_2030-01-01T01%'"), "2030-01-01T01:00:00.000Z");
  // The call passes a user agent of two blanks. It counts as none given, and the default is sent.
  EXPECT_EQ(server_.requests().back().header("User-Agent"), "VLC/3.0.18 LibVLC/3.0.18");

  {
    std::lock_guard lock(mutex);
    // The events are read by index below, so too few of them must end the test here.
    ASSERT_GE(events.size(), 3u);
    // The first event goes out before anything has arrived, so the length is still unknown and
    // total_bytes is null and not 0.
    EXPECT_EQ(events.front(), (nlohmann::json{{"source_id", "src"}, {"phase", "streaming"}, {"bytes_downloaded", 0},
                                            {"total_bytes", nullptr}, {"programs_parsed", 0}, {"programs_matched", 0},
                                            {"programs_inserted", 0}, {"estimated_remaining_seconds", nullptr}}));
    EXPECT_EQ(events[1]["phase"], "parsing");
    // By the second event the response headers are in, and with them the announced length.
    EXPECT_EQ(events[1]["total_bytes"], kFeed.size());
    EXPECT_EQ(events.back()["phase"], "inserting");
  }

  // An empty list of mappings, and no timeshift or user agent: those two may be left out. The
  // login page is still the reason given for the failure.
  auto failed = harness_.call("stream_parse_epg", {{"sourceId", "src"},
                                                   {"sourceName", "Src"},
                                                   {"epgUrl", server_.url("/html")},
                                                   {"channelMappings", nlohmann::json::array()},
                                                   {"advancedEpgMatching", false},
                                                   {"clearExisting", true}});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Stream parse EPG failed: EPG response from Src (src) contained no XMLTV data "
                            "(channels/programmes); keeping existing EPG data");
}

// A feed of `count` one-minute programmes of ch1, enough for several batches.
std::string long_feed(int count) { return zelmo::testing::long_xmltv_feed(kHead, count); }

// Counting back from the last start expected below shows the span: 99,999 minutes are 69 days, 10
// hours and 39 minutes, so a feed ending at 2030-03-14T10:39 begins on 2030-01-04 at midnight.
constexpr int kLongFeedProgrammes = 100'000;

// A large guide goes into its transaction while the feed still arrives;
// whatever then breaks the feed, nothing of it is kept.
TEST_F(StreamParseEpg, AGuideWrittenWhileItsFeedArrivesIsRolledBackWhenTheFeedBreaks) {
  const std::string whole = long_feed(kLongFeedProgrammes);
  LoopbackHttpServer server(zelmo::testing::feed_breaking_midway(whole));
  // The two broken feeds come first because they must leave the guide unchanged for the next case;
  // /whole replaces it.
  struct Case {
    std::string path;
    std::string error;  // empty: the guide is replaced
  } cases[] = {
      {"/cut", "EPG download for Src (src) was interrupted by a network error; keeping existing EPG data"},
      {"/broken", "EPG feed for Src (src) could not be read to its end ("},
      {"/whole", ""},
  };
  const std::string stored = guide();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    zelmo::testing::LogLines log;
    auto result = run(request(server.url(c.path)));
    // Required of the broken feeds too, as an unchanged guide proves a rollback only if writing
    // had begun.
    EXPECT_TRUE(log.has(base::LogLevel::info, "while its feed is parsed"));
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(result->inserted_programs, static_cast<std::uint64_t>(kLongFeedProgrammes));
      // The count equals the feed's size, so the stored programme of 2999 was removed together
      // with the load.
      EXPECT_EQ(rows("SELECT count(*), min(title), max(start) FROM programs WHERE source_id = 'src'"),
                std::to_string(kLongFeedProgrammes) + "|Show 0|2030-03-14T10:39:00.000Z");
      EXPECT_EQ(rows("SELECT id FROM epg_channels WHERE source_id = 'src' ORDER BY id"), "ch1;ch2");
      // The large write must leave the table with all four of its indexes.
      EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'programs' "
                     "AND name LIKE 'idx_%' ORDER BY name"),
                "idx_programs_source;idx_programs_stream;idx_programs_time;idx_programs_title");
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
      EXPECT_EQ(guide(), stored);
    }
  }
}

// Until the rest of a feed is expected soon, the guide's writer leaves the
// library's write lock alone, so the interface's writes go through while a
// slow feed arrives; once it is, the writer holds it.
TEST_F(StreamParseEpg, TheLibraryStaysWritableUntilTheRestOfTheFeedIsExpectedSoon) {
  // The first round stores this feed and the second replaces it with the same one, so both expect
  // the same count.
  const std::string whole = long_feed(kLongFeedProgrammes);
  zelmo::testing::PausedBody body;
  LoopbackHttpServer server([&](const LoopbackHttpServer::Request&) {
    LoopbackHttpServer::Response r;
    // The length is announced because without it the rest cannot be estimated, and the writer
    // would wait for the whole body.
    r.headers = {{"Content-Length", std::to_string(whole.size())}};
    // The body halts after 60 percent, which is past the tenth needed for an estimate and leaves a
    // fixed moment to test the lock.
    r.producer = body.producer(whole, whole.size() * 6 / 10);
    return r;
  });
  // Writes from a second connection, as another user of the library would. The busy timeout of 0
  // makes a held lock fail at once instead of waiting for it. INSERT OR REPLACE lets the same row
  // be written on each try, and its source "elsewhere" keeps it out of the guide under test.
  auto outside_write_goes_through = [&] {
    auto connection = store::sqlite::Connection::open(db().path(), store::sqlite::Connection::OpenMode::Existing);
    if (!connection || !connection->set_busy_timeout(0)) return false;
    return connection->exec("INSERT OR REPLACE INTO epg_channels VALUES ('x', 'X', '', 'elsewhere')").has_value();
  };
  for (const bool soon : {false, true}) {
    SCOPED_TRACE(soon ? "expected soon" : "not expected soon");
    // Both rounds share the body, so the pause of the first must be undone before the second
    // begins.
    body.reset();
    zelmo::testing::LogLines log;
    StreamParseOptions options;
    // A horizon of 0 keeps the writer waiting at the pause, and 60 seconds lets it begin there.
    options.overlap_horizon = soon ? std::chrono::milliseconds(std::chrono::seconds(60)) : std::chrono::milliseconds(0);
    auto network = net::network_of(harness_.app);
    // The parse runs on its own thread because it stays blocked at the pause while this thread
    // tries the lock.
    auto running = std::async(std::launch::async, [&] {
      return run_epg_stream_parse(harness_.app, db(), network, request(server.url("/slow")), options);
    });
    ASSERT_TRUE(body.wait_paused());
    // The parse reaches the pause soon after the server does: a writer that
    // may begin says so and holds the lock from then on.
    for (int tries = 0; tries < 1000 && soon && !log.has(base::LogLevel::info, "while its feed is parsed"); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Up to 25 tries, 20 ms apart, watch the lock for about half a second. The first refused write
    // ends the loop, so "not expected soon" passes only if every try goes through.
    bool went_through = true;
    for (int tries = 0; tries < 25 && went_through; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      went_through = outside_write_goes_through();
    }
    EXPECT_EQ(went_through, !soon);
    // The parse cannot finish until the body goes on, so resuming has to come before waiting for
    // the result.
    body.resume();
    auto result = running.get();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->inserted_programs, static_cast<std::uint64_t>(kLongFeedProgrammes));
  }
}

TEST(EpgOverlap, TheWriterBeginsOnceTheRestOfTheFeedIsExpectedWithinTheHorizon) {
  using namespace std::chrono_literals;
  // A fixed moment in place of the real clock, so each elapsed time is exact and the limits can be
  // tested to the millisecond.
  const auto since = std::chrono::steady_clock::time_point{} + 100s;
  struct Case {
    const char* name;
    bool completed;
    std::uint64_t bytes;
    std::optional<std::uint64_t> total;
    std::chrono::milliseconds elapsed;
    bool begins;
  } cases[] = {
      {"body in, length unknown", true, 500, std::nullopt, 1000ms, true},
      {"length unknown", false, 500, std::nullopt, 100ms, false},
      {"nothing yet", false, 0, 1000, 100ms, false},
      {"a first burst under a tenth", false, 99, 1000, 1ms, false},
      {"a tenth at a rate that ends within the horizon", false, 100, 1000, 500ms, true},
      {"a tenth at a rate that ends after it", false, 100, 1000, 600ms, false},
      {"half, the rest in exactly the horizon", false, 500, 1000, 5000ms, true},
      {"all the announced bytes", false, 1000, 1000, 60000ms, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadStatus status;
    status.completed = c.completed;
    status.bytes_downloaded = c.bytes;
    // The rest is judged by the average rate so far, against a horizon of 5000 ms. 100 of 1000
    // bytes in 500 ms leave 900 bytes, or 4500 ms, and the writer begins; in 600 ms they leave
    // 5400 ms and it waits. 500 bytes in 5000 ms leave exactly 5000 ms, which still counts as
    // within. Below a tenth of the total the rate is not trusted, however fast.
    EXPECT_EQ(rest_of_feed_arrives_soon(status, c.total, since, 5000ms, since + c.elapsed), c.begins);
  }
}

TEST(EpgEstimates, RemainingSecondsFollowTheRateSoFar) {
  // The arguments are what is left, what is done and the seconds spent: 250,000 in 10 seconds is
  // 25,000 a second, so 100,000 more take 4.
  EXPECT_EQ(estimate_remaining_seconds(100'000, 250'000, 10), 4u);
  // With no time spent there is no rate, so there is no estimate.
  EXPECT_EQ(estimate_remaining_seconds(100'000, 250'000, 0), std::nullopt);
  // Time spent with nothing done is a rate of zero, answered with the largest value and not with a
  // division by zero.
  EXPECT_EQ(estimate_remaining_seconds(1'000, 0, 3), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace stream_parse_test
}  // namespace zelmo::epg
