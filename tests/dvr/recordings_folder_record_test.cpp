// The recordings folder the recorder writes into and deletes from is the
// one the desktop set: a `storage_path` the page wrote into the library
// through its SQL connection is neither recorded into nor deleted from, the
// desktop's own folder is, and a folder set before the desktop kept a record
// of it is adopted once at start.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "dvr/dvr_commands.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_files.hpp"
#include "dvr/recording_task.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/dvr_library_test.hpp"
#include "support/log_lines.hpp"
#include "webview/plugin_harness.hpp"
#include "webview/plugins/sql_plugin.hpp"

namespace zelmo::dvr {
// This file's own namespace: the tests of a folder compile as one unit.
namespace recordings_folder_record_test {

namespace fs = std::filesystem;
using Json = nlohmann::json;

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class RecordingsFolderRecordTest : public zelmo::testing::DvrLibraryTest {
 protected:
  void SetUp() override {
    DvrLibraryTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(default_);
    stores_ = std::make_shared<store::StoreRegistry>(folder_.path() / "settings", [this] {
      return platform::open_secret_protection(folder_.path() / "settings" / ".settings.key",
                                              platform::KeyPlace::FileOnly);
    });
    state_->library = std::make_shared<store::LibraryDatabase>(store::LibraryDatabase{db()});
    state_->folder_record = RecordingsFolderRecord::in(stores_);
    harness_.states.manage(state_);
    register_dvr_commands(harness_.table);
    webview::plugins::register_sql_plugin(page_.plugins(), [this]() -> std::expected<fs::path, std::string> {
      return folder_.path();
    });
    page_.ok("plugin:sql|load", {{"db", kDb}});
  }

  // A statement of the page, through its own SQL connection.
  void page_sql(const std::string& query, Json values) {
    page_.ok("plugin:sql|execute", {{"db", kDb}, {"query", query}, {"values", std::move(values)}});
  }
  void page_sets_folder(const fs::path& folder) {
    page_sql("INSERT OR REPLACE INTO dvr_settings (key, value) VALUES ('storage_path', $1)", {folder.string()});
  }
  void page_adds_recording(std::int64_t id, const fs::path& file, const fs::path& thumbnail) {
    page_sql("INSERT INTO dvr_recordings (id, schedule_id, file_path, filename, channel_name, program_title, "
             "scheduled_start, scheduled_end, actual_start, created_at, status, thumbnail_path) "
             "VALUES ($1, 1, $2, 'f', 'c', 't', 1, 2, 1, 1, 'completed', $3)",
             {id, file.string(), thumbnail.string()});
  }
  // What choose_recordings_folder writes.
  void desktop_sets_folder(const fs::path& folder) {
    ASSERT_TRUE(set_storage_path(db(), folder.string()));
    ASSERT_TRUE(store::write_setting(*stores_, kRecordingsFolderSetting, folder.string()));
  }

  // The folder a new recording goes to.
  fs::path recording_folder() {
    auto recorder = Recorder::create(
        db(), [](const DvrEventPayload&) -> std::expected<void, std::string> { return {}; }, FfmpegSearch{},
        default_, state_->folder_record);
    EXPECT_TRUE(recorder) << recorder.error();
    if (!recorder) return {};
    auto folder = recordings_dir_from_settings(**recorder);
    EXPECT_TRUE(folder) << folder.error();
    return folder ? *folder : fs::path();
  }

  bool delete_recording(std::int64_t id) {
    auto answer = harness_.call("delete_recording", {{"id", id}, {"deleteFile", true}});
    EXPECT_TRUE(answer) << answer.error();
    return answer.has_value();
  }

  static constexpr const char* kDb = "sqlite:zelmo.db";
  fs::path default_ = folder_.path() / "default";
  fs::path home_ = folder_.path() / "home";
  std::shared_ptr<store::StoreRegistry> stores_;
  zelmo::testing::CommandHarness harness_;
  plugin_testing::PluginHarness page_;
  std::shared_ptr<DvrState> state_ = std::make_shared<DvrState>();
};

TEST_F(RecordingsFolderRecordTest, AFolderThePageWroteIsNeitherDeletedFromNorRecordedInto) {
  write_file(home_ / "film.mkv", "the user's own film");
  write_file(home_ / ".thumbnails" / "1.jpg", "the user's picture");
  page_sets_folder(home_);
  page_adds_recording(1, home_ / "film.mkv", home_ / ".thumbnails" / "1.jpg");

  ASSERT_TRUE(delete_recording(1));
  EXPECT_TRUE(fs::exists(home_ / "film.mkv"));
  EXPECT_TRUE(fs::exists(home_ / ".thumbnails" / "1.jpg"));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM dvr_recordings"), "0");
  EXPECT_EQ(recording_folder(), default_);

  // Also over a record of another folder: only the same folder counts. A
  // folder that is not there is not made, and the refusal is logged once,
  // escaped.
  desktop_sets_folder(folder_.path() / "chosen");
  const fs::path made_up = home_ / "new\nline";
  page_sets_folder(made_up);
  zelmo::testing::LogLines logs;
  EXPECT_EQ(recording_folder(), default_);
  EXPECT_EQ(recording_folder(), default_);
  EXPECT_FALSE(fs::exists(made_up));
  EXPECT_EQ(logs.count(base::LogLevel::warn, "home/new\\nline\""), 1u);
}

TEST_F(RecordingsFolderRecordTest, TheFolderTheDesktopSetIsUsed) {
  const fs::path chosen = folder_.path() / "chosen";
  desktop_sets_folder(chosen);
  write_file(chosen / "show.ts", "a recording");
  write_file(chosen / ".thumbnails" / "1.jpg", "its picture");
  page_adds_recording(1, chosen / "show.ts", chosen / ".thumbnails" / "1.jpg");

  EXPECT_EQ(recording_folder(), chosen);
  ASSERT_TRUE(delete_recording(1));
  EXPECT_FALSE(fs::exists(chosen / "show.ts"));
  EXPECT_FALSE(fs::exists(chosen / ".thumbnails" / "1.jpg"));
}

TEST_F(RecordingsFolderRecordTest, AFolderSetBeforeTheRecordIsAdoptedOnceAtStart) {
  struct Case {
    const char* name;
    std::optional<std::string> record;        // before the start
    std::optional<std::string> storage_path;  // in the library at the start
    std::string recorded;                     // the record after it
    bool honoured;                            // whether the library's folder is used
  };
  const std::string old_folder = (folder_.path() / "old").string();
  const Case cases[] = {
      {"an upgrade keeps the user's folder", std::nullopt, old_folder, old_folder, true},
      {"no folder yet: the default is recorded", std::nullopt, std::nullopt, "", false},
      {"a record stays as it is", std::string(""), old_folder, "", false},
      {"the same folder stays in use", old_folder, old_folder, old_folder, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM dvr_settings");
    auto settings = stores_->load(store::kSettingsStoreName)->second;
    settings->clear();
    if (c.record) settings->set_setting(kRecordingsFolderSetting, *c.record);
    if (c.storage_path) page_sets_folder(*c.storage_path);

    adopt_recordings_folder(db(), *stores_);
    EXPECT_EQ(store::read_setting(*stores_, kRecordingsFolderSetting), Json(c.recorded));
    EXPECT_EQ(recording_folder(), c.honoured ? fs::path(old_folder) : default_);

    // Once recorded, what the page writes later is not adopted at the next start.
    page_sets_folder(home_);
    adopt_recordings_folder(db(), *stores_);
    EXPECT_EQ(store::read_setting(*stores_, kRecordingsFolderSetting), Json(c.recorded));
    EXPECT_EQ(recording_folder(), default_);
  }
}

}  // namespace recordings_folder_record_test
}  // namespace zelmo::dvr
