// The stable provider ids of playlist entries and the rows built from them.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "sync/m3u_sync.hpp"
#include "sync/provider_ids.hpp"

namespace zelmo::sync {
namespace {

M3uEntry entry(std::string name, std::string url, std::string tvg_id = "", std::string group = "") {
  M3uEntry e;
  e.name = std::move(name);
  e.url = std::move(url);
  e.tvg_id = std::move(tvg_id);
  e.group = std::move(group);
  return e;
}

TEST(M3uProviderIds, FollowTheRule) {
  struct Case {
    const char* name;
    std::vector<M3uEntry> entries;
    std::vector<std::string> ids;
  };
  const std::string hash_a = hashed_id("A", "http://h/a.m3u8");
  const std::string hash_b = hashed_id("B", "http://h/b.m3u8");
  const Case cases[] = {
      {"Xtream live, movie and short forms",
       {entry("A", "http://h:8080/live/u/p/101.ts"), entry("B", "http://h/movie/u/p/7.mkv"),
        entry("C", "http://h/series/u/p/8.mp4"), entry("D", "http://h/u/p/102")},
       {"101", "movie-7", "series-8", "102"}},
      {"tvg-id when there is no stream id",
       {entry("A", "http://h/a.m3u8", "a.uk"), entry("B", "http://h/b.m3u8", "b.uk")},
       {"tvg-a.uk", "tvg-b.uk"}},
      // The first holder of a tvg-id keeps the plain id; a later variant
      // sharing it falls back to the hash.
      {"a shared tvg-id on different streams: the first keeps it",
       {entry("A", "http://h/a.m3u8", "same"), entry("B", "http://h/b.m3u8", "same")},
       {"tvg-same", hash_b}},
      {"the same stream twice keeps one id",
       {entry("A", "http://h/live/u/p/5.ts", "", "News"), entry("A", "http://h/live/u/p/5.ts", "", "UK")},
       {"5", "5"}},
      {"one stream id on two different URLs: the first keeps it",
       {entry("A", "http://one/live/u/p/5.ts", "a"), entry("B", "http://two/live/u/p/5.ts")},
       {"5", hashed_id("B", "http://two/live/u/p/5.ts")}},
      {"a tvg-id not held yet is free for the next entry",
       {entry("A", "http://h/live/u/p/5.ts", "x"), entry("B", "http://h/b.m3u8", "x")},
       {"5", "tvg-x"}},
      {"the query and fragment are not part of the path",
       {entry("A", "http://h/live/u/p/7.ts?token=1/2/3"), entry("B", "http://h/u/p/8#a/b")},
       {"7", "8"}},
      {"other paths have no stream id",
       {entry("A", "http://h/vod/u/p/7.ts"), entry("B", "http://h/p/8"), entry("C", "http://h/live/u/p/9x.ts")},
       {hashed_id("A", "http://h/vod/u/p/7.ts"), hashed_id("B", "http://h/p/8"),
        hashed_id("C", "http://h/live/u/p/9x.ts")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(assign_provider_ids(c.entries), c.ids);
  }
}

TEST(M3uProviderIds, StayTheSameAcrossSyncsAndReorders) {
  std::vector<M3uEntry> entries = {
      entry("A", "http://h/live/u/p/1.ts"), entry("B", "http://h/b.m3u8", "b"),
      entry("C", "http://h/c.m3u8", "dup"), entry("D", "http://h/d.m3u8", "dup"),
      entry("E", "http://h/e.m3u8"),        entry("E", "http://h/e.m3u8"),
  };
  // Each later sync finds the channels the first one stored.
  std::vector<StoredEntry> stored;
  auto by_url_and_name = [&stored](const std::vector<M3uEntry>& list) {
    std::multimap<std::string, std::string> ids;
    auto assigned = assign_provider_ids(list, stored);
    for (std::size_t i = 0; i < list.size(); ++i) ids.emplace(list[i].name + " " + list[i].url, assigned[i]);
    return ids;
  };
  auto first = by_url_and_name(entries);
  auto first_ids = assign_provider_ids(entries);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (i == 0 || first_ids[i] != first_ids[i - 1]) stored.push_back({first_ids[i], entries[i]});
  EXPECT_EQ(by_url_and_name(entries), first);
  std::reverse(entries.begin(), entries.end());
  EXPECT_EQ(by_url_and_name(entries), first);
  std::rotate(entries.begin(), entries.begin() + 2, entries.end());
  EXPECT_EQ(by_url_and_name(entries), first);
}

// A provider's changes between two syncs, and the ids the second sync gives:
// every entry that is still there keeps the id stored for it.
TEST(M3uProviderIds, EntriesStillThereKeepTheirStoredIds) {
  struct Case {
    const char* name;
    std::vector<StoredEntry> stored;
    std::vector<M3uEntry> entries;
    std::vector<std::string> ids;
    std::vector<std::string> unmatched;
  };
  const std::string hash_sd = hashed_id("Ch SD", "http://h/sd.m3u8");
  const Case cases[] = {
      {"an SD variant added before the HD entry that held the tvg-id",
       {{"tvg-x", entry("Ch HD", "http://h/hd.m3u8?token=1", "x", "G")}},
       {entry("Ch SD", "http://h/sd.m3u8", "x", "G"), entry("Ch HD", "http://h/hd.m3u8?token=2", "x", "G")},
       {hash_sd, "tvg-x"},
       {}},
      {"the pair on the next sync, SD first again",
       {{"tvg-x", entry("Ch HD", "http://h/hd.m3u8?token=2", "x", "G")},
        {hash_sd, entry("Ch SD", "http://h/sd.m3u8", "x", "G")}},
       {entry("Ch SD", "http://h/sd.m3u8", "x", "G"), entry("Ch HD", "http://h/hd.m3u8?token=3", "x", "G")},
       {hash_sd, "tvg-x"},
       {}},
      {"tokens rotated in the query, a path segment and the Xtream credentials",
       {{"m3u-1", entry("One", "http://h/hls/one.m3u8?wmsAuthSign=abc")},
        {"m3u-2", entry("Two", "http://h/AbCdEf0123456789xyzQ/two.ts")},
        {"m3u-3", entry("Three", "http://h/9f86d081884c7d65/three.ts")},
        {"tvg-four", entry("Four", "http://h/live/olduser/oldpass/4.ts", "four")}},
       {entry("One", "http://h/hls/one.m3u8?wmsAuthSign=def"), entry("Two", "http://h/QzYx9876543210fEdCbA/two.ts"),
        entry("Three", "http://h/0123456789abcdef00/three.ts"), entry("Four", "http://h/live/newuser/newpass/4.ts")},
       {"m3u-1", "m3u-2", "m3u-3", "tvg-four"},
       {}},
      {"renamed with the same URL, and moved with a new URL under the same name",
       {{"m3u-1", entry("BBC One", "http://h/bbc1.m3u8", "", "UK")},
        {"m3u-2", entry("BBC Two", "http://old/bbc2.m3u8", "", "UK")}},
       {entry("BBC One HD", "http://h/bbc1.m3u8", "", "UK"), entry("  bbc   TWO ", "http://new/bbc2.m3u8", "", "UK")},
       {"m3u-1", "m3u-2"},
       {}},
      {"moved to another group with the same URL",
       {{"m3u-1", entry("News", "http://h/news.m3u8", "", "UK")}},
       {entry("News", "http://h/news.m3u8", "", "World")},
       {"m3u-1"},
       {}},
      {"the same name in another group with another URL is another channel",
       {{"m3u-1", entry("News", "http://h/uk-news.m3u8", "", "UK")}},
       {entry("News", "http://h/us-news.m3u8", "", "US")},
       {hashed_id("News", "http://h/us-news.m3u8")},
       {"m3u-1"}},
      {"a URL key two stored channels share is not used",
       {{"m3u-1", entry("First", "http://h/play?id=1")}, {"m3u-2", entry("Second", "http://h/play?id=2")}},
       {entry("Third", "http://h/play?id=3"), entry("Second", "http://h/play?id=2")},
       {hashed_id("Third", "http://h/play?id=3"), "m3u-2"},
       {"m3u-1"}},
      {"a stored channel is matched once: the second of a duplicated name gets a new id",
       {{"m3u-1", entry("News", "http://h/a.m3u8", "", "G")}},
       {entry("News", "http://h/b.m3u8", "", "G"), entry("News", "http://h/c.m3u8", "", "G")},
       {"m3u-1", hashed_id("News", "http://h/c.m3u8")},
       {}},
      {"a repeat of an entry in another group shares its id",
       {{"m3u-1", entry("News", "http://h/a.m3u8", "", "G")}},
       {entry("News", "http://h/a.m3u8", "", "G"), entry("News", "http://h/a.m3u8", "", "H")},
       {"m3u-1", "m3u-1"},
       {}},
      {"renamed and moved, with only the tvg-id left: it waits and takes it",
       {{"tvg-q", entry("Old", "http://h/AbCdEf0123456789xyzQ/old.ts", "q", "A")}},
       {entry("New", "http://other/new.m3u8", "q", "B")},
       {"tvg-q"},
       {}},
      {"brand new entries never take an id a stored channel holds",
       {{"7", entry("Other", "http://h/other.m3u8")}, {"tvg-z", entry("Zed", "http://h/zed.m3u8")}},
       {entry("Seven", "http://h/live/u/p/7.ts"), entry("Zulu", "http://h/zulu.m3u8", "z")},
       {hashed_id("Seven", "http://h/live/u/p/7.ts"), hashed_id("Zulu", "http://h/zulu.m3u8")},
       {"7", "tvg-z"}},
      {"a hash a stored channel holds gets a number",
       {{hashed_id("A", "http://h/a.m3u8"), entry("Stored", "http://elsewhere/s.m3u8")}},
       {entry("A", "http://h/a.m3u8")},
       {hashed_id("A", "http://h/a.m3u8") + "-2"},
       {hashed_id("A", "http://h/a.m3u8")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> unmatched;
    EXPECT_EQ(assign_provider_ids(c.entries, c.stored, &unmatched), c.ids);
    EXPECT_EQ(unmatched, c.unmatched);
  }
}

// The database hands the stored channels over in any order: channels that
// share a tvg-id are still tried in their provider order.
TEST(M3uProviderIds, ChannelsSharingATvgIdAreTriedInProviderOrder) {
  ChannelIdMatcher matcher;
  matcher.add_stored("later", {"Later", "http://h/later.m3u8", "x"}, 5);
  matcher.add_stored("first", {"First", "http://h/first.m3u8", "x"}, 1);
  matcher.add_stored("middle", {"Middle", "http://h/middle.m3u8", "x"}, 3);
  std::vector<std::string> ids;
  for (const char* name : {"A", "B", "C"}) {
    const std::string url = std::string("http://other/") + name;
    auto assigned = matcher.assign({name, url, "x"});
    ASSERT_EQ(assigned.outcome, ChannelIdMatcher::Outcome::waiting);
    matcher.assign_waiting(assigned.channel, {name, url, "x"});
    ids.emplace_back(matcher.id_of(assigned.channel));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"first", "middle", "later"}));
}

TEST(M3uProviderIds, MatchKeys) {
  struct Segment {
    const char* segment;
    bool token;
  };
  const Segment segments[] = {
      {"9f86d081884c7d65", true},        {"9F86D081884C7D6", false},  // 16 hex digits, and 15
      {"abcdef0123456789.ts", true},     {"AbCdEf0123456789xyzQ", true},
      {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.SflKxwRJSM", true},
      {"AbCdEf0123456789xyz", false},    // 19 characters
      {"channel-news-24-hd-international", false},  // no capital letter
      {"BBC_One_HD_Stream_Live", false},  // no digit
      {"index.m3u8", false},             {"playlist", false},
  };
  for (const auto& s : segments) EXPECT_EQ(is_token_like_segment(s.segment), s.token) << s.segment;

  const std::pair<const char*, const char*> urls[] = {
      {"http://H.example:8080/live/user/pass/5.ts?token=1", "h.example:8080/live/5.ts"},
      {"https://h/hls/9f86d081884c7d65aa/ch1/index.m3u8", "h/hls/ch1/index.m3u8"},
      {"http://user:pw@h/a/b.ts#x", "h/a/b.ts"},
      {"http://h/u/p/7", "h/7"},
      {"rtmp://h/app/stream", "h/app/stream"},
  };
  for (const auto& [url, key] : urls) EXPECT_EQ(url_match_key(url), key) << url;

  EXPECT_EQ(name_match_key("  BBC   One\tHD "), "bbc one hd");
  EXPECT_EQ(name_match_key("ÉCRAN Un"), "Écran un");
}

TEST(M3uRows, MergeRepeatsAndKeepGroupOrder) {
  std::vector<M3uEntry> entries = {
      entry("One", "http://h/live/u/p/1.ts", "one", "News"),
      entry("Two", "http://h/live/u/p/2.ts", "", "Sports"),
      entry("One again", "http://h/live/u/p/1.ts", "", "UK \"East\""),
      entry("Loose", "http://h/loose.m3u8"),
  };
  LiveRows rows = build_m3u_rows("src", std::move(entries));
  ASSERT_EQ(rows.categories.size(), 3u);
  EXPECT_EQ(rows.categories[0].category_id, "src_News");
  EXPECT_EQ(rows.categories[2].category_id, "src_UK \"East\"");
  EXPECT_EQ(rows.categories[2].display_order, 2);
  EXPECT_EQ(rows.categories[0].channel_count, 1);
  ASSERT_EQ(rows.channels.size(), 3u);
  EXPECT_EQ(rows.channels[0].stream_id, "src_1");
  EXPECT_EQ(rows.channels[0].name, "One");
  EXPECT_EQ(rows.channels[0].category_ids, R"(["src_News","src_UK \"East\""])");
  EXPECT_EQ(rows.channels[0].xtream_stream_id, "1");
  EXPECT_EQ(rows.channels[0].epg_channel_id, "one");
  EXPECT_EQ(rows.channels[2].category_ids, "[]");
  EXPECT_EQ(rows.channels[2].provider_order, 2);
}

TEST(M3uRows, MergeRepeatsWhicheverRuleGaveTheirId) {
  struct Case {
    const char* name;
    std::vector<M3uEntry> entries;
    std::size_t channels;
    const char* first_categories;
    std::vector<std::int32_t> counts;
  };
  const Case cases[] = {
      {"by stream id",
       {entry("A", "http://h/live/u/p/1.ts", "", "News"), entry("A", "http://h/live/u/p/1.ts", "", "UK")},
       1,
       R"(["src_News","src_UK"])",
       {1, 1}},
      {"by tvg-id",
       {entry("A", "http://h/a.m3u8", "a", "News"), entry("A", "http://h/a.m3u8", "a", "UK")},
       1,
       R"(["src_News","src_UK"])",
       {1, 1}},
      {"by hash",
       {entry("A", "http://h/a.m3u8", "", "News"), entry("A", "http://h/a.m3u8", "", "UK")},
       1,
       R"(["src_News","src_UK"])",
       {1, 1}},
      {"a repeat gives a group to a channel without one",
       {entry("A", "http://h/a.m3u8"), entry("A", "http://h/a.m3u8", "", "News")},
       1,
       R"(["src_News"])",
       {1}},
      {"a repeat in a group the channel has counts once",
       {entry("A", "http://h/a.m3u8", "", "News"), entry("B", "http://h/b.m3u8", "", "UK"),
        entry("A", "http://h/a.m3u8", "", "UK"), entry("A", "http://h/a.m3u8", "", "News"),
        entry("A", "http://h/a.m3u8", "", "UK")},
       2,
       R"(["src_News","src_UK"])",
       {1, 2}},
      {"the same name on two streams stays two channels",
       {entry("A", "http://h/a.m3u8", "", "News"), entry("A", "http://h/b.m3u8", "", "News")},
       2,
       R"(["src_News"])",
       {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LiveRows rows = build_m3u_rows("src", std::vector<M3uEntry>(c.entries));
    ASSERT_EQ(rows.channels.size(), c.channels);
    EXPECT_EQ(rows.channels[0].category_ids, c.first_categories);
    std::vector<std::int32_t> counts;
    for (const auto& category : rows.categories) counts.push_back(category.channel_count.value_or(-1));
    EXPECT_EQ(counts, c.counts);
    for (std::size_t i = 0; i < rows.channels.size(); ++i) {
      EXPECT_EQ(rows.channels[i].channel_num, static_cast<std::int32_t>(i + 1));
      EXPECT_EQ(rows.channels[i].provider_order, static_cast<std::int32_t>(i));
    }
  }
}

// Far more entries than are kept together, with each stream listed again
// much later in another group: repeats are found wherever they sit.
TEST(M3uRows, MergeRepeatsFarApart) {
  constexpr int kStreams = 12'000;
  std::vector<M3uEntry> entries;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < kStreams; ++i)
      entries.push_back(entry("Channel " + std::to_string(i), "http://h/live/u/p/" + std::to_string(i) + ".ts", "",
                              round == 0 ? "First" : "Second"));
  LiveRows rows = build_m3u_rows("src", std::move(entries));
  ASSERT_EQ(rows.channels.size(), static_cast<std::size_t>(kStreams));
  for (int i : {0, 8191, 8192, kStreams - 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows.channels[i].stream_id, "src_" + std::to_string(i));
    EXPECT_EQ(rows.channels[i].name, "Channel " + std::to_string(i));
    EXPECT_EQ(rows.channels[i].category_ids, R"(["src_First","src_Second"])");
  }
  ASSERT_EQ(rows.categories.size(), 2u);
  EXPECT_EQ(rows.categories[0].channel_count, kStreams);
  EXPECT_EQ(rows.categories[1].channel_count, kStreams);
}

}  // namespace
}  // namespace zelmo::sync
