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
      {"a shared tvg-id on different streams falls back to the hash",
       {entry("A", "http://h/a.m3u8", "same"), entry("B", "http://h/b.m3u8", "same")},
       {hash_a, hash_b}},
      {"the same stream twice keeps one id",
       {entry("A", "http://h/live/u/p/5.ts", "", "News"), entry("A", "http://h/live/u/p/5.ts", "", "UK")},
       {"5", "5"}},
      {"one stream id on two different URLs is not usable",
       {entry("A", "http://one/live/u/p/5.ts", "a"), entry("B", "http://two/live/u/p/5.ts")},
       {"tvg-a", hashed_id("B", "http://two/live/u/p/5.ts")}},
      {"a tvg-id counts the entries that use their stream id too",
       {entry("A", "http://h/live/u/p/5.ts", "x"), entry("B", "http://h/b.m3u8", "x")},
       {"5", hashed_id("B", "http://h/b.m3u8")}},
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
  auto by_url_and_name = [](const std::vector<M3uEntry>& list) {
    std::multimap<std::string, std::string> ids;
    auto assigned = assign_provider_ids(list);
    for (std::size_t i = 0; i < list.size(); ++i) ids.emplace(list[i].name + " " + list[i].url, assigned[i]);
    return ids;
  };
  auto first = by_url_and_name(entries);
  EXPECT_EQ(by_url_and_name(entries), first);
  std::reverse(entries.begin(), entries.end());
  EXPECT_EQ(by_url_and_name(entries), first);
  std::rotate(entries.begin(), entries.begin() + 2, entries.end());
  EXPECT_EQ(by_url_and_name(entries), first);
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
