// The desktop's controls of the settings the page may not write: each asks
// the user in the desktop's own dialog (here a scripted one that records what
// it was asked), writes the answer to the settings file and answers the
// setting as it stands.

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "app/guarded_settings_commands.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_files.hpp"
#include "dvr/storage_cleanup.hpp"
#include "local_media/library_folders.hpp"
#include "platform/fs_scope.hpp"
#include "platform/secret_protection.hpp"
#include "remote/remote_commands.hpp"
#include "remote/remote_server.hpp"
#include "store/library_database.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/remote_options.hpp"
#include "support/sql_rows.hpp"
#include "support/temp_folder.hpp"
#include "webview/plugins/scripted_dialogs.hpp"

namespace zelmo::app {
namespace guarded_settings_commands_test {

using Json = nlohmann::json;
using webview::plugins::ScriptedDialogs;

// Scripted answers, and what each dialog showed.
class RecordingDialogs final : public webview::plugins::DialogBackend {
 public:
  explicit RecordingDialogs(const Json& answers) : script_(answers) {}

  std::expected<Json, std::string> pick_file(const webview::plugins::FileDialogOptions& options, bool saving) override {
    files.push_back(options);
    return script_.pick_file(options, saving);
  }
  std::expected<webview::plugins::ButtonRole, std::string> choose_button(
      const webview::plugins::MessageDialog& dialog) override {
    messages.push_back(dialog);
    return script_.choose_button(dialog);
  }
  std::expected<bool, std::string> confirm(const webview::plugins::MessageDialog& dialog) override {
    messages.push_back(dialog);
    return script_.confirm(dialog);
  }

  std::vector<webview::plugins::FileDialogOptions> files;
  std::vector<webview::plugins::MessageDialog> messages;

 private:
  ScriptedDialogs script_;
};

class GuardedSettingsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", (folder_.path() / "data").c_str(), 1);
    register_guarded_settings_commands(harness_.table);
    stores_ = std::make_shared<store::StoreRegistry>(folder_.path(), [key = folder_.path() / ".settings.key"] {
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    });
    harness_.states.manage(stores_);
  }
  void TearDown() override { harness_.runtime.shutdown(); }

  RecordingDialogs& answer_with(const Json& answers) {
    auto dialogs = std::make_shared<RecordingDialogs>(answers);
    harness_.states.manage<webview::plugins::DialogBackend>(dialogs);
    return *dialogs;
  }
  Json ok(const char* command, Json args = Json::object()) {
    auto answer = harness_.call(command, std::move(args));
    EXPECT_TRUE(answer) << command << ": " << (answer ? "" : answer.error());
    return answer ? Json(*answer) : Json();
  }
  // The saved file, and its `settings`.
  Json saved_file() const { return Json::parse(testing::read_text(folder_.path() / ".settings.dat"), nullptr, false); }
  Json saved() const {
    Json file = saved_file();
    return file.is_object() ? file.value("settings", Json()) : Json();
  }

  testing::TempFolder folder_;
  testing::CommandHarness harness_;
  std::shared_ptr<store::StoreRegistry> stores_;
};

TEST_F(GuardedSettingsCommands, TheSwitchGoesOnOnlyAfterTheUserSaidYes) {
  auto& dialogs = answer_with(Json::array({false, true}));
  EXPECT_EQ(ok("set_allow_lan_sources", {{"allow", true}}), false);
  EXPECT_EQ(store::read_setting(*stores_, "allowLanSources"), std::nullopt);
  EXPECT_EQ(saved(), Json());

  EXPECT_EQ(ok("set_allow_lan_sources", {{"allow", true}}), true);
  EXPECT_EQ(store::read_setting(*stores_, "allowLanSources"), Json(true));
  EXPECT_EQ(saved(), Json({{"allowLanSources", true}}));
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[1].message, kAllowLanQuestion);

  // Off narrows what sources may reach: no question (the script has no answer left).
  EXPECT_EQ(ok("set_allow_lan_sources", {{"allow", false}}), false);
  EXPECT_EQ(saved(), Json({{"allowLanSources", false}}));
  EXPECT_EQ(dialogs.messages.size(), 2u);
}

TEST_F(GuardedSettingsCommands, ANoKeepsTheSwitchAsItWas) {
  stores_->load(store::kSettingsStoreName)->second->set_setting("allowLanSources", true);
  answer_with(Json::array({false}));
  // Asking again while on, and saying no, leaves it on: only the user's own "off" turns it off.
  EXPECT_EQ(ok("set_allow_lan_sources", {{"allow", true}}), true);
  EXPECT_EQ(store::read_setting(*stores_, "allowLanSources"), Json(true));
}

TEST_F(GuardedSettingsCommands, ThePlayerOptionsAreShownToTheUserBeforeTheyAreKept) {
  auto& dialogs = answer_with(Json::array({false, true}));
  const std::string options = "--fs --script=/tmp/page.lua";
  EXPECT_EQ(ok("set_external_player_args", {{"args", options}}), "");
  EXPECT_EQ(saved(), Json());
  EXPECT_EQ(ok("set_external_player_args", {{"args", options}}), options);
  EXPECT_EQ(saved(), Json({{"externalPlayerArgs", options}}));
  ASSERT_EQ(dialogs.messages.size(), 2u);
  // The user sees exactly what they allow.
  EXPECT_EQ(dialogs.messages[1].message, std::string(kExternalPlayerArgsQuestion) + "\n\n" + options);

  // The same text again, and clearing them, ask nothing (the script has no answer left).
  EXPECT_EQ(ok("set_external_player_args", {{"args", options}}), options);
  EXPECT_EQ(ok("set_external_player_args", {{"args", ""}}), "");
  EXPECT_EQ(saved(), Json({{"externalPlayerArgs", ""}}));
  EXPECT_EQ(dialogs.messages.size(), 2u);

  // The page cannot keep them itself.
  auto page_write = stores_->load(store::kSettingsStoreName)->second->set_from_page(
      "settings", Json({{"externalPlayerArgs", options}}));
  EXPECT_EQ(page_write, std::unexpected(std::string(store::kDesktopOnlySettingRefusal)));
}

// The two option settings of the players: a text with an option the page may
// not set is refused before any question; the rest is kept after a yes.
TEST_F(GuardedSettingsCommands, ThePlayersOptionLinesAreJudgedThenShownBeforeTheyAreKept) {
  struct Case {
    const char* command;
    const char* key;
    std::string_view question;
  };
  auto& dialogs = answer_with(Json::array({false, true, false, true}));
  for (const Case& c : {Case{"set_mpv_params", "mpvParams", kMpvParamsQuestion},
                        Case{"set_popout_mpv_params", "popoutMpvParams", kPopoutMpvParamsQuestion}}) {
    SCOPED_TRACE(c.command);
    stores_->load(store::kSettingsStoreName)->second->set_setting(c.key, "--cache=yes");
    dialogs.messages.clear();
    for (const char* refused : {"--volume=50\n--scripts=/tmp/page.lua", "--log-file=/home/u/.bashrc",
                                "  # a note\n--input-ipc-server=/tmp/s"}) {
      auto answer = harness_.call(c.command, {{"params", refused}});
      ASSERT_FALSE(answer) << refused;
      EXPECT_TRUE(answer.error().starts_with("This player option cannot be set from the page: ")) << answer.error();
    }
    EXPECT_EQ(dialogs.messages.size(), 0u);
    EXPECT_EQ(store::read_setting(*stores_, c.key), Json("--cache=yes"));

    const std::string options = "--hwdec=no\n--network-timeout=10";
    EXPECT_EQ(ok(c.command, {{"params", options}}), "--cache=yes");
    EXPECT_EQ(ok(c.command, {{"params", options}}), options);
    EXPECT_EQ(store::read_setting(*stores_, c.key), Json(options));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].message, std::string(c.question) + "\n\n" + options);
    // Clearing asks nothing (the script has no answer left).
    EXPECT_EQ(ok(c.command, {{"params", ""}}), "");
    EXPECT_EQ(dialogs.messages.size(), 2u);

    // The page cannot keep them itself, with every other setting as it is.
    auto& file = *stores_->load(store::kSettingsStoreName)->second;
    Json settings = file.get("settings").value_or(Json::object());
    settings[c.key] = "--scripts=/tmp/page.lua";
    EXPECT_EQ(file.set_from_page("settings", settings), std::unexpected(std::string(store::kDesktopOnlySettingRefusal)));
  }
}

TEST_F(GuardedSettingsCommands, ChoosersWriteThePickedPathAndACancelKeepsTheOldOne) {
  const std::string player = (folder_.path() / "player").string();
  const std::string downloads = (folder_.path() / "downloads").string();
  const std::string backups = (folder_.path() / "backups").string();
  std::filesystem::create_directories(downloads);
  std::filesystem::create_directories(backups);
  auto& dialogs = answer_with(Json::array({player, downloads, backups, nullptr, nullptr, nullptr}));

  EXPECT_EQ(ok("choose_external_player"), player);
  EXPECT_EQ(ok("choose_downloads_folder"), downloads);
  EXPECT_EQ(ok("choose_backup_folder"), backups);
  const Json chosen = {{"externalPlayerPath", player}, {"downloadsPath", downloads}, {"autoBackupDirectory", backups}};
  EXPECT_EQ(saved(), chosen);
  // A picked folder joins the file-system scope; the player program does not.
  EXPECT_TRUE(platform::app_fs_scope().check(downloads).has_value());
  EXPECT_TRUE(platform::app_fs_scope().check(backups).has_value());
  EXPECT_FALSE(platform::app_fs_scope().check(player).has_value());

  // Cancelled: each opens at the path it holds and keeps it.
  EXPECT_EQ(ok("choose_external_player"), player);
  EXPECT_EQ(ok("choose_downloads_folder"), downloads);
  EXPECT_EQ(ok("choose_backup_folder"), backups);
  EXPECT_EQ(saved(), chosen);

  ASSERT_EQ(dialogs.files.size(), 6u);
  const bool directory[] = {false, true, true};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(dialogs.files[i].directory, directory[i]) << i;
    EXPECT_EQ(dialogs.files[i].default_path, std::nullopt) << i;
    EXPECT_EQ(dialogs.files[i + 3].directory, directory[i]) << i;
  }
  EXPECT_EQ(dialogs.files[3].default_path, player);
  EXPECT_EQ(dialogs.files[4].default_path, downloads);

  // Back to the default backup folder, without a dialog.
  EXPECT_EQ(ok("use_default_backup_folder"), "");
  EXPECT_EQ(store::read_setting(*stores_, "autoBackupDirectory"), Json(""));
  EXPECT_EQ(dialogs.files.size(), 6u);
}

TEST_F(GuardedSettingsCommands, AnAnswerThatIsNoPathChangesNothing) {
  answer_with(Json::array({Json::array({"/a", "/b"})}));
  auto answer = harness_.call("choose_downloads_folder", Json::object());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), R"(not a dialog answer: ["/a","/b"])");
  EXPECT_EQ(store::read_setting(*stores_, "downloadsPath"), std::nullopt);
}

TEST_F(GuardedSettingsCommands, TheRecordingsFolderChooserWritesTheLibraryAndItsRecord) {
  auto database = store::init_dvr_database(folder_.path() / "library");
  ASSERT_TRUE(database) << database.error().message;
  harness_.states.manage(std::make_shared<store::LibraryDatabase>(store::LibraryDatabase{*database}));
  const std::string written_by_page = (folder_.path() / "home").string();
  ASSERT_TRUE(dvr::set_storage_path(*database, written_by_page));
  const std::string chosen = (folder_.path() / "recordings").string();
  std::filesystem::create_directories(chosen);
  auto& dialogs = answer_with(Json::array({chosen, nullptr}));
  auto storage_path = [&] {
    return testing::sql_rows(*database, "SELECT value FROM dvr_settings WHERE key = 'storage_path'");
  };

  // Opened at the folder in use: the default one, as the page's folder has no record.
  EXPECT_EQ(ok("choose_recordings_folder"), chosen);
  EXPECT_EQ(storage_path(), chosen);
  // The record stands at the file's top level, beside the page's own `settings`.
  EXPECT_EQ(saved_file(), Json({{"recordingsFolder", chosen}}));
  // Cancelled: opened at the chosen folder, which stays.
  EXPECT_EQ(ok("choose_recordings_folder"), chosen);
  EXPECT_EQ(storage_path(), chosen);
  EXPECT_EQ(saved_file(), Json({{"recordingsFolder", chosen}}));
  ASSERT_EQ(dialogs.files.size(), 2u);
  EXPECT_TRUE(dialogs.files[0].directory);
  EXPECT_EQ(dialogs.files[0].default_path, dvr::default_recordings_folder().value().string());
  EXPECT_EQ(dialogs.files[1].default_path, chosen);

  // The page cannot write the record itself.
  auto settings = stores_->load(store::kSettingsStoreName)->second;
  EXPECT_EQ(settings->set_from_page("settings", {{"recordingsFolder", written_by_page}}),
            std::unexpected(std::string(store::kDesktopOnlySettingRefusal)));
  EXPECT_EQ(settings->set_from_page("recordingsFolder", written_by_page),
            std::unexpected(std::string(store::kDesktopOnlySettingRefusal)));
  EXPECT_EQ(store::read_setting(*stores_, dvr::kRecordingsFolderSetting), Json(chosen));
}

TEST_F(GuardedSettingsCommands, ALibraryFolderIsTheOneTheUserPickedAndItIsKeptForReading) {
  platform::FsScope scope([] { return std::vector<std::filesystem::path>{}; },
                          platform::FsScope::ReservedList([] { return std::vector<platform::FsScope::Reserved>{}; }));
  const auto list = folder_.path() / "data" / "library_folders.list";
  auto folders = std::make_shared<local_media::LibraryFolders>(list, scope);
  harness_.states.manage(folders);
  const auto films = folder_.path() / "Films";
  std::filesystem::create_directories(films);
  std::ofstream(films / "film.mkv") << "x";
  auto& dialogs = answer_with(Json::array({(films / "").string(), nullptr, (films / "film.mkv").string()}));

  // The page says which kind of folder it asks for; the answer is the folder as listed.
  EXPECT_EQ(ok("pick_library_folder", {{"title", "Select a folder of Movies"}}), films.string());
  EXPECT_EQ(folders->folders(), std::vector<std::string>{films.string()});
  EXPECT_EQ(Json::parse(testing::read_text(list)), Json::array({films.string()}));
  EXPECT_TRUE(scope.open_in_library((films / "film.mkv").string(), O_RDONLY));
  // For reading only: nothing there is written or removed through the scope.
  EXPECT_FALSE(scope.open((films / "film.mkv").string(), O_WRONLY));
  EXPECT_FALSE(scope.entry((films / "new.mkv").string()));

  // Cancelled, and an answer that is a file: the list stays as it was.
  EXPECT_EQ(ok("pick_library_folder"), nullptr);
  auto file = harness_.call("pick_library_folder", Json::object());
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "not a folder: " + (films / "film.mkv").string());
  EXPECT_EQ(folders->folders(), std::vector<std::string>{films.string()});

  ASSERT_EQ(dialogs.files.size(), 3u);
  EXPECT_EQ(dialogs.files[0].title, "Select a folder of Movies");
  EXPECT_EQ(dialogs.files[1].title, std::string(kLibraryFolderTitle));
  for (const auto& shown : dialogs.files) EXPECT_TRUE(shown.directory);
}

TEST_F(GuardedSettingsCommands, ABackupFolderChosenInAnEarlierRunIsReachableAgainAtStart) {
  const std::string kept = (folder_.path() / "kept-backups").string();
  const std::string gone = (folder_.path() / "gone-backups").string();
  std::filesystem::create_directories(kept);
  ASSERT_TRUE(store::write_setting(*stores_, "autoBackupDirectory", kept));
  EXPECT_FALSE(platform::app_fs_scope().check(kept).has_value());
  admit_chosen_backup_folder(*stores_);
  EXPECT_TRUE(platform::app_fs_scope().check(kept).has_value());

  // A folder that no longer exists admits nothing.
  ASSERT_TRUE(store::write_setting(*stores_, "autoBackupDirectory", gone));
  admit_chosen_backup_folder(*stores_);
  EXPECT_FALSE(platform::app_fs_scope().check(gone).has_value());
}

// Opening the phone remote puts a listener on the network: only after the
// user's yes in the desktop's own dialog, however the page asks.
TEST_F(GuardedSettingsCommands, ThePhoneRemoteOpensOnlyAfterTheUserSaidYes) {
  remote::register_remote_commands(harness_.table);
  auto server =
      std::make_shared<remote::RemoteServer>(harness_.app, testing::loopback_remote_options(folder_.path() / "remote"));
  harness_.states.manage(server);
  install_remote_opening(harness_.app);
  auto& dialogs = answer_with(Json::array({false, false, true}));
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const auto port = probe.local_endpoint().port();
  probe.close();

  // Straight to the start, and through the switch: a no leaves nothing listening and nothing saved.
  auto refused = harness_.call("web_serve_start", {{"port", port}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), remote::kRemoteNotAllowed);
  EXPECT_EQ(ok("set_remote_control_enabled", {{"enabled", true}}), false);
  EXPECT_EQ(server->status()["running"], false);
  EXPECT_EQ(saved(), Json());
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[0].message, kRemoteOpenQuestion);
  EXPECT_EQ(dialogs.messages[1].message, kRemoteOpenQuestion);

  // The page cannot say yes for the user, in either place of the file.
  auto settings = stores_->load(store::kSettingsStoreName)->second;
  for (const auto& [key, value] : {std::pair{std::string("settings"), Json({{"remoteControlEnabled", true}})},
                                   std::pair{std::string("remoteControlEnabled"), Json(true)}})
    EXPECT_EQ(settings->set_from_page(key, value), std::unexpected(std::string(store::kDesktopOnlySettingRefusal)))
        << key;

  EXPECT_EQ(ok("set_remote_control_enabled", {{"enabled", true}}), true);
  EXPECT_EQ(saved(), Json({{"remoteControlEnabled", true}}));
  // Allowed: the starts ask nothing more (the script has no answer left).
  EXPECT_EQ(ok("web_serve_start", {{"port", port}})["running"], true);
  EXPECT_EQ(dialogs.messages.size(), 3u);

  // Off asks nothing, keeps it off at the next start and closes the listener.
  EXPECT_EQ(ok("set_remote_control_enabled", {{"enabled", false}}), false);
  EXPECT_EQ(saved(), Json({{"remoteControlEnabled", false}}));
  EXPECT_EQ(server->status()["running"], false);
  EXPECT_EQ(dialogs.messages.size(), 3u);
  EXPECT_FALSE(harness_.call("web_serve_start", {{"port", port}}).has_value());
  EXPECT_EQ(server->status()["running"], false);
  server->stop();
}

}  // namespace guarded_settings_commands_test
}  // namespace zelmo::app
