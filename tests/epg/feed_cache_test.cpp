// `cache_entire_epg_db` end to end: a feed served from 127.0.0.1 fills the
// link's cache file (read back with the sqlite3 shell, as the interface
// would see it) and the library guide of two sources; a refused feed leaves
// the old cache file byte for byte.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dvr/dvr_state.hpp"
#include "epg/epg_commands.hpp"
#include "epg/feed_cache.hpp"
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
namespace feed_cache_test {

using zelmo::testing::LoopbackHttpServer;

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
    "<channel id=\"ch1\"><display-name>One</display-name><icon src=\"http://127.0.0.1/one.png\"/></channel>\n"
    "<channel id=\"ch2\"><display-name>Two</display-name></channel>\n";
const std::string kFirstHalf =
    kHead + "<programme start=\"20240101120000 +0100\" stop=\"20240101130000 +0100\" channel=\"ch1\">"
            "<title>Noon</title></programme>\n";
const std::string kFeed =
    kFirstHalf +
    "<programme start=\"20240101130000 +0100\" stop=\"20240101140000 +0100\" channel=\"ch2\">"
    "<title>Two</title><sub-title>Part</sub-title><desc>About</desc></programme>\n"
    "<programme start=\"20240101120000 +0100\" stop=\"20240101130000 +0100\" channel=\"elsewhere\">"
    "<title>Nobody</title></programme>\n</tv>\n";
// Other programmes, so that a second run changes the cache.
const std::string kLaterFeed =
    kHead + "<programme start=\"20240102120000 +0100\" stop=\"20240102130000 +0100\" channel=\"ch1\">"
            "<title>Tomorrow</title></programme>\n</tv>\n";

LoopbackHttpServer::Response feed_route(const LoopbackHttpServer::Request& request) {
  LoopbackHttpServer::Response r;
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (path == "/guide.xml") {
    r.body = kFeed;
  } else if (path == "/later.xml") {
    r.body = kLaterFeed;
  } else if (path == "/cut") {
    r.headers = {{"Content-Length", std::to_string(kLaterFeed.size())}};
    r.producer = [sent = false](std::string& piece) mutable {
      if (sent) return false;
      piece = kLaterFeed.substr(0, kLaterFeed.size() / 2);
      sent = true;
      return true;
    };
  } else if (path == "/html") {
    r.body = "<!DOCTYPE html><html><body>Please log in</body></html>";
  } else if (path == "/bare") {
    r.body = "<?xml version=\"1.0\"?>\n<tv></tv>\n";
  } else if (path == "/broken") {
    r.body = kFirstHalf + "<programme start=\"20240102120000 +0100\" channel=\"ch1\"><title>A</title></wrong>\n</tv>\n";
  } else {
    r.status = 500;
    r.reason = "Internal Server Error";
  }
  return r;
}

// Source A: a1 (pinned to link L1, with an older row of source C), a2 with
// no match in the feed; source B: b2.
constexpr const char* kLibrary = R"(
  INSERT INTO channels (stream_id, source_id, name, epg_channel_id) VALUES
    ('a1', 'A', 'One', 'ch1'), ('a9', 'A', 'Nine', 'ch9'), ('b2', 'B', 'Two', 'ch2');
  INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id) VALUES ('a1', NULL, 'global_epg_L1');
  INSERT INTO programs (id, stream_id, title, subtitle, description, start, "end", source_id) VALUES
    ('a1_older', 'a1', 'Older', '', '', '2001-01-01T00:00:00.000Z', '2001-01-01T01:00:00.000Z', 'C');
)";

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CacheEntireEpgDb : public zelmo::testing::EpgLibraryFixture {
 protected:
  void SetUp() override {
    open_library(/*allow_local_feeds=*/true);
    if (HasFatalFailure()) return;
    exec(kLibrary);
  }

  std::filesystem::path cache_file() { return db().path().parent_path() / "epg_cache_L1.db"; }

  std::string cache(const std::string& sql) {
    return zelmo::testing::shell_output("sqlite3 '" + cache_file().string() + "' \"" + sql + "\"");
  }

  static nlohmann::json source(const std::string& id) {
    return {{"sourceId", id}, {"sourceName", "Source " + id}, {"advancedEpgMatching", false},
            {"timeshiftHours", 0}, {"clearExisting", false}};
  }

  std::expected<commands::AnswerJson, std::string> call(const std::string& path, const std::string& link = "L1") {
    return harness_.call("cache_entire_epg_db", {{"epgUrl", server_.url(path)},
                                                 {"epgLinkId", link},
                                                 {"userAgent", nullptr},
                                                 {"sources", {source("A"), source("B")}},
                                                 {"unservableFeeds", nullptr}});
  }

  std::expected<std::vector<EpgTimingRecord>, std::string> run(const std::string& path, const CacheEpgOptions& options) {
    CacheEpgRequest request{server_.url(path), "L1", std::nullopt, {{"A", "A", false, 0, false}, {"B", "B", false, 0, false}}, {}};
    return run_epg_cache(db(), net::network_of(harness_.app), std::move(request), options);
  }

  LoopbackHttpServer server_{feed_route};
};

TEST_F(CacheEntireEpgDb, CachesTheWholeFeedAndFillsTheSourcesThatNeedIt) {
  zelmo::testing::LogLines log;
  auto answer = call("/guide.xml");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  ASSERT_EQ(answer->size(), 2u);
  const auto& a = (*answer)[0];
  const auto& b = (*answer)[1];
  EXPECT_EQ(a["source_id"], "A");
  EXPECT_EQ(b["source_id"], "B");
  for (const char* shared : {"total_programs", "bytes_processed", "duration_ms", "download_ms", "parse_ms"})
    EXPECT_EQ(a[shared], b[shared]) << shared;
  EXPECT_EQ(a["total_programs"], 3);
  EXPECT_EQ(a["bytes_processed"], kFeed.size());
  EXPECT_EQ(a["inserted_programs"], 1);
  EXPECT_EQ(a["matched_channels"], 1);
  EXPECT_EQ(b["inserted_programs"], 1);
  for (const auto* record : {&a, &b}) {
    EXPECT_EQ((*record)["unmatched_channels"], 0);
    EXPECT_EQ((*record)["decompress_ms"], 0);
  }

  // The cache: exactly the two tables, every programme of the feed with its
  // own zone, absent texts empty rather than NULL.
  // (The primary keys' own indexes have no SQL of their own.)
  EXPECT_EQ(cache("SELECT type, name FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name"),
            "table|epg_channels\ntable|programs\n");
  EXPECT_EQ(cache("select id,start from programs limit 1"),
            "ch1_2024-01-01T12:00:00+01:00|2024-01-01T12:00:00+01:00\n");
  EXPECT_EQ(cache("SELECT id, stream_id, title, quote(subtitle), quote(description), start, end FROM programs ORDER BY id"),
            "ch1_2024-01-01T12:00:00+01:00|ch1|Noon|''|''|2024-01-01T12:00:00+01:00|2024-01-01T13:00:00+01:00\n"
            "ch2_2024-01-01T13:00:00+01:00|ch2|Two|'Part'|'About'|2024-01-01T13:00:00+01:00|2024-01-01T14:00:00+01:00\n"
            "elsewhere_2024-01-01T12:00:00+01:00|elsewhere|Nobody|''|''|2024-01-01T12:00:00+01:00|"
            "2024-01-01T13:00:00+01:00\n");
  EXPECT_EQ(cache("SELECT id, display_name, quote(icon_url) FROM epg_channels ORDER BY id"),
            "ch1|One|'http://127.0.0.1/one.png'\nch2|Two|''\n");
  EXPECT_FALSE(std::filesystem::exists(cache_file().string() + ".partial"));

  // The library: UTC times; the pinned a1 lost its older row of another
  // source; the channels the link filled are pinned to it.
  EXPECT_EQ(rows("SELECT id, start, source_id FROM programs ORDER BY id"),
            "a1_2024-01-01T11:00:00.000Z|2024-01-01T11:00:00.000Z|A;b2_2024-01-01T12:00:00.000Z|2024-01-01T12:00:00.000Z|B");
  EXPECT_EQ(rows("SELECT stream_id, epg_channel_id, epg_source_id FROM epg_channel_overrides ORDER BY stream_id"),
            "a1|NULL|global_epg_L1;b2|ch2|global_epg_L1");
  EXPECT_EQ(rows("SELECT count(*) FROM epg_channels"), "0");
  EXPECT_TRUE(log.has(base::LogLevel::info, "[EPG Cache] Cached 2 channels and 3 programs from "));
  EXPECT_TRUE(log.has(base::LogLevel::info, "[EPG Cache] Applied 2 programmes for 2 source(s) from "));
  EXPECT_TRUE(log.has(base::LogLevel::info, "(2 channels / 3 programmes cached)"));

  // A later run replaces the cache whole.
  ASSERT_TRUE(call("/later.xml").has_value());
  EXPECT_EQ(cache("SELECT id FROM programs"), "ch1_2024-01-02T12:00:00+01:00\n");
}

TEST_F(CacheEntireEpgDb, ARefusedFeedLeavesTheOldCacheByteForByte) {
  ASSERT_TRUE(call("/guide.xml").has_value());
  const std::string before = file_bytes(cache_file());
  const std::string library = rows("SELECT id, title, source_id FROM programs ORDER BY id");
  ASSERT_FALSE(before.empty());
  const std::string kept = "; preserving existing cache";
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"/cut", "EPG download for " + server_.url("/cut") + " was interrupted by a network error" + kept},
      {"/html", "EPG response from " + server_.url("/html") + " contained no XMLTV data" + kept},
      {"/bare", "EPG response from " + server_.url("/bare") + " contained no channels or programmes" + kept},
      {"/broken", "Failed to parse EPG for cache: "},
      {"/status500", "HTTP error from EPG URL " + server_.url("/status500")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto answer = call(c.path);
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().starts_with("Cache entire EPG failed: " + c.error)) << answer.error();
    EXPECT_EQ(file_bytes(cache_file()), before);
    EXPECT_FALSE(std::filesystem::exists(cache_file().string() + ".partial"));
    EXPECT_EQ(rows("SELECT id, title, source_id FROM programs ORDER BY id"), library);
  }
}

// A guide large enough to be written while the feed is parsed and cached:
// a feed that breaks midway keeps the old cache file and every source's
// stored guide, and so does a new file that cannot take the old one's place.
TEST_F(CacheEntireEpgDb, AGuideWrittenWhileTheFeedIsCachedCommitsOnlyWithTheNewCacheFile) {
  constexpr int kPerChannel = 30'000;
  LoopbackHttpServer server(
      zelmo::testing::feed_breaking_midway(zelmo::testing::long_xmltv_feed(kHead, kPerChannel, {"ch1", "ch2"})));
  auto call_on = [&](const std::string& path) {
    return harness_.call("cache_entire_epg_db", {{"epgUrl", server.url(path)},
                                                 {"epgLinkId", "L1"},
                                                 {"userAgent", nullptr},
                                                 {"sources", {source("A"), source("B")}},
                                                 {"unservableFeeds", nullptr}});
  };
  {
    zelmo::testing::LogLines log;
    auto answer = call_on("/whole");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_TRUE(log.has(base::LogLevel::info, "while its feed is parsed"));
    EXPECT_EQ((*answer)[0]["inserted_programs"], kPerChannel);
    EXPECT_EQ((*answer)[1]["inserted_programs"], kPerChannel);
  }
  // a1's older row of another source went with the link's new guide.
  EXPECT_EQ(rows("SELECT stream_id, source_id, count(*) FROM programs GROUP BY stream_id, source_id ORDER BY stream_id"),
            "a1|A|30000;b2|B|30000");
  EXPECT_EQ(cache("SELECT count(*) FROM programs"), "60000\n");
  // The later runs still have both sources to fill: their channels are pinned to the link now.
  const std::string before = file_bytes(cache_file());
  const std::string library = rows("SELECT id, title, source_id FROM programs ORDER BY id");
  for (const std::string path : {"/cut", "/broken"}) {
    SCOPED_TRACE(path);
    zelmo::testing::LogLines log;
    auto answer = call_on(path);
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(log.has(base::LogLevel::info, "while its feed is parsed"));
    EXPECT_EQ(file_bytes(cache_file()), before);
    EXPECT_FALSE(std::filesystem::exists(cache_file().string() + ".partial"));
    EXPECT_EQ(rows("SELECT id, title, source_id FROM programs ORDER BY id"), library);
  }
  // The library's guide commits only once the new file is in the old one's
  // place: a file that cannot take it leaves the library as it was.
  exec("DELETE FROM programs WHERE source_id = 'A'");
  std::filesystem::remove(cache_file());
  std::filesystem::create_directories(cache_file() / "in_the_way");
  zelmo::testing::LogLines log;
  auto answer = call_on("/whole");
  ASSERT_FALSE(answer.has_value());
  EXPECT_NE(answer.error().find("Failed to replace EPG cache " + cache_file().string()), std::string::npos)
      << answer.error();
  EXPECT_TRUE(log.has(base::LogLevel::info, "while its feed is parsed"));
  EXPECT_EQ(rows("SELECT stream_id, source_id, count(*) FROM programs GROUP BY stream_id, source_id ORDER BY stream_id"),
            "b2|B|30000");
}

TEST_F(CacheEntireEpgDb, AShortBodyIsToldWithTheAnnouncedAndReceivedBytes) {
  DownloadStatus status;
  status.completed = true;
  status.bytes_downloaded = 900;
  auto verified = verify_epg_download(status, 1000, "http://127.0.0.1/guide.xml", "preserving existing cache");
  ASSERT_FALSE(verified.has_value());
  EXPECT_EQ(verified.error(), "Incomplete EPG download: expected 1000 bytes but got 900; preserving existing cache");
}

TEST_F(CacheEntireEpgDb, AnUnsafeLinkIdIsRefusedBeforeAnyRequest) {
  for (const std::string& id : std::vector<std::string>{"../x", "", "a/b", "a.b", "x y", std::string(65, 'a')}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(valid_epg_link_id(id));
    auto answer = call("/guide.xml", id);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Cache entire EPG failed: invalid EPG link id");
  }
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "x.db"));
  for (const std::string& id : std::vector<std::string>{"L1", "A_b-9", std::string(64, 'z')}) EXPECT_TRUE(valid_epg_link_id(id)) << id;
}

TEST_F(CacheEntireEpgDb, NoSourceNeedingTheLinkMeansNoRequestAndNoFile) {
  exec("DELETE FROM channels");
  zelmo::testing::LogLines log;
  auto answer = call("/guide.xml");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_TRUE(answer->empty());
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(cache_file()));
  EXPECT_TRUE(log.has(base::LogLevel::info, "[EPG Cache] No sources need EPG from "));
}

// The sources' guides commit together: clearing a1's older row fails, so
// every source's new rows go back with it; the cache is made all the same.
TEST_F(CacheEntireEpgDb, AFailedLibraryWriteKeepsEveryGuideWholeAndTheCacheIsStillMade) {
  exec("CREATE TRIGGER keep_older BEFORE DELETE ON programs WHEN OLD.id = 'a1_older' "
       "BEGIN SELECT RAISE(ABORT, 'older rows stay'); END;");
  zelmo::testing::LogLines log;
  auto answer = call("/guide.xml");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ((*answer)[s]["inserted_programs"], 0);
    EXPECT_EQ((*answer)[s]["insert_ms"], 0);
  }
  EXPECT_TRUE(log.has(base::LogLevel::warn, "[EPG Cache] Failed to insert matched programs for source A: "));
  EXPECT_TRUE(log.has(base::LogLevel::warn, "[EPG Cache] Failed to insert matched programs for source B: "));
  EXPECT_EQ(rows("SELECT id, source_id FROM programs ORDER BY id"), "a1_older|C");
  EXPECT_EQ(cache("SELECT count(*) FROM programs"), "3\n");
  // The pins are saved whatever the inserts did.
  EXPECT_EQ(rows("SELECT stream_id FROM epg_channel_overrides ORDER BY stream_id"), "a1;b2");
}

TEST_F(CacheEntireEpgDb, ADiskTooFullToCompactKeepsTheNewContent) {
  zelmo::testing::LogLines log;
  CacheEpgOptions options;
  options.free_space = [](const std::filesystem::path&) { return std::optional<std::uint64_t>(0); };
  auto records = run("/guide.xml", options);
  ASSERT_TRUE(records.has_value()) << records.error();
  EXPECT_TRUE(log.has(base::LogLevel::warn, "skipping VACUUM"));
  EXPECT_EQ(cache("SELECT count(*) FROM programs"), "3\n");
  EXPECT_FALSE(log.has(base::LogLevel::info, "[EPG Cache] VACUUM took "));
  // With room, it is compacted.
  ASSERT_TRUE(run("/guide.xml", CacheEpgOptions{}).has_value());
  EXPECT_TRUE(log.has(base::LogLevel::info, "[EPG Cache] VACUUM took "));
}

}  // namespace feed_cache_test
}  // namespace zelmo::epg
