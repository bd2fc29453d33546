// A provider download follows the user's `allowLanSources` and never reaches
// the desktop's own listening ports: a playlist on this machine (a server on
// 127.0.0.1 here) downloads only while local sources are allowed. It sends a
// user agent, and it ends by its deadline however the provider trickles.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/address_rules.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"
#include "net/provider_fetch.hpp"

namespace zelmo::net {
namespace {

using Json = nlohmann::json;
using zelmo::testing::LoopbackHttpServer;

class ProviderFetch : public ::testing::Test {
 protected:
  ProviderFetch() {
    harness_.states.manage(stores_);
    harness_.states.manage(own_ports_);
  }

  store::KeyValueStore& settings() { return *stores_->load(store::kSettingsStoreName)->second; }

  std::expected<std::string, std::string> fetch(const std::string& path) {
    ProviderRequest request{.url = server_.url(path), .max_bytes = 1024};
    return fetch_text(network_of(harness_.app), request);
  }

  LoopbackHttpServer server_{zelmo::testing::sample_route};
  zelmo::testing::TempFolder folder_;
  std::shared_ptr<store::StoreRegistry> stores_ = std::make_shared<store::StoreRegistry>(folder_.path(), [this] {
    return platform::open_secret_protection(folder_.path() / ".settings.key", platform::KeyPlace::FileOnly);
  });
  std::shared_ptr<platform::OwnListeningPorts> own_ports_ = std::make_shared<platform::OwnListeningPorts>();
  zelmo::testing::CommandHarness harness_;
};

TEST_F(ProviderFetch, ThePolicyFollowsTheSettingWhereverItIsStored) {
  struct Case {
    const char* name;
    Json settings;             // the `settings` member; null: absent
    Json top_level;            // a top-level `allowLanSources`; null: absent
    bool allowed;
  };
  const Case cases[] = {
      {"nothing stored", nullptr, nullptr, false},
      {"on in settings", {{"allowLanSources", true}}, nullptr, true},
      {"off in settings", {{"allowLanSources", false}}, true, false},
      {"on at the top level", {{"uiScale", 100}}, true, true},
      {"not a boolean", {{"allowLanSources", "true"}}, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings().clear();
    if (!c.settings.is_null()) settings().set("settings", c.settings);
    if (!c.top_level.is_null()) settings().set("allowLanSources", c.top_level);
    EXPECT_EQ(address_policy(harness_.app).allow_local_network, c.allowed);
  }
  own_ports_->add(4321);
  EXPECT_EQ(address_policy(harness_.app).own_ports, std::vector<std::uint16_t>{4321});
}

TEST_F(ProviderFetch, APlaylistOnThisMachineDownloadsOnlyWhileAllowed) {
  auto refused = fetch("/final");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "Network error: Connection refused by policy: 127.0.0.1 is a local address (turn on local network "
            "sources in the settings to allow it)");
  EXPECT_TRUE(server_.requests().empty());

  settings().set("settings", {{"allowLanSources", true}});
  EXPECT_EQ(fetch("/moved").value_or("failed"), "arrived");
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(ProviderFetch, SendsTheDefaultUserAgentUnlessTheSourceHasItsOwn) {
  settings().set("settings", {{"allowLanSources", true}});
  struct Case {
    std::optional<std::string> given;
    std::string sent;
  };
  const Case cases[] = {
      {std::nullopt, "VLC/3.0.18 LibVLC/3.0.18"},
      {"", "VLC/3.0.18 LibVLC/3.0.18"},
      {" \t ", "VLC/3.0.18 LibVLC/3.0.18"},
      {"MyPlayer/2.1", "MyPlayer/2.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.value_or("(none)"));
    ProviderRequest request{.url = server_.url("/final"), .user_agent = c.given, .max_bytes = 1024};
    auto body = fetch_text(network_of(harness_.app), request);
    ASSERT_TRUE(body.has_value()) << body.error();
    EXPECT_EQ(server_.requests().back().header("User-Agent"), c.sent);
  }
}

// A provider that never goes silent long enough to count as stalled is still
// cut off once the whole download passes its deadline.
TEST_F(ProviderFetch, AProviderThatKeepsTricklingIsCutOffAtTheDeadline) {
  settings().set("settings", {{"allowLanSources", true}});
  LoopbackHttpServer trickle([](const LoopbackHttpServer::Request&) {
    LoopbackHttpServer::Response response;
    response.body = "#EXTM3U\n";
    response.producer = [](std::string& piece) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      piece = "#";
      return true;  // until the client goes away
    };
    return response;
  });
  ProviderRequest request{.url = trickle.url("/list.m3u"), .max_bytes = 1024 * 1024};
  request.deadline = std::chrono::milliseconds(400);
  const auto started = std::chrono::steady_clock::now();
  std::size_t received = 0;
  auto done = fetch_streaming(network_of(harness_.app), request, [&received](std::string_view chunk) {
    received += chunk.size();
    return ChunkVerdict::more;
  });
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), "The provider's answer took longer than 0.4 seconds");
  EXPECT_GT(received, 8u);  // bytes kept coming: no stall
  EXPECT_GE(took, std::chrono::milliseconds(400));
  EXPECT_LT(took, std::chrono::seconds(10));
}

// The bound holds for what the client unpacks: an answer sent compressed
// that unpacks beyond it is refused as too large once unpacked, not as a
// failure of the network; a plain one as larger than the bound.
TEST_F(ProviderFetch, AnAnswerBeyondTheBoundSaysWhetherItGrewWhenUnpacked) {
  settings().set("settings", {{"allowLanSources", true}});
  const std::string bomb = zelmo::testing::gzip_repeated(std::string(64 * 1024, 'x'), 64);  // 4 MB unpacked
  LoopbackHttpServer server([&](const LoopbackHttpServer::Request& request) {
    LoopbackHttpServer::Response response;
    if (request.target == "/packed") {
      response.headers = {{"Content-Encoding", "gzip"}};
      response.body = bomb;
    } else {
      response.body = std::string(4 * 1024 * 1024, 'x');
    }
    return response;
  });
  struct Case {
    const char* path;
    std::string error;
  } cases[] = {
      {"/packed", "The provider's answer was too large once unpacked"},
      {"/plain", "The provider's answer is larger than 1 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_LT(bomb.size(), 1024u * 1024);
    ProviderRequest request{.url = server.url(c.path), .max_bytes = 1024 * 1024};
    auto done = fetch_text(network_of(harness_.app), request);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), c.error);
  }
}

}  // namespace
}  // namespace zelmo::net
