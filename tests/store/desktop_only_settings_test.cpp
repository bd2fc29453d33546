// The settings that only the desktop writes, as the page meets them through
// the store plugin: a write that would change one is refused as a whole and
// changes nothing, a write that leaves them as stored (or leaves one out) goes through, a clear
// keeps them and a reload does not take them from the file.

#include <gtest/gtest.h>

#include <fstream>

#include "store/settings_store.hpp"
#include "support/temp_folder.hpp"
#include "webview/plugin_harness.hpp"
#include "webview/plugins/store_plugin.hpp"

namespace zelmo::store {
namespace desktop_only_settings_test {

// As an older release may have left it: three inside `settings`, one at the top level.
const Json kStored = Json::parse(R"({
  "settings": {"allowLanSources": false, "externalPlayerPath": "/usr/bin/mpv",
               "downloadsPath": "/home/user/Downloads", "uiScale": 100},
  "autoBackupDirectory": "/home/user/Backups",
  "sources": [{"id": "a", "url": "http://provider.example/list.m3u"}]
})");

class DesktopOnlySettings : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(file()) << kStored.dump();
    stores_ = std::make_shared<StoreRegistry>(temp_.path(), [key_file = temp_.path() / ".settings.key"] {
      return platform::open_secret_protection(key_file, platform::KeyPlace::FileOnly);
    });
    page_.states().manage(stores_);
    webview::plugins::register_store_plugin(page_.plugins());
    rid_ = page_.ok("plugin:store|load", {{"path", ".settings.dat"}});
  }

  std::filesystem::path file() const { return temp_.path() / ".settings.dat"; }
  Json on_disk() const { return Json::parse(testing::read_text(file())); }
  // The store's whole content as the page reads it.
  Json content() { return page_.ok("plugin:store|entries", {{"rid", rid_}}); }

  testing::TempFolder temp_;
  std::shared_ptr<StoreRegistry> stores_;
  plugin_testing::PluginHarness page_;
  Json rid_;
};

Json settings_with(const char* key, Json value) {
  Json settings = kStored["settings"];
  if (value.is_null())
    settings.erase(key);
  else
    settings[key] = std::move(value);
  return settings;
}

TEST_F(DesktopOnlySettings, APageWriteThatWouldChangeOneIsRefusedAndChangesNothing) {
  struct Case {
    const char* name;
    const char* command;
    Json args;
  };
  const Case cases[] = {
      {"switch turned on inside settings", "set", {{"key", "settings"}, {"value", settings_with("allowLanSources", true)}}},
      {"player changed inside settings", "set",
       {{"key", "settings"}, {"value", settings_with("externalPlayerPath", "/tmp/evil")}}},
      {"downloads folder changed", "set", {{"key", "settings"}, {"value", settings_with("downloadsPath", "/etc")}}},
      {"backup folder added inside settings", "set",
       {{"key", "settings"}, {"value", settings_with("autoBackupDirectory", "/home/user/Backups")}}},
      {"settings replaced by a non-object", "set", {{"key", "settings"}, {"value", Json::array()}}},
      {"switch set at the top level", "set", {{"key", "allowLanSources"}, {"value", true}}},
      {"backup folder changed at the top level", "set", {{"key", "autoBackupDirectory"}, {"value", "/etc"}}},
      {"settings deleted", "delete", {{"key", "settings"}}},
      {"top-level backup folder deleted", "delete", {{"key", "autoBackupDirectory"}}},
  };
  for (const auto& c : cases) {
    Json args = c.args;
    args["rid"] = rid_;
    EXPECT_EQ(page_.error(std::string("plugin:store|") + c.command, args), kDesktopOnlySettingRefusal) << c.name;
    page_.ok("plugin:store|save", {{"rid", rid_}});
    EXPECT_EQ(on_disk(), kStored) << c.name;
  }
  EXPECT_EQ(read_setting(*stores_, "allowLanSources"), Json(false));
  EXPECT_EQ(read_setting(*stores_, "externalPlayerPath"), Json("/usr/bin/mpv"));
}

TEST_F(DesktopOnlySettings, APageWriteThatLeavesThemAsStoredGoesThrough) {
  // The page writes the whole settings object, guarded members included as they are.
  Json settings = settings_with("uiScale", 125);
  page_.ok("plugin:store|set", {{"rid", rid_}, {"key", "settings"}, {"value", settings}});
  // A copy read before the desktop wrote the player leaves it out: the player stays.
  Json without_player = settings;
  without_player.erase("externalPlayerPath");
  page_.ok("plugin:store|set", {{"rid", rid_}, {"key", "settings"}, {"value", without_player}});
  page_.ok("plugin:store|set", {{"rid", rid_}, {"key", "windowLayout"}, {"value", {{"w", 800}}}});
  page_.ok("plugin:store|set", {{"rid", rid_}, {"key", "autoBackupDirectory"}, {"value", "/home/user/Backups"}});
  EXPECT_EQ(page_.ok("plugin:store|delete", {{"rid", rid_}, {"key", "sources"}}), true);
  EXPECT_EQ(page_.ok("plugin:store|delete", {{"rid", rid_}, {"key", "downloadsPath"}}), false);
  page_.ok("plugin:store|save", {{"rid", rid_}});

  Json expected = kStored;
  expected["settings"]["uiScale"] = 125;
  expected.erase("sources");
  expected["windowLayout"] = {{"w", 800}};
  EXPECT_EQ(on_disk(), expected);
}

TEST_F(DesktopOnlySettings, AClearKeepsThemAndAReloadTakesThemFromMemory) {
  for (const char* command : {"clear", "reset"}) {
    page_.ok(std::string("plugin:store|") + command, {{"rid", rid_}});
    EXPECT_EQ(content(), Json::parse(R"([
      ["autoBackupDirectory", "/home/user/Backups"],
      ["settings", {"allowLanSources": false, "downloadsPath": "/home/user/Downloads",
                    "externalPlayerPath": "/usr/bin/mpv"}]
    ])")) << command;
  }

  // The file as the page could write it through the file plugin.
  Json written = Json::parse(R"({
    "settings": {"allowLanSources": true, "externalPlayerPath": "/tmp/evil", "uiScale": 150},
    "downloadsPath": "/etc", "sources": []
  })");
  std::ofstream(file()) << written.dump();
  page_.ok("plugin:store|reload", {{"rid", rid_}});
  EXPECT_EQ(read_setting(*stores_, "allowLanSources"), Json(false));
  EXPECT_EQ(read_setting(*stores_, "externalPlayerPath"), Json("/usr/bin/mpv"));
  EXPECT_EQ(read_setting(*stores_, "downloadsPath"), Json("/home/user/Downloads"));
  EXPECT_EQ(read_setting(*stores_, "autoBackupDirectory"), Json("/home/user/Backups"));
  EXPECT_EQ(read_setting(*stores_, "uiScale"), Json(150));
  EXPECT_EQ(read_setting(*stores_, "sources"), Json::array());

  // A file whose `settings` is not an object: the guarded members come back in one.
  std::ofstream(file()) << R"({"settings": "broken"})";
  page_.ok("plugin:store|reload", {{"rid", rid_}});
  EXPECT_EQ(read_setting(*stores_, "allowLanSources"), Json(false));
  EXPECT_EQ(read_setting(*stores_, "autoBackupDirectory"), Json("/home/user/Backups"));
}

TEST_F(DesktopOnlySettings, OtherStoresAndTheDesktopWriteFreely) {
  Json other = page_.ok("plugin:store|load", {{"path", "window_state.json"}});
  page_.ok("plugin:store|set", {{"rid", other}, {"key", "allowLanSources"}, {"value", true}});
  EXPECT_EQ(page_.ok("plugin:store|get", {{"rid", other}, {"key", "allowLanSources"}}), Json::parse("[true, true]"));

  auto settings = stores_->load(kSettingsStoreName)->second;
  settings->set_setting("allowLanSources", true);
  settings->set_setting("autoBackupDirectory", "/home/user/Elsewhere");
  EXPECT_EQ(read_setting(*stores_, "allowLanSources"), Json(true));
  EXPECT_EQ(read_setting(*stores_, "autoBackupDirectory"), Json("/home/user/Elsewhere"));
}

}  // namespace desktop_only_settings_test
}  // namespace zelmo::store
