// The start's notices and the way out of a damaged library, as the page
// calls them: real settings files and real library files spoilt as a crash,
// a bad disk or a stray program would spoil them.

#include <gtest/gtest.h>

#include <fstream>

#include "app/start_notices.hpp"
#include "platform/secret_protection.hpp"
#include "store/db_health.hpp"
#include "store/dvr_database.hpp"
#include "store/settings_store.hpp"
#include "store/sqlite.hpp"
#include "support/command_harness.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::app {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Spoils real library and settings files and checks what the page's notice commands report and
// move. open_as_at_start stores the outcome of opening in opening_, which the harness also holds
// for the commands, so a test runs it before library_notice or start_new_library. The settings
// notice works on the same folder, through the store registry. The first test skips the commands
// and asks library_damage directly.
class StartNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    register_start_notice_commands(harness_.table);
    harness_.states.manage(std::make_shared<store::StoreRegistry>(folder(), [key = folder() / ".settings.key"] {
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    }));
    harness_.states.manage(opening_);
  }
  const std::filesystem::path& folder() const { return temp_.path(); }
  std::filesystem::path library() const { return folder() / store::kLibraryFileName; }

  // A library as the program leaves it, with enough rows to span many pages.
  void make_library() {
    {
      // The inner block closes the connection and the database before the journal check. SQLite
      // folds the write-ahead log into the main file and deletes it when the last connection
      // closes cleanly, so the library file alone then holds all rows and can be copied or spoilt
      // on its own.
      auto database = store::init_dvr_database(folder());
      ASSERT_TRUE(database) << database.error().message;
      auto connection = database->get_connection();
      ASSERT_TRUE(connection);
      // 3000 rows with a 200-character channel name come to at least 600,000 bytes, so a cut or a
      // zeroed stretch hits pages in use.
      ASSERT_TRUE((*connection)->exec(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
          "INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, "
          "scheduled_end, created_at) SELECT 's', 'c' || i, printf('%.200c', 'x'), 'Show ' || i, i, i + 1, i FROM n"));
    }
    ASSERT_FALSE(std::filesystem::exists(library().string() + "-wal"));
  }

  // The start-up's opening, as the set-up routine runs it.
  void open_as_at_start() {
    if (store::init_dvr_database(folder())) {
      opening_->finish(std::nullopt);
      return;
    }
    auto damage = store::library_damage(library());
    // A failed opening without found damage also finishes with nullopt, so that value means no
    // damage to report, not that the library opened.
    opening_->finish(damage ? std::optional(LibraryOpening::Damage{library(), *damage}) : std::nullopt);
  }

  testing::TempFolder temp_;
  testing::CommandHarness harness_;
  std::shared_ptr<LibraryOpening> opening_ = std::make_shared<LibraryOpening>();
};

TEST_F(StartNotices, ADamagedLibraryIsToldKeptAsItIsAndMovedAsideOnlyWhenAsked) {
  make_library();
  const auto size = std::filesystem::file_size(library());
  struct Spoil {
    const char* what;
    void (*apply)(const std::filesystem::path&, std::uintmax_t);
  };
  const Spoil spoils[] = {
      {"header overwritten",
       [](const std::filesystem::path& file, std::uintmax_t) {
         // Opening for reading and writing keeps the rest of the file; the 32 bytes replace the
         // signature SQLite looks for at the start.
         std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
         out.write("this is no database file at all!", 32);
       }},
      {"cut short", [](const std::filesystem::path& file, std::uintmax_t whole) { std::filesystem::resize_file(file, whole / 3); }},
      {"pages zeroed",
       [](const std::filesystem::path& file, std::uintmax_t whole) {
         std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
         // Skips the first 4096 bytes, so the header survives and the damage lies deeper. In a
         // file of 600,000 bytes the zeros would run from 4096 up to 304,096, leaving the size
         // unchanged.
         out.seekp(4096);
         std::string zeros(static_cast<std::size_t>(whole / 2), '\0');
         out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
       }},
  };
  std::string sound = testing::read_text(library());
  for (const auto& spoil : spoils) {
    SCOPED_TRACE(spoil.what);
    // Each spoil gets its own copy of the sound library, so damage does not add up and the
    // original stays whole for the check after the loop.
    testing::TempFolder other;
    std::filesystem::path file = other.path() / store::kLibraryFileName;
    std::ofstream(file, std::ios::binary) << sound;
    spoil.apply(file, size);
    std::string spoilt = testing::read_text(file);

    auto damage = store::library_damage(file);
    ASSERT_TRUE(damage);
    EXPECT_FALSE(damage->empty());
    // Compared inside EXPECT_TRUE, so a mismatch does not print two whole binary files.
    EXPECT_TRUE(testing::read_text(file) == spoilt);  // the check changes nothing
  }
  EXPECT_FALSE(store::library_damage(library()));
  EXPECT_FALSE(store::library_damage(folder() / "absent.db"));
}

TEST_F(StartNotices, TheDamagedLibraryOfThisStartIsMovedAsideWithItsJournals) {
  make_library();
  {
    std::fstream out(library(), std::ios::in | std::ios::out | std::ios::binary);
    out.write("this is no database file at all!", 32);
  }
  std::string spoilt = testing::read_text(library());
  // Runs after the spoiling and before the journal is written, so this opening does not meet the
  // made-up journal bytes.
  open_as_at_start();
  // A journal beside it (a crash's) goes with it.
  std::ofstream(library().string() + "-wal", std::ios::binary) << "journal bytes";

  auto notice = harness_.call("library_notice", Json::object());
  ASSERT_TRUE(notice) << notice.error();
  EXPECT_EQ((*notice)["file"], "zelmo.db");
  EXPECT_EQ((*notice)["folder"], folder().string());
  EXPECT_EQ((*notice)["reason"], "file is not a database");
  EXPECT_TRUE(testing::read_text(library()) == spoilt);  // told, and still as it was

  auto moved = harness_.call("start_new_library", Json::object());
  ASSERT_TRUE(moved) << moved.error();
  std::string kept = (*moved)["keptAs"];
  EXPECT_TRUE(kept.starts_with("zelmo.db.unreadable-")) << kept;
  EXPECT_TRUE(testing::read_text(folder() / kept) == spoilt);
  EXPECT_EQ(testing::read_text(folder() / (kept + "-wal")), "journal bytes");
  EXPECT_FALSE(std::filesystem::exists(library()));
  EXPECT_FALSE(std::filesystem::exists(library().string() + "-wal"));

  // The next start makes a new library beside the kept one.
  EXPECT_TRUE(store::init_dvr_database(folder()));
  EXPECT_TRUE(testing::read_text(folder() / kept) == spoilt);
}

TEST_F(StartNotices, ALibraryThatOpenedIsNeverMoved) {
  make_library();
  // Read before the opening, so the comparison at the end covers both the opening and the refused
  // command.
  std::string sound = testing::read_text(library());
  open_as_at_start();
  auto notice = harness_.call("library_notice", Json::object());
  ASSERT_TRUE(notice) << notice.error();
  EXPECT_TRUE(notice->is_null());
  EXPECT_FALSE(harness_.call("start_new_library", Json::object()));
  EXPECT_TRUE(testing::read_text(library()) == sound);
}

TEST_F(StartNotices, TheSettingsFileKeptAsideIsToldOnce) {
  // The JSON breaks off inside the sources array, so parsing fails although the theme is complete.
  // The kept copy must hold this partial text byte for byte.
  std::ofstream(folder() / ".settings.dat") << R"({"settings": {"theme": "dark"}, "sources": [)";
  auto notice = harness_.call("settings_file_notice", Json::object());
  ASSERT_TRUE(notice) << notice.error();
  ASSERT_TRUE(notice->is_object()) << notice->dump();
  EXPECT_EQ((*notice)["why"], "unreadable");
  EXPECT_EQ((*notice)["folder"], folder().string());
  std::string kept = (*notice)["keptAs"];
  EXPECT_TRUE(kept.starts_with(".settings.dat.unreadable-")) << kept;
  EXPECT_EQ(testing::read_text(folder() / kept), R"({"settings": {"theme": "dark"}, "sources": [)");
  // A notice already told is a normal case: the second call succeeds and answers null instead of
  // failing.
  auto again = harness_.call("settings_file_notice", Json::object());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->is_null());
}

}  // namespace
}  // namespace zelmo::app
