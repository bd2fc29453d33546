// The storage cleanup on a real `zelmo.db` and a real recordings folder, with
// the disk's fullness and the clock set by the test.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dvr/dvr_statements.hpp"
#include "dvr/storage_cleanup.hpp"
#include "support/dvr_library_test.hpp"
#include "support/recordings_folder_record.hpp"
#include "support/log_lines.hpp"
#include "support/sql_rows.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::dvr {
// This file's own namespace: the tests of a folder compile as one unit.
namespace storage_cleanup_test {

namespace fs = std::filesystem;
using zelmo::testing::LogLines;

// Falls on 2027-01-15 UTC; the date in the expected log line of the age rule is counted back from
// it.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 86'400;
// Decimal, like the GB and MB figures in the expected log lines.
constexpr std::uint64_t kGB = 1'000'000'000;

// A disk of 1,000 GB whose fullness the test scripts: one reading per
// entry, the last repeated; `reserved` of it is kept back for root, and the
// percents are of the rest.
struct FakeDisk {
  // 50% is under both the quota and the emergency limit, so a test that leaves it alone exercises
  // only the age rule and the size refresh.
  std::vector<double> percents{50.0};
  std::uint64_t reserved = 0;
  // Also the index of the next entry. Tests compare it to see how often a pass asked the disk.
  int readings = 0;

  // The reader points back at this object, which has to outlive it.
  DiskReader reader() {
    return [this](const fs::path&) -> std::expected<DiskInfo, std::string> {
      // Past the end of the script the index stays on the last entry.
      const double percent = percents[std::min<std::size_t>(readings, percents.size() - 1)];
      ++readings;
      DiskInfo info;
      info.total_bytes = 1000 * kGB;
      // With 200 GB reserved, 85% means 680 GB used and 120 GB available, while the total stays at
      // 1,000 GB.
      const std::uint64_t usable = info.total_bytes - reserved;
      info.used_bytes = static_cast<std::uint64_t>(percent / 100.0 * static_cast<double>(usable));
      info.available_bytes = usable - info.used_bytes;
      info.usage_percent = percent;
      return info;
    };
  }
};

class StorageCleanupTest : public zelmo::testing::DvrLibraryTest {
 protected:
  void SetUp() override {
    DvrLibraryTest::SetUp();
    // An ASSERT in the base SetUp only returns from that function, so the failure has to be
    // checked here before the database is used.
    if (HasFatalFailure()) return;
    recordings_ = folder_.path() / "rec";
    fs::create_directories(recordings_);
    setting("storage_path", recordings_.string());
  }

  void setting(const std::string& key, const std::string& value) {
    exec("INSERT OR REPLACE INTO dvr_settings (key, value) VALUES ('" + key + "', '" + value + "')");
  }

  // The defaults describe a recording the cleanup may delete: completed, not protected by its
  // policy and with its file in place. Designated initializers have to name the fields in this
  // order.
  struct Row {
    std::string title;
    std::optional<std::int64_t> ended_ago;  // seconds before kNow; absent: no actual_end
    // The age of a row without actual_end is taken from created_at.
    std::int64_t created_ago = 0;
    std::string status = "completed";
    std::string policy = "space_needed";
    // The size stored in the row, independent of the file, which gets 10 bytes whatever is written
    // here. Absent stores NULL.
    std::optional<std::int64_t> size_bytes = 1000;
    bool file = true;
    std::string path;  // empty: <title>.ts in the recordings folder
  };

  // Inserts the row (and its file of 10 bytes); answers its id.
  std::int64_t recording(Row row) {
    if (row.path.empty()) row.path = (recordings_ / (row.title + ".ts")).string();
    if (row.file) std::ofstream(row.path) << "0123456789";
    const auto text = [](std::optional<std::int64_t> value) {
      return value ? std::to_string(*value) : std::string("NULL");
    };
    exec(
        "INSERT INTO dvr_recordings (file_path, filename, channel_name, program_title, size_bytes, "
        "scheduled_start, scheduled_end, actual_start, actual_end, status, auto_delete_policy, created_at, "
        "thumbnail_path) VALUES ('" +
        row.path + "', 'f', 'One', '" + row.title + "', " + text(row.size_bytes) + ", 1, 2, 1, " +
        text(row.ended_ago ? std::optional(kNow - *row.ended_ago) : std::nullopt) + ", '" + row.status + "', '" +
        row.policy + "', " + std::to_string(kNow - row.created_ago) + ", '" + thumbnail(row.title).string() + "')");
    // Ids grow with each insert, so the highest is the row just added.
    return std::stoll(rows("SELECT MAX(id) FROM dvr_recordings"));
  }
  fs::path file_of(const std::string& title) const { return recordings_ / (title + ".ts"); }
  // The row always names this path, but no thumbnail file exists unless a test writes one.
  fs::path thumbnail(const std::string& title) const { return recordings_ / (title + ".jpg"); }

  // In order of insertion, joined with ";", so one string shows both what was left and what went.
  std::string titles() const { return rows("SELECT program_title FROM dvr_recordings ORDER BY id"); }

  // Builds a new manager for each pass, so settings and disk script may change between two runs. A
  // failed pass is a fatal failure of this helper only; the checks after it in the test still run.
  void run() {
    CleanupManager cleanup(db(), zelmo::testing::desktop_set_folder(recordings_), disk_.reader(), [] { return kNow; });
    auto done = cleanup.run_storage_cleanup();
    ASSERT_TRUE(done.has_value()) << done.error();
  }

  fs::path recordings_;
  FakeDisk disk_;
};

TEST_F(StorageCleanupTest, AgeRuleDeletesFinishedRecordingsPastTheRetention) {
  setting("keep_recordings_days", "30");
  recording({.title = "old", .ended_ago = 31 * kDay});
  std::ofstream(thumbnail("old")) << "jpg";
  recording({.title = "young", .ended_ago = 29 * kDay});
  // The cutoff itself counts as past the retention: exactly 30 days goes, 29 days stays.
  recording({.title = "at_cutoff", .ended_ago = 30 * kDay});
  recording({.title = "created_old", .created_ago = 31 * kDay});
  recording({.title = "created_young", .created_ago = 29 * kDay});
  // A file that is already missing does not keep its row, and the row counts as deleted.
  recording({.title = "gone_by_hand", .ended_ago = 40 * kDay, .file = false});
  recording({.title = "kept", .ended_ago = 40 * kDay, .policy = "never"});
  // Partial recordings age out like completed ones, while failed and running ones stay however old
  // they are.
  recording({.title = "partial", .ended_ago = 40 * kDay, .status = "partial"});
  recording({.title = "failed", .ended_ago = 400 * kDay, .status = "failed"});
  recording({.title = "running", .ended_ago = 400 * kDay, .status = "recording"});
  LogLines log;

  run();

  EXPECT_EQ(titles(), "young;created_young;kept;failed;running");
  EXPECT_FALSE(fs::exists(file_of("old")));
  EXPECT_TRUE(fs::exists(thumbnail("old"))) << "the thumbnail file stays";
  EXPECT_FALSE(fs::exists(file_of("partial")));
  for (const char* title : {"young", "kept", "failed", "running"}) EXPECT_TRUE(fs::exists(file_of(title))) << title;
  EXPECT_TRUE(log.has(base::LogLevel::info, "Running storage cleanup..."));
  EXPECT_TRUE(log.has(base::LogLevel::info, "Disk usage: 50.0% (500 GB free of 1000 GB)"));
  // The five are old, at_cutoff, created_old, gone_by_hand and partial.
  EXPECT_TRUE(log.has(base::LogLevel::info, "Deleted 5 old recordings (30 days policy)"));
  // 31 days before 2027-01-15.
  EXPECT_TRUE(log.has(base::LogLevel::debug, "Deleted old recording: old (ended 2026-12-15)"));
  EXPECT_TRUE(log.has(base::LogLevel::info, "Storage cleanup completed"));
}

TEST_F(StorageCleanupTest, NoRetentionRunsNoAgeRule) {
  // The text "null" stands for no retention limit, so even a recording of 3000 days stays.
  setting("keep_recordings_days", "null");
  recording({.title = "ancient", .ended_ago = 3000 * kDay});
  run();
  EXPECT_EQ(titles(), "ancient");
}

TEST_F(StorageCleanupTest, RetentionReachingOutsideTheCalendarSkipsTheAgeRule) {
  // The largest 32-bit value, about 5.9 million years. The cutoff has no calendar date, so only
  // the age rule is skipped and the pass still runs to its end.
  setting("keep_recordings_days", "2147483647");
  recording({.title = "ancient", .ended_ago = 3000 * kDay});
  LogLines log;
  run();
  EXPECT_EQ(titles(), "ancient");
  EXPECT_TRUE(log.has(base::LogLevel::warn, "Retention of 2147483647 days reaches outside the calendar"));
  EXPECT_TRUE(log.has(base::LogLevel::info, "Storage cleanup completed"));
}

// Oldest first: a (30 GB), b ("never"), c (30 GB), d (30 GB), e (ended
// 12 h ago): 50 GB to free at 85% of 1,000 GB with the limit 80.

TEST_F(StorageCleanupTest, QuotaRuleDeletesTheOldestUntilTheirStoredSizesCoverTheExcess) {
  setting("keep_recordings_days", "null");
  setting("auto_cleanup_enabled", "true");
  // Above the quota of 80% but not above 90%, so the emergency rule stays out of the result.
  disk_.percents = {85.0};
  // The rule has to add up the stored sizes: a and c give 60 GB, which covers the 50 GB, so d
  // stays. The files hold only 10 bytes each, so a size refresh ahead of this rule would make the
  // sum far too small and d would go as well.
  recording({.title = "a", .ended_ago = 10 * kDay, .size_bytes = 30 * kGB});
  recording({.title = "b", .ended_ago = 9 * kDay, .policy = "never", .size_bytes = 300 * kGB});
  recording({.title = "c", .ended_ago = 8 * kDay, .size_bytes = 30 * kGB});
  recording({.title = "d", .ended_ago = 7 * kDay, .size_bytes = 30 * kGB});
  recording({.title = "e", .ended_ago = kDay / 2, .size_bytes = 300 * kGB});
  LogLines log;

  run();

  // b is protected by its policy and e ended within the last day. Neither is deleted, and their
  // 300 GB do not count towards the excess.
  EXPECT_EQ(titles(), "b;d;e");
  EXPECT_FALSE(fs::exists(file_of("a")));
  EXPECT_FALSE(fs::exists(file_of("c")));
  EXPECT_TRUE(log.has(base::LogLevel::info, "Disk usage: 85.0% (150 GB free of 1000 GB)"));
  EXPECT_TRUE(log.has(base::LogLevel::info, "Deleted 2 recordings to enforce 80% quota"));
  EXPECT_TRUE(log.has(base::LogLevel::debug, "Deleted recording for quota: a (freed 30000 MB)"));
}

// 200 GB kept back for root: 85% of the 800 GB the user can fill is 680 GB,
// 40 GB over the limit of 80%.
TEST_F(StorageCleanupTest, QuotaRuleMeasuresTheLimitAgainstTheShareTheUserCanFill) {
  setting("keep_recordings_days", "null");
  setting("auto_cleanup_enabled", "true");
  disk_.percents = {85.0};
  // a and b together free 60 GB and cover the 40 GB. Measured against the full 1,000 GB the limit
  // would be 800 GB, the 680 GB used would lie under it and nothing would be deleted.
  disk_.reserved = 200 * kGB;
  recording({.title = "a", .ended_ago = 10 * kDay, .size_bytes = 30 * kGB});
  recording({.title = "b", .ended_ago = 9 * kDay, .size_bytes = 30 * kGB});
  recording({.title = "c", .ended_ago = 8 * kDay, .size_bytes = 30 * kGB});
  run();
  EXPECT_EQ(titles(), "c");
}

TEST_F(StorageCleanupTest, QuotaRuleSparesTheLastDayAndCountsNoBytesForMissingFiles) {
  setting("keep_recordings_days", "null");
  setting("auto_cleanup_enabled", "true");
  disk_.percents = {85.0};
  // The row goes but frees nothing, since its file is not there. Had its 300 GB been counted, the
  // excess of 50 GB would be covered and `small` would stay.
  recording({.title = "gone", .ended_ago = 10 * kDay, .size_bytes = 300 * kGB, .file = false});
  recording({.title = "small", .ended_ago = 9 * kDay, .size_bytes = 1 * kGB});
  // One second short of a day, so it is spared although `small` freed only 1 GB of the 50 GB
  // needed.
  recording({.title = "fresh", .ended_ago = kDay - 1, .size_bytes = 300 * kGB});
  run();
  EXPECT_EQ(titles(), "fresh");
}

TEST_F(StorageCleanupTest, QuotaRuleNeedsAutomaticCleanup) {
  setting("keep_recordings_days", "null");
  // At 85% with the limit of 80% the quota rule would delete this recording; the switch alone
  // prevents it.
  setting("auto_cleanup_enabled", "false");
  disk_.percents = {85.0};
  recording({.title = "a", .ended_ago = 10 * kDay, .size_bytes = 30 * kGB});
  run();
  EXPECT_EQ(titles(), "a");
}

TEST_F(StorageCleanupTest, EmergencyRuleDeletesOneAtATimeUntilTheDiskIsBackAtNinetyPercent) {
  setting("keep_recordings_days", "null");
  setting("auto_cleanup_enabled", "true");
  // 95% is not over a limit of 100%, which leaves the quota rule without work, so every deletion
  // here comes from the emergency rule.
  setting("max_disk_usage_percent", "100");
  struct Case {
    std::vector<double> percents;  // the first reading, then one before each deletion
    const char* left;
    int readings;
  };
  // In the first case the pass reads 95, reads 95 again and deletes b, then reads 90 and stops:
  // three readings, one row gone. In the third the disk stays at 95, so b and c go and the cap
  // ends the pass without a fourth reading. In the last, 90 is not above the threshold and only
  // the opening reading is made.
  const Case cases[] = {
      {{95.0, 95.0, 90.0}, "n;c;d;e", 3},
      // The age or quota rule of this pass may have freed enough already.
      {{95.0, 90.0}, "n;b;c;d;e", 2},
      // Whatever the disk says, no more than the older half in one pass.
      {{95.0}, "n;d;e", 3},
      {{90.0}, "n;b;c;d;e", 1},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM dvr_recordings");
    recording({.title = "n", .ended_ago = 10 * kDay, .policy = "never"});
    // b to e ended 9, 8, 7 and 6 days ago, so b is the first to go. n is older still but protected
    // by its policy.
    for (int i = 0; i < 4; ++i) recording({.title = std::string(1, char('b' + i)), .ended_ago = (9 - i) * kDay});
    // Also sets the count of readings back to 0 for this case.
    disk_ = FakeDisk{c.percents};
    LogLines log;
    run();
    EXPECT_EQ(titles(), c.left) << c.percents.back();
    EXPECT_EQ(disk_.readings, c.readings) << c.percents.back();
    // The warning depends on the first reading alone: 95% used gives 5.0% free, and exactly 90%
    // gives no warning.
    EXPECT_EQ(log.has(base::LogLevel::warn, "CRITICAL: Low disk space (5.0% free)!"), c.percents.front() > 90.0);
  }
}

TEST_F(StorageCleanupTest, EmergencyRuleNeedsAutomaticCleanup) {
  setting("keep_recordings_days", "null");
  setting("auto_cleanup_enabled", "false");
  disk_.percents = {95.0};
  for (int i = 0; i < 5; ++i) recording({.title = std::string(1, char('a' + i)), .ended_ago = (9 - i) * kDay});
  LogLines log;
  run();
  EXPECT_EQ(titles(), "a;b;c;d;e");
  // The warning does not depend on the switch; only the deletions do.
  EXPECT_TRUE(log.has(base::LogLevel::warn, "CRITICAL: Low disk space (5.0% free)!"));
}

TEST_F(StorageCleanupTest, SizeRefreshStoresTheFileLengthAndKeepsTheSizeOfAMissingFile) {
  setting("keep_recordings_days", "null");
  recording({.title = "stale", .ended_ago = kDay, .size_bytes = 5});
  recording({.title = "unknown", .ended_ago = kDay, .size_bytes = std::nullopt});
  recording({.title = "missing", .ended_ago = kDay, .size_bytes = 777, .file = false});
  recording({.title = "running", .ended_ago = kDay, .status = "recording", .size_bytes = 5});
  run();
  // Files on disk are 10 bytes long, so a wrong or NULL size becomes 10. The missing file leaves
  // 777 alone, and the running recording keeps 5 although its file has 10 bytes too.
  EXPECT_EQ(rows("SELECT program_title, size_bytes FROM dvr_recordings ORDER BY id"),
            "stale|10;unknown|10;missing|777;running|5");
}

TEST_F(StorageCleanupTest, OnlyRegularVideoFilesAreRemovedAndOtherPathsLoseOnlyTheirRow) {
  setting("keep_recordings_days", "30");
  const fs::path target = recordings_ / "real.ts";
  std::ofstream(target) << "video";
  const fs::path link = recordings_ / "link.ts";
  fs::create_symlink(target, link);
  const fs::path notes = recordings_ / "notes.txt";
  // Carries a video extension but is a directory, the counterpart of notes.txt, which is a regular
  // file with another extension.
  const fs::path folder = recordings_ / "folder.mkv";
  fs::create_directory(folder);
  for (const auto& path : {fs::path("/etc/hostname"), link, notes, folder})
    recording({.title = path.filename().string(), .ended_ago = 40 * kDay, .path = path.string()});
  // The extension is compared without regard to case, so this file is deleted like a lower-case
  // one.
  recording({.title = "upper", .ended_ago = 40 * kDay, .path = (recordings_ / "UPPER.MP4").string()});
  LogLines log;

  run();

  // All five rows are past the retention and go, whether or not their file could be removed.
  EXPECT_EQ(titles(), "");
  EXPECT_TRUE(fs::exists("/etc/hostname"));
  // Neither the link nor the file it points to is removed, although the target is a regular .ts
  // file in the recordings folder.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_TRUE(fs::exists(notes));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(fs::exists(recordings_ / "UPPER.MP4"));
  EXPECT_TRUE(log.has(base::LogLevel::warn, "Kept file /etc/hostname of recording"));
  EXPECT_TRUE(log.has(base::LogLevel::warn, "Kept file " + link.string() + " of recording"));
}

TEST_F(StorageCleanupTest, RowsNamingFilesOutsideTheFolderLoseOnlyTheirRowAndAreNotMeasured) {
  setting("keep_recordings_days", "30");
  const fs::path outside = folder_.path() / "outside";
  fs::create_directories(outside);
  for (const char* name : {"film.mp4", "via-link.mkv", "dotdot.ts", "secret.ts"})
    std::ofstream(outside / name) << "someone's twelve";
  // Gives the folder a way out: rec/out/via-link.mkv looks like a path inside it but resolves to
  // the outside folder. The ".." path below does the same without a link, so comparing the path's
  // text with the folder's would accept both.
  fs::create_directory_symlink(outside, recordings_ / "out");
  // `.file = false` keeps the helper from writing to the path; the outside files were already made
  // above.
  recording({.title = "outside", .ended_ago = 40 * kDay, .file = false, .path = (outside / "film.mp4").string()});
  recording({.title = "link", .ended_ago = 40 * kDay, .file = false,
             .path = (recordings_ / "out" / "via-link.mkv").string()});
  recording({.title = "dotdot", .ended_ago = 40 * kDay, .file = false,
             .path = (recordings_ / ".." / "outside" / "dotdot.ts").string()});
  // Not old enough to go: its stored size must not become the outside file's.
  recording({.title = "recent", .ended_ago = kDay, .size_bytes = 1000, .file = false,
             .path = (outside / "secret.ts").string()});
  // An ordinary recording inside the folder. Its file has to go, which shows that the age rule was
  // at work while the outside files stayed.
  recording({.title = "old", .ended_ago = 40 * kDay});

  run();

  EXPECT_EQ(titles(), "recent");
  // Measuring the outside file would have stored its 16 bytes here.
  EXPECT_EQ(rows("SELECT size_bytes FROM dvr_recordings"), "1000");
  for (const char* name : {"film.mp4", "via-link.mkv", "dotdot.ts", "secret.ts"})
    EXPECT_TRUE(fs::exists(outside / name)) << name;
  EXPECT_FALSE(fs::exists(file_of("old")));
}

TEST_F(StorageCleanupTest, AFailingDiskReadingEndsThePassBeforeAnyDeletion) {
  setting("keep_recordings_days", "30");
  recording({.title = "old", .ended_ago = 40 * kDay});
  // Built by hand because run() takes an error as a test failure, while here the reader's error is
  // expected back unchanged.
  CleanupManager cleanup(
      db(), zelmo::testing::desktop_set_folder(recordings_),
      [](const fs::path&) -> std::expected<DiskInfo, std::string> {
        return std::unexpected(std::string("Could not determine disk info for path"));
      },
      [] { return kNow; });
  EXPECT_EQ(cleanup.run_storage_cleanup(), std::unexpected(std::string("Could not determine disk info for path")));
  // 40 days is past the retention of 30, so the row survives only because the disk is read before
  // the age rule.
  EXPECT_EQ(titles(), "old");
}

// What `df` reports as the size of the volume holding `path`, in bytes.
std::uint64_t df_total_bytes(const fs::path& path) {
  // -B1 prints the size in bytes and tail drops the heading line.
  const std::string command = "df -B1 --output=size '" + path.string() + "' | tail -n 1";
  // pclose runs on every way out of the function; unique_ptr does not call it for a null pipe.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  // 0 stands for a failed reading; the caller asserts a size above 0.
  if (!pipe) return 0;
  char line[64] = {};
  if (!std::fgets(line, sizeof line, pipe.get())) return 0;
  // stoull skips the blanks df uses to align the column.
  return std::stoull(line);
}

// `df`'s "Use%" of the volume holding `path` (rounded up, as df does); -1 when
// df could not be read.
int df_use_percent(const fs::path& path) {
  const std::string command = "df --output=pcent '" + path.string() + "' | tail -n 1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return -1;
  char line[64] = {};
  if (!std::fgets(line, sizeof line, pipe.get())) return -1;
  // atoi stops at the percent sign, so " 21%" gives 21.
  return std::atoi(line);
}

TEST(DiskInfoOf, CountsReservedBlocksAsNeitherUsedNorAvailable) {
  // Blocks of 4 KiB: the volume's f_blocks, f_bfree and f_bavail, then the
  // blocks used and available and the share used.
  struct Case {
    const char* name;
    std::uint64_t blocks, free, available;
    std::uint64_t used, usable_left;
    double percent;
  };
  // Used is blocks less free, and the share is used / (used + available): 1000 - 600 = 400 blocks,
  // and 400 / (400 + 550) is 42.1%. With only the reserve left, 950 / 950 is 100% although 50
  // blocks are free. A volume of no blocks gives 0 and no division by zero. More free than blocks
  // must not wrap around: used becomes 0 and available is cut to the 100 blocks there are.
  const Case cases[] = {
      // 73 used and 652 kept back for root: df says 21%, while counting the
      // reserve as used said 72.5%.
      {"mostly reserved", 1000, 927, 275, 73, 275, 73.0 / 348 * 100},
      {"five percent reserved", 1000, 600, 550, 400, 550, 400.0 / 950 * 100},
      {"nothing reserved", 1000, 250, 250, 750, 250, 75.0},
      {"empty", 1000, 1000, 950, 0, 950, 0.0},
      {"full but the reserve", 1000, 50, 0, 950, 0, 100.0},
      {"full", 1000, 0, 0, 1000, 0, 100.0},
      {"zero-sized", 0, 0, 0, 0, 0, 0.0},
      {"more free than blocks", 100, 200, 300, 0, 100, 0.0},
  };
  constexpr std::uint64_t kBlock = 4096;
  for (const auto& c : cases) {
    const DiskInfo info =
        disk_info_of({.fragment_size = kBlock, .blocks = c.blocks, .free = c.free, .available = c.available});
    EXPECT_EQ(info.total_bytes, c.blocks * kBlock) << c.name;
    EXPECT_EQ(info.used_bytes, c.used * kBlock) << c.name;
    EXPECT_EQ(info.available_bytes, c.usable_left * kBlock) << c.name;
    EXPECT_DOUBLE_EQ(info.usage_percent, c.percent) << c.name;
  }
}

TEST(DiskSpaceOf, AgreesWithDfOnTheShareUsed) {
  zelmo::testing::TempFolder folder;
  const int expected = df_use_percent(folder.path());
  ASSERT_GE(expected, 0);
  auto info = disk_space_of(folder.path());
  ASSERT_TRUE(info.has_value()) << info.error();
  // Other programs write to the volume between the two readings.
  EXPECT_NEAR(std::ceil(info->usage_percent), expected, 1.0) << info->usage_percent;
}

TEST(DiskSpaceOf, ReadsTheVolumeOfTheFolderOrOfItsNearestExistingAncestor) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  zelmo::testing::TempFolder shm_parent;  // only to reuse its clean-up
  // Borrows the unique name of the temporary folder, so runs side by side do not meet in /dev/shm.
  const fs::path folder = fs::path("/dev/shm") / shm_parent.path().filename();
  fs::create_directory(folder);
  const auto expected = df_total_bytes(folder);
  ASSERT_GT(expected, 0u);
  // The second path lacks its last two levels, so the reading has to climb to `folder` to find the
  // volume.
  for (const auto& path : {folder, folder / "IPTV-Recordings" / "not-yet"}) {
    auto info = disk_space_of(path);
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->total_bytes, expected) << path;
    EXPECT_LE(info->usable_bytes(), info->total_bytes);
    EXPECT_GE(info->usage_percent, 0.0);
    EXPECT_LE(info->usage_percent, 100.0);
  }
  EXPECT_FALSE(fs::exists(folder / "IPTV-Recordings")) << "the folder is not created";
  fs::remove_all(folder);
  // Gone again: its nearest ancestor, /dev/shm, is still its own volume.
  EXPECT_EQ(disk_space_of(folder / "a")->total_bytes, expected);
  // An empty path has no ancestor to fall back on and answers the error.
  EXPECT_EQ(disk_space_of(""), std::unexpected(std::string("Could not determine disk info for path")));
}

}  // namespace storage_cleanup_test
}  // namespace zelmo::dvr
