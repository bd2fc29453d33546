// The live link a schedule records, on a temporary library.

#include <gtest/gtest.h>

#include "dvr/stream_url.hpp"
#include "support/library_tables.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::dvr {
namespace {

// Each test gets its own database file in a temporary folder, opened with a pool of at most one
// connection. The helpers therefore hold a connection only as a local: it goes back when exec
// returns, before resolve_stream_url needs one.
class StreamUrlTest : public ::testing::Test {
 protected:
  // The open result is checked before it is moved from, since reading the value of a failed
  // std::expected is undefined. A fatal failure here also keeps the test body from running against
  // an empty database_.
  void SetUp() override {
    auto opened = store::init_dvr_database(folder_.path(), {.max_connections = 1});
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    database_.emplace(std::move(*opened));
    exec(zelmo::testing::kLibraryTables);
  }

  // An ASSERT only leaves this helper, not its caller. After a bad statement resolve still goes
  // on, and the test is marked as failed with the SQL error in its message.
  void exec(const std::string& sql) {
    auto connection = database_->get_connection();
    ASSERT_TRUE(connection.has_value());
    auto done = (*connection)->exec(sql);
    ASSERT_TRUE(done.has_value()) << done.error().message;
  }

  // The source's one stored link and the scheduled channel's own (SQL
  // texts; no channel row without one).
  std::expected<std::string, std::string> resolve(const std::string& source, const std::string& channel,
                                                  const std::string& source_link,
                                                  const std::optional<std::string>& channel_link,
                                                  std::optional<std::string> stream_url) {
    // All cases of a test share one database, so the rows of the case before have to go first.
    exec("DELETE FROM channels");
    // The link is pasted in as SQL text, so a case brings its own quotes and can pass NULL for a
    // channel without a link. The row's id ends in _1001 so that it differs from the channel being
    // resolved.
    exec("INSERT INTO channels (stream_id, source_id, direct_url) VALUES ('" + source + "_1001', '" + source + "', " +
         source_link + ")");
    // This row is filed under the source 'elsewhere', so it can be found by its stream id but not
    // as a link of the schedule's source. An answer of "direct" thus proves that the channel's own
    // row was used.
    if (channel_link)
      exec("INSERT INTO channels (stream_id, source_id, direct_url) VALUES ('" + channel + "', 'elsewhere', " +
           *channel_link + ")");
    DvrSchedule schedule{.id = 5, .source_id = source, .channel_id = channel};
    schedule.stream_url = std::move(stream_url);
    return resolve_stream_url(schedule, *database_);
  }

  zelmo::testing::TempFolder folder_;
  std::optional<store::DvrDatabase> database_;
};

TEST_F(StreamUrlTest, ResolvesInTheOrderStoredXtreamDirect) {
  const std::string B = "http://provider.example:8080";
  struct Case {
    const char* name;
    std::string source, channel, source_link;
    std::optional<std::string> channel_link;
    std::optional<std::string> stream_url;
    std::expected<std::string, std::string> resolved;
  };
  // Most rows offer both a source link and 'direct', so the answer shows which step produced it.
  // For xtream_A_42 the prefix "xtream_A_" is cut and 42 takes the place of 1001 in the source's
  // link, with .ts added because the id has no extension. An empty stored stream_url still counts
  // as stored and is returned as it is.
  const Case cases[] = {
      {"stored stream_url wins", "xtream_A", "xtream_A_42", "'" + B + "/live/user/pass/1001.ts'", "'direct'",
       "http://stored/x.m3u8", "http://stored/x.m3u8"},
      {"an empty stored stream_url too", "m3u_A", "gone", "NULL", std::nullopt, "", ""},
      {"xtream link rebuilt", "xtream_A", "xtream_A_42", "'" + B + "/live/user/pass/1001.ts'", "'direct'", std::nullopt,
       B + "/live/user/pass/42.ts"},
      {"an extension of its own", "xtream_A", "xtream_A_42.m3u8", "'" + B + "/live/user/pass/1001.ts'", "'direct'",
       std::nullopt, B + "/live/user/pass/42.m3u8"},
      {"a channel id without the source prefix", "xtream_A", "7", "'" + B + "/live/user/pass/1001.ts'", "'direct'",
       std::nullopt, B + "/live/user/pass/7.ts"},
      {"double slash before live", "xtream_A", "xtream_A_42", "'" + B + "//live/user/pass/1.ts'", "'direct'",
       std::nullopt, B + "/live/user/pass/42.ts"},
      {"too few pieces after live", "xtream_A", "xtream_A_42", "'" + B + "/live/user/pass'", "'direct'", std::nullopt,
       "direct"},
      {"LIVE in capitals", "xtream_A", "xtream_A_42", "'" + B + "/LIVE/user/pass/1.ts'", "'direct'", std::nullopt,
       "direct"},
      {"Xtream_A is no xtream source", "Xtream_A", "Xtream_A_42", "'" + B + "/live/user/pass/1.ts'", "'direct'",
       std::nullopt, "direct"},
      {"no stored link of the source", "xtream_A", "xtream_A_42", "NULL", "'direct'", std::nullopt, "direct"},
      {"no link at all", "m3u_A", "xtream_A_42", "NULL", "NULL", std::nullopt,
       std::unexpected("No stream URL found for channel xtream_A_42")},
      {"no channel row", "m3u_A", "m3u_A_9", "NULL", std::nullopt, std::nullopt,
       std::unexpected("No stream URL found for channel m3u_A_9")},
      {"a portal link comes back unchanged", "stalker_P", "stalker_P_3", "NULL", "'stalker_ch:/ch/3 ffmpeg'",
       std::nullopt, "stalker_ch:/ch/3 ffmpeg"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve(c.source, c.channel, c.source_link, c.channel_link, c.stream_url), c.resolved) << c.name;
}

TEST_F(StreamUrlTest, CredentialsComeFromTheFirstLivePiece) {
  struct Case {
    const char* link;
    std::optional<XtreamCredentials> credentials;
  };
  // The link is cut at the first piece that is exactly "live", and three more pieces must follow
  // it. In /live/u/live/p/1.ts the second "live" is therefore the password. Percent escapes stay
  // encoded, and a link that starts with "live" gives an empty base.
  const Case cases[] = {
      {"http://h:8080/live/u/p/1.ts", XtreamCredentials{"http://h:8080", "u", "p"}},
      {"http://h/path/live/u%40x/p%2F/1.ts", XtreamCredentials{"http://h/path", "u%40x", "p%2F"}},
      {"http://h/live/u/p", std::nullopt},
      {"http://h/live/u/live/p/1.ts", XtreamCredentials{"http://h", "u", "live"}},
      {"http://h/Live/u/p/1.ts", std::nullopt},
      {"live/u/p/1", XtreamCredentials{"", "u", "p"}},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_xtream_credentials(c.link), c.credentials) << c.link;
  // Slashes at the end of the base are trimmed so that none is doubled before live, and .ts is
  // added only to an id without an extension.
  EXPECT_EQ(build_xtream_live_url("http://h//", "u", "p", "9"), "http://h/live/u/p/9.ts");
  EXPECT_EQ(build_xtream_live_url("http://h", "u", "p", "9.mkv"), "http://h/live/u/p/9.mkv");
}

}  // namespace
}  // namespace zelmo::dvr
