#pragma once
// What the player's tests on real media share: the media served from
// 127.0.0.1, the command harness with the player commands, a settings store
// naming the engine (local network sources on), and the log of player events.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/secret_protection.hpp"
#include "player/player_commands.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/loopback_http_server.hpp"
#include "support/player_events.hpp"
#include "support/temp_folder.hpp"
#include "support/test_media.hpp"

namespace zelmo::testing {

class PlayerFixture : public ::testing::Test {
 protected:
  // Call from SetUp with the engine the test drives; the caller's SetUp
  // returns when it failed (`HasFatalFailure`), as nothing else is set up.
  void set_up_player(const std::string& engine) {
    if (!test_media().made()) GTEST_FAIL() << "ffmpeg could not make the test media: " << test_media().failure();
    player::register_player_commands(harness_.table);
    stores_ = std::make_shared<store::StoreRegistry>(folder_.path(), [key = folder_.path() / ".settings.key"] {
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    });
    set_settings({{"playerEngine", engine}});
    harness_.states.manage(stores_);
  }

  void TearDown() override {
    (void)call("mpv_kill", nlohmann::json::object());
    harness_.runtime.shutdown();
  }

  // The media is served from 127.0.0.1, which a player reaches only with
  // local network sources on: on unless the test says otherwise.
  void set_settings(nlohmann::json settings) {
    if (settings.is_object() && !settings.contains("allowLanSources")) settings["allowLanSources"] = true;
    stores_->load(store::kSettingsStoreName)->second->set("settings", settings);
  }

  commands::CommandResult call(const std::string& name, nlohmann::json args) {
    return harness_.call(name, std::move(args));
  }

  // With a started engine: one property under two names, the last pair of
  // the list winning; then a list whose pairs around one the player takes
  // are refused (the first by the page's option rule, the last by the
  // engine), every pair tried. Answers the refusal's text.
  std::string expect_properties_in_list_order() {
    using Json = nlohmann::json;
    auto pairs = [&](Json list) { return call("mpv_set_properties", {{"properties", std::move(list)}}); };
    EXPECT_TRUE(pairs(Json::array({Json::array({"volume", 70}), Json::array({"options/volume", 30})})));
    EXPECT_EQ(*call("mpv_get_property", {{"name", "volume"}}), 30.0);
    auto refused = pairs(Json::array(
        {Json::array({"volume", "loud"}), Json::array({"sub-pos", 80}), Json::array({"aid", "abc"})}));
    EXPECT_EQ(*call("mpv_get_property", {{"name", "sub-pos"}}), 80);
    EXPECT_EQ(*call("mpv_get_property", {{"name", "volume"}}), 30.0);
    return refused ? std::string() : refused.error();
  }

  TempFolder folder_;
  LoopbackHttpServer server_{[](const LoopbackHttpServer::Request& r) { return test_media().serve(r); }};
  CommandHarness harness_;
  EventLog log_{harness_.events};
  std::shared_ptr<store::StoreRegistry> stores_;
};

}  // namespace zelmo::testing
