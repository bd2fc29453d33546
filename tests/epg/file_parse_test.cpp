// `parse_epg_file` on files made here: plain and gzip whatever their names,
// and the files that must be refused (missing, not regular, not XMLTV, cut,
// broken) with the stored guide left exactly as it was.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "dvr/dvr_state.hpp"
#include "epg/epg_commands.hpp"
#include "platform/fs_scope.hpp"
#include "store/library_database.hpp"
#include "store/library_schema.hpp"
#include "support/command_harness.hpp"
#include "support/epg_library_fixture.hpp"
#include "support/log_lines.hpp"
#include "support/loopback_http_server.hpp"
#include "support/sql_rows.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::epg {
// This file's own namespace: the tests of a folder compile as one unit.
namespace file_parse_test {

// Runs parse_epg_file through the command harness on XMLTV and gzip files built here, and checks
// both its answer and the stored guide. SetUp seeds one programme and one channel and registers
// the temporary folder as picked by the user. The tests write their input, usually into that
// folder, and send it with a mapping from ch1 to s1. Refusals are judged by comparing a snapshot
// of both tables taken beforehand with one taken afterwards, so any change to the seeded rows has
// to be undone before the next comparison.
std::string programme(const std::string& channel, int hour, const std::string& title) {
  char start[32];
  char stop[32];
  // hour has to stay below 23: the stop is hour + 1 on the same day, so 23 would write an hour of
  // 24.
  std::snprintf(start, sizeof start, "20300101%02d0000 +0000", hour);
  std::snprintf(stop, sizeof stop, "20300101%02d0000 +0000", hour + 1);
  return "<programme start=\"" + std::string(start) + "\" stop=\"" + stop + "\" channel=\"" + channel + "\"><title>" +
         title + "</title></programme>\n";
}

// Leaves <tv> open, so whoever appends programmes also has to close it, or break it on purpose.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n<channel id=\"ch1\"><display-name>One</display-name></channel>\n";
// Gives 21 programmes: 20 for ch1 and one for other, which no mapping names. It is counted as
// parsed but not inserted.
std::string feed() {
  std::string out = kHead;
  for (int h = 0; h < 20; ++h) out += programme("ch1", h, "Show " + std::to_string(h));
  return out + programme("other", 1, "Lost") + "</tv>\n";
}

class ParseEpgFile : public zelmo::testing::EpgLibraryFixture {
 protected:
  void SetUp() override {
    open_library(/*allow_local_feeds=*/false);
    // A fatal failure inside open_library returns only from that function, so without this check
    // the seeding would run on a library that did not open.
    if (HasFatalFailure()) return;
    // The seeded channel id differs from ch1, so a replaced channel list can be told from a kept
    // one.
    exec(R"(INSERT INTO programs VALUES ('s1_old', 's1', 'Stored', '', '', '2999-01-01T00:00:00.000Z',
              '2999-01-01T01:00:00.000Z', 'src');
            INSERT INTO epg_channels VALUES ('stored.ch', 'Stored', '', 'src'))");
    // As the user's choice in the open dialog would.
    platform::add_picked_path(files_.path());
  }

  // Both queries are ordered, so equal snapshots mean equal rows whatever order the database would
  // return them in.
  std::string guide() {
    return rows("SELECT * FROM programs ORDER BY id") + "\n" + rows("SELECT * FROM epg_channels ORDER BY source_id, id");
  }

  std::string file(const std::string& name, const std::string& content) {
    const auto path = files_.path() / name;
    // The temporary stream closes at the end of this statement, so the content is on file before
    // the path is handed out. Binary mode keeps gzip bytes unaltered, and an existing file of that
    // name is overwritten.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  // The shift of 2 hours does not move times that carry their own zone: the tests expect a start
  // of 00:00 +0000 to be stored as 00:00Z.
  commands::CommandResult parse(const std::string& path, bool clear = true) {
    return harness_.call("parse_epg_file",
                         {{"sourceId", "src"},
                          {"filePath", path},
                          {"channelMappings", {{{"epg_channel_id", "ch1"}, {"stream_id", "s1"}, {"channel_name", "One"}}}},
                          {"advancedEpgMatching", false},
                          {"timeshiftHours", 2},
                          {"clearExisting", clear}});
  }

  zelmo::testing::TempFolder files_;
};

TEST_F(ParseEpgFile, EachKindOfFileEndsAsItShould) {
  const std::string failed = "Parse EPG file failed: ";
  const std::string kept = "; keeping existing EPG data";
  const std::string whole = feed();
  const std::string packed = zelmo::testing::gzip(whole);
  const std::string fifo = (files_.path() / "fifo").string();
  // A plain open for reading on a FIFO waits for a writer, and none comes here, so a command that
  // opened it that way would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto no_data = [&](const std::string& path) {
    return failed + "EPG file " + path + " contained no XMLTV data (channels/programmes)" + kept;
  };
  // Stops at the opening bracket because the reason inside it differs between a cut archive and
  // broken markup. The ending is checked separately below.
  auto unread = [&](const std::filesystem::path& path) {
    return failed + "EPG feed for file " + path.string() + " (src) could not be read to its end (";
  };
  // The first four pair plain and packed content with matching and misleading names, so the
  // content has to decide how a file is read. late.xml puts 307,200 spaces in a comment before
  // <tv, and a guide starting that late is refused as having no data.
  struct Case {
    std::string path;
    std::string error;  // empty: the guide is replaced; else the start of the answer
  } cases[] = {
      {file("guide.xml", whole), ""},
      {file("guide.xml.gz", packed), ""},
      {file("guide.dat", packed), ""},
      {file("plain.xml.gz", whole), ""},
      {file("empty.xml", ""), no_data((files_.path() / "empty.xml").string())},
      {file("one.xml", "<"), no_data((files_.path() / "one.xml").string())},
      {file("late.xml", "<?xml version=\"1.0\"?>\n<!--" + std::string(300 * 1024, ' ') + "-->" + whole.substr(whole.find("<tv"))),
       no_data((files_.path() / "late.xml").string())},
      {(files_.path() / "missing.xml").string(), failed + "Failed to open EPG file"},
      {files_.path().string(), failed + "Failed to open EPG file"},
      {fifo, failed + "Failed to open EPG file"},
      {file("cut.xml.gz", packed.substr(0, packed.size() / 2)), unread(files_.path() / "cut.xml.gz")},
      {file("broken.xml", whole.substr(0, whole.size() / 2) + "<programme <title>x</tv>"), unread(files_.path() / "broken.xml")},
  };
  // Taken once for all cases, so the successful ones have to put the seeded rows back before a
  // refused one is compared with it.
  const std::string stored = guide();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto answer = parse(c.path);
    if (c.error.empty()) {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ((*answer)["inserted_programs"], 20);
      EXPECT_EQ((*answer)["total_programs"], 21);
      EXPECT_EQ((*answer)["download_ms"], 0);
      EXPECT_EQ((*answer)["decompress_ms"], 0);
      // Counts the bytes on disk, so for a packed guide this is the compressed size.
      EXPECT_EQ((*answer)["bytes_processed"], std::filesystem::file_size(c.path));
      EXPECT_EQ(rows("SELECT count(*), min(start) FROM programs WHERE source_id = 'src'"), "20|2030-01-01T00:00:00.000Z");
      EXPECT_EQ(rows("SELECT id FROM epg_channels WHERE source_id = 'src'"), "ch1");
      // Restores the seeded state that stored describes. Without this the refused cases later in
      // the list would fail their comparison.
      exec("DELETE FROM programs; DELETE FROM epg_channels;");
      exec(R"(INSERT INTO programs VALUES ('s1_old', 's1', 'Stored', '', '', '2999-01-01T00:00:00.000Z',
                '2999-01-01T01:00:00.000Z', 'src');
              INSERT INTO epg_channels VALUES ('stored.ch', 'Stored', '', 'src'))");
    } else {
      ASSERT_FALSE(answer.has_value());
      EXPECT_TRUE(answer.error().starts_with(c.error)) << answer.error();
      if (c.error.starts_with(failed + "EPG feed")) {
        EXPECT_TRUE(answer.error().ends_with(kept)) << answer.error();
      }
      EXPECT_EQ(guide(), stored);
    }
  }
}

// A file is all there, so its guide goes into the transaction as it is
// read; a break found batches later still leaves the stored guide whole.
TEST_F(ParseEpgFile, ALargeFileIsWrittenWhileItIsReadAndABreakLateInItKeepsTheGuide) {
  std::string body = kHead;
  for (int i = 0; i < 60'000; ++i) {
    char start[32];
    // One programme per minute, in months of 28 days so that every date is valid: 40,320 is 28 *
    // 1,440 minutes. The last, i = 59,999, falls on 14 February at 15:59. Row ids are built from
    // the start time, so a repeated minute would lower the count of 60,000.
    std::snprintf(start, sizeof start, "2030%02d%02d%02d%02d00 +0000", 1 + i / 40'320, 1 + i / 1440 % 28,
                  i / 60 % 24, i % 60);
    body += "<programme start=\"" + std::string(start) + "\" channel=\"ch1\"><title>Show</title></programme>\n";
  }
  const std::string stored = guide();
  // The broken file goes first, while the seeded guide is still in place. The whole one replaces
  // it, after which the snapshot no longer applies.
  for (const bool broken : {true, false}) {
    SCOPED_TRACE(broken ? "broken near its end" : "whole");
    zelmo::testing::LogLines log;
    auto answer = parse(file("large.xml", broken ? body + "<programme <title>x</tv>" : body + "</tv>\n"));
    // Expected for the broken file too: it shows that writing had begun, so an unchanged guide
    // means the transaction was rolled back.
    EXPECT_TRUE(log.has(base::LogLevel::info, "while its feed is parsed"));
    if (broken) {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(guide(), stored);
    } else {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ((*answer)["inserted_programs"], 60'000);
      EXPECT_EQ(rows("SELECT count(*) FROM programs WHERE source_id = 'src'"), "60000");
    }
  }
}

TEST_F(ParseEpgFile, WithoutClearingTheRowsAreUpsertedAndAChannellessFileKeepsTheList) {
  zelmo::testing::LogLines log;
  // Built without kHead so that the file names no channel at all.
  std::string body = "<?xml version=\"1.0\"?>\n<tv>\n" + programme("ch1", 1, "New") + "</tv>\n";
  auto answer = parse(file("nochannels.xml", body), false);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_TRUE(log.has(base::LogLevel::info, "[EPG] Skipping deletion of old programs because clear_existing is false"));
  // The seeded programme stays beside the new one, whose id joins the mapped stream and its UTC
  // start.
  EXPECT_EQ(rows("SELECT id, title FROM programs ORDER BY id"), "s1_2030-01-01T01:00:00.000Z|New;s1_old|Stored");
  // An empty channel list in the feed must not wipe the stored one.
  EXPECT_EQ(rows("SELECT id FROM epg_channels WHERE source_id = 'src'"), "stored.ch");
}

TEST_F(ParseEpgFile, OnlyAFileTheUserPickedIsRead) {
  // Not picked: a guide that is there and a name with nothing behind it
  // answer alike, so the refusal tells nothing about the disk.
  zelmo::testing::TempFolder elsewhere;
  const auto present = elsewhere.path() / "guide.xml";
  std::ofstream(present) << feed();
  const auto absent = elsewhere.path() / "none.xml";
  const std::string stored = guide();
  for (const auto& path : {present, absent}) {
    SCOPED_TRACE(path.string());
    auto answer = parse(path.string());
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Parse EPG file failed: forbidden path: " + path.string());
  }
  EXPECT_EQ(guide(), stored);

  // A file picked on its own is read; its neighbour is not.
  const auto neighbour = elsewhere.path() / "neighbour.xml";
  std::ofstream(neighbour) << feed();
  // Registers the file itself and not its folder, which is why the same command now reads it while
  // the neighbour beside it is still refused.
  platform::add_picked_path(present);
  auto picked = parse(present.string());
  ASSERT_TRUE(picked.has_value()) << picked.error();
  EXPECT_EQ((*picked)["inserted_programs"], 20);
  EXPECT_EQ(parse(neighbour.string()).error(), "Parse EPG file failed: forbidden path: " + neighbour.string());
}

}  // namespace file_parse_test
}  // namespace zelmo::epg
