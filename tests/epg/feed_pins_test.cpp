// Feed pins and the mappings of a shared feed on a real library file: which
// channels a feed may fill, what a run records afterwards, and how a global
// link's fresh guide replaces the guide of the channels pinned to it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "epg/feed_pins.hpp"
#include "store/library_schema.hpp"
#include "support/log_lines.hpp"
#include "support/sql_rows.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::epg {
namespace {

// Checks which channels a feed may fill, what a run then records in epg_channel_overrides and
// which older programmes it clears, on a real database in a temporary folder. Each test seeds rows
// through exec, calls the functions under test and compares their results or the tables as flat
// text, with | between columns and ; between rows. The helpers dereference database_ without a
// check, so they rely on SetUp having opened it and created the library tables first.
class FeedPins : public ::testing::Test {
 public:
  void SetUp() override {
    auto opened = store::init_dvr_database(folder_.path());
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    database_.emplace(std::move(*opened));
    auto connection = database_->get_connection();
    zelmo::testing::create_library_tables(**connection);
  }

  const store::DvrDatabase& db() { return *database_; }

  void exec(const std::string& sql) {
    auto connection = database_->get_connection();
    auto done = (*connection)->exec(sql);
    // A fatal assertion leaves only this helper and the calling test runs on, so the SQL is
    // printed to explain the mismatches that follow.
    ASSERT_TRUE(done.has_value()) << done.error().message << "\n" << sql;
  }

  std::string rows(const std::string& sql) { return zelmo::testing::sql_rows(*database_, sql); }

  // Declared before database_ because members are destroyed in reverse order: the database has to
  // go before the folder that holds its file.
  zelmo::testing::TempFolder folder_;
  std::optional<store::DvrDatabase> database_;
};

// Flattens the mappings so that one comparison covers ids, names and order, as in "src:
// over=over.id/Over;".
std::string described(const std::vector<SourceChannelMappings>& list) {
  std::string out;
  for (const auto& source : list) {
    out += source.source_id + ":";
    for (const auto& m : source.mappings) out += " " + m.stream_id + "=" + m.epg_channel_id + "/" + m.channel_name;
    out += ";";
  }
  return out;
}

TEST_F(FeedPins, MappingsTakeOverridesAliasesPinsAndRunOutGuides) {
  // Each row isolates one rule. An override id beats the channel's own, and blank ids, aliases and
  // pins count as absent, so blank_alias falls back to its name for both values. link and
  // elsewhere are held for the feed they are pinned to, and link is listed for L1 although p1 runs
  // until 2999. filled is left out because its guide is still running, while runout's ended in
  // 2000. nameless has neither an id nor a name to match by.
  exec(R"(
    INSERT INTO channels (stream_id, source_id, name, epg_channel_id, alias) VALUES
      ('over', 'src', 'Over', 'own.id', NULL),
      ('blank_alias', 'src', 'Blank Alias', NULL, '   '),
      ('alias', 'src', 'Plain', 'a.id', ' Nice '),
      ('link', 'src', 'Link', 'l.id', NULL),
      ('elsewhere', 'src', 'Elsewhere', 'e.id', NULL),
      ('gone', 'src', 'Gone', 'g.id', NULL),
      ('filled', 'src', 'Filled', 'f.id', NULL),
      ('runout', 'src', 'Runout', 'r.id', NULL),
      ('nameless', 'src', '', NULL, NULL),
      ('full', 'other', 'Full', 'x.id', NULL);
    INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id, match_by_alias) VALUES
      ('over', 'over.id', NULL, NULL),
      ('blank_alias', '  ', NULL, 1),
      ('alias', NULL, '   ', 1),
      ('link', NULL, ' global_epg_L1 ', NULL),
      ('elsewhere', NULL, 'global_epg_L2', NULL),
      ('gone', NULL, 'global_epg_OLD', NULL);
    INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES
      ('p1', 'link', 'T', '2999-01-01T00:00:00.000Z', '2999-01-01T01:00:00.000Z', 'src'),
      ('p2', 'filled', 'T', '2999-01-01T00:00:00.000Z', '2999-01-01T01:00:00.000Z', 'src'),
      ('p3', 'runout', 'T', '2000-01-01T00:00:00.000Z', '2000-01-01T01:00:00.000Z', 'src'),
      ('p4', 'full', 'T', '2999-01-01T00:00:00.000Z', '2999-01-01T01:00:00.000Z', 'other');
  )");
  // The 2.0 hours and the two true flags of src must come back unchanged with its mappings. other
  // has a single channel, already filled until 2999, so the whole source drops out of the result
  // and one entry remains.
  const std::vector<EpgSourceRef> sources = {{"src", "Src", true, 2.0, true}, {"other", "Other", false, 0.0, false}};
  const std::string common =
      "src: over=over.id/Over blank_alias=Blank Alias/Blank Alias alias=a.id/Nice";
  const std::string rest = " gone=g.id/Gone runout=r.id/Runout;";
  struct Case {
    std::optional<std::string> feed_ref;
    std::string expected;
  } cases[] = {
      {"global_epg_L1", common + " link=l.id/Link" + rest},
      {"global_epg_L2", common + " elsewhere=e.id/Elsewhere" + rest},
      {"src", common + rest},
      {std::nullopt, common + rest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feed_ref.value_or("(none)"));
    zelmo::testing::LogLines log;
    // The list of unservable feeds is trimmed, its empty entry matches nothing and no channel is
    // pinned to global_epg_GONE. That leaves one ignored pin, the one on gone, which then counts
    // as unpinned and is listed for every feed tried here.
    auto mappings = load_epg_mappings(db(), sources, c.feed_ref, {" global_epg_OLD ", "", "global_epg_GONE"});
    ASSERT_TRUE(mappings.has_value()) << mappings.error().message;
    EXPECT_EQ(described(*mappings), c.expected);
    ASSERT_EQ(mappings->size(), 1u);
    EXPECT_EQ((*mappings)[0].timeshift_hours, 2.0);
    EXPECT_TRUE((*mappings)[0].advanced_epg_matching && (*mappings)[0].clear_existing);
    EXPECT_TRUE(log.has(base::LogLevel::info, "[EPG] Ignoring 1 feed pin(s) naming a feed that no longer exists"));
    EXPECT_TRUE(log.has(base::LogLevel::info, "(needing EPG; 1 filled stream(s) had run out and rejoined)"));
    EXPECT_TRUE(log.has(base::LogLevel::info, "[EPG] Source other: no channels need EPG, skipping"));
  }
  // Without the unservable list the stale pin still holds its channel back.
  auto mappings = load_epg_mappings(db(), sources, std::nullopt, {});
  ASSERT_TRUE(mappings.has_value());
  EXPECT_EQ(described(*mappings), common + " runout=r.id/Runout;");
  // Having no sources is a success with an empty list, not an error.
  auto none = load_epg_mappings(db(), {}, std::nullopt, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST_F(FeedPins, SavingRecordsEpgIdsAndPinsOnlyWhereNothingWasSet) {
  exec(R"(INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id, stream_icon) VALUES
            ('kept', 'user.id', NULL, 'icon.png'),
            ('pinned', NULL, 'global_epg_L2', NULL),
            ('blank_pin', 'b.id', '  ', NULL))");
  // kept has an id but no pin, pinned has a pin but no id, blank_pin has an id and a pin of
  // spaces, and new has no row yet.
  const FilledChannels filled = {{"kept", "k.feed"}, {"pinned", "p.feed"}, {"blank_pin", "b.feed"}, {"new", "n.feed"}};

  auto without_feed = save_feed_pins_with_retry(db(), filled, std::nullopt);
  ASSERT_TRUE(without_feed.has_value()) << without_feed.error().message;
  // With no feed to pin to, just the missing row is inserted. pinned keeps its NULL id although
  // p.feed was offered, and the blank pin stays as it is.
  EXPECT_EQ(*without_feed, 1u);
  EXPECT_EQ(rows("SELECT * FROM epg_channel_overrides ORDER BY stream_id"),
            "blank_pin|b.id|NULL|NULL|NULL|NULL|  |NULL|0;kept|user.id|icon.png|NULL|NULL|NULL|NULL|NULL|0;"
            "new|n.feed|NULL|NULL|NULL|NULL|NULL|NULL|0;pinned|NULL|NULL|NULL|NULL|NULL|global_epg_L2|NULL|0");

  auto with_feed = save_feed_pins(db(), filled, "global_epg_L1");
  ASSERT_TRUE(with_feed.has_value()) << with_feed.error().message;
  // Builds on the first save: new now has a row without a pin, so it counts with kept and
  // blank_pin, which makes 3. The blank pin is treated as unset and overwritten, while pinned
  // stays with global_epg_L2.
  EXPECT_EQ(*with_feed, 3u);
  EXPECT_EQ(rows("SELECT stream_id, epg_channel_id, epg_source_id, stream_icon FROM epg_channel_overrides ORDER BY stream_id"),
            "blank_pin|b.id|global_epg_L1|NULL;kept|user.id|global_epg_L1|icon.png;"
            "new|n.feed|global_epg_L1|NULL;pinned|NULL|global_epg_L2|NULL");

  EXPECT_EQ(save_feed_pins(db(), {}, "global_epg_L1"), 0u);
}

TEST_F(FeedPins, AFailedSaveLeavesNoneOfTheBatch) {
  // RAISE(ABORT) undoes just the failing statement, so rows of the same batch written before it
  // would remain unless the save rolls back its whole transaction.
  exec(R"(CREATE TRIGGER refuse BEFORE INSERT ON epg_channel_overrides WHEN NEW.stream_id = 'bad'
            BEGIN SELECT RAISE(ABORT, 'refused by test'); END)");
  const std::string before = rows("SELECT * FROM epg_channel_overrides");
  // Runs with and without a feed, since both ways of saving have to undo the batch.
  for (const std::optional<std::string>& feed : {std::optional<std::string>(), std::optional<std::string>("global_epg_L1")}) {
    auto saved = save_feed_pins_with_retry(db(), {{"a", "a.id"}, {"b", "b.id"}, {"bad", "x"}, {"c", "c.id"}}, feed);
    ASSERT_FALSE(saved.has_value());
    // The trigger's own message has to survive the retry wrapper, or the cause of the failure
    // would be lost.
    EXPECT_NE(saved.error().text().find("refused by test"), std::string::npos);
    EXPECT_EQ(rows("SELECT * FROM epg_channel_overrides"), before);
  }
}

TEST_F(FeedPins, AGlobalLinkReplacesTheGuideOfItsPinnedChannelsOnly) {
  exec(R"(
    INSERT INTO epg_channel_overrides (stream_id, epg_source_id) VALUES ('p1', 'global_epg_L1'), ('p2', 'global_epg_L1'),
      ('q', 'global_epg_L2');
    INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES
      ('p1_old', 'p1', 'Old', 'a', 'b', 'src'), ('p1_other', 'p1', 'Other', 'a', 'b', 'elsewhere'),
      ('p1_new', 'p1', 'New', 'a', 'b', 'src'), ('p2_old', 'p2', 'Old', 'a', 'b', 'src'),
      ('q_old', 'q', 'Old', 'a', 'b', 'src'), ('u_old', 'u', 'Old', 'a', 'b', 'src'), ('u_new', 'u', 'New', 'a', 'b', 'src');
  )");
  // The programme ids this run wrote, by channel. p2 is pinned to the link but missing here, q is
  // pinned to another link and has an empty set, and u has a new row but no pin.
  const StoredProgrammeIds stored = {{"p1", {"p1_new"}}, {"q", {}}, {"u", {"u_new"}}};
  const std::string all = rows("SELECT id FROM programs ORDER BY id");
  // None of these may delete anything: src is no global feed, global_epg lacks a link id, and no
  // channel is pinned to global_epg_L3.
  for (const std::string feed : {"src", "global_epg", "global_epg_L3"}) {
    replace_feed_locked_guides(db(), "src", feed, stored);
    EXPECT_EQ(rows("SELECT id FROM programs ORDER BY id"), all) << feed;
  }
  zelmo::testing::LogLines log;
  replace_feed_locked_guides(db(), "src", "global_epg_L1", stored);
  // p2 received nothing this run: its guide stays.
  EXPECT_EQ(rows("SELECT id FROM programs ORDER BY id"), "p1_new;p2_old;q_old;u_new;u_old");
  // The two cleared rows are p1_old and p1_other. The second belongs to another source, so a
  // pinned channel's older rows go whichever source stored them. Old and new rows share the same
  // start here, so the ids in stored decide what stays.
  EXPECT_TRUE(log.has(base::LogLevel::info, "[EPG] Replaced the guide for 1 feed-locked channel(s) of source src "
                                            "(2 older row(s) cleared after storing feed global_epg_L1)"));
}

}  // namespace
}  // namespace zelmo::epg
