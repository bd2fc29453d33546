// The http plugin as the page drives it (fetch, fetch_send, fetch_read_body,
// cancels) against a loopback server, and where the page may connect.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.hpp"
#include "platform/address_rules.hpp"
#include "platform/http_client.hpp"
#include "platform/secret_protection.hpp"
#include "remote/remote_commands.hpp"
#include "store/settings_store.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"
#include "torrent/torrent_commands.hpp"
#include "webview/plugin_harness.hpp"
#include "webview/plugins/http_plugin.hpp"
#include "webview/plugins/store_plugin.hpp"

namespace zelmo::webview::plugins {
namespace {

using Json = nlohmann::json;
using testing::LoopbackHttpServer;

std::string base64(const std::string& bytes) { return base::to_base64(bytes); }

std::string unbase64(const std::string& text) { return base::from_base64(text).value_or("<not base64>"); }

class HttpPluginTest : public ::testing::Test {
 protected:
  // The test server is on this machine: local network sources are on, as a
  // user with a source on this machine has them.
  HttpPluginTest() {
    register_http_plugin(bridge.plugins());
    bridge.states().manage(stores);
    bridge.states().manage(own_ports);
    allow_local_sources(true);
  }

  void allow_local_sources(bool allowed) {
    stores->load(store::kSettingsStoreName)->second->set("settings", {{"allowLanSources", allowed}});
  }

  Json config(const std::string& path) {
    return Json{{"method", "GET"}, {"url", server.url(path)}, {"headers", Json::array()}, {"data", nullptr}};
  }

  // fetch then fetch_send: the response head.
  Json send(const Json& client_config) {
    Json rid = bridge.ok("plugin:http|fetch", {{"clientConfig", client_config}});
    return bridge.ok("plugin:http|fetch_send", {{"rid", rid}});
  }

  // Reads the body to its end, checking the chunk bound on the way.
  std::string read_body(const Json& rid) {
    std::string body;
    for (;;) {
      Json chunk = bridge.ok("plugin:http|fetch_read_body", {{"rid", rid}});
      if (!chunk.is_array()) return body;
      std::string bytes = unbase64(chunk[0].get<std::string>());
      EXPECT_LE(bytes.size(), 1024u * 1024u);
      body += bytes;
      if (chunk[1].get<bool>()) return body;
    }
  }

  LoopbackHttpServer server{testing::sample_route};
  testing::TempFolder folder;
  std::shared_ptr<store::StoreRegistry> stores = std::make_shared<store::StoreRegistry>(folder.path(), [this] {
    return platform::open_secret_protection(folder.path() / ".settings.key", platform::KeyPlace::FileOnly);
  });
  std::shared_ptr<platform::OwnListeningPorts> own_ports = std::make_shared<platform::OwnListeningPorts>();
  plugin_testing::PluginHarness bridge;
};

TEST_F(HttpPluginTest, AnswersStatusUrlHeadersAndBody) {
  struct Case {
    const char* path;
    int status;
    const char* status_text;
    const char* final_path;
    std::string body;
  };
  const Case cases[] = {
      {"/missing", 404, "Not Found", "/missing", "no such page"},
      {"/moved", 200, "OK", "/final", "arrived"},
      {"/gzip", 200, "OK", "/gzip", testing::compressible_text()},
      {"/large", 200, "OK", "/large", testing::large_body()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Json head = send(config(c.path));
    EXPECT_EQ(head["status"], c.status);
    EXPECT_EQ(head["statusText"], c.status_text);
    EXPECT_EQ(head["url"], server.url(c.final_path));
    ASSERT_TRUE(head["headers"].is_array());
    std::string body = read_body(head["rid"]);
    EXPECT_EQ(body.size(), c.body.size());
    EXPECT_TRUE(body == c.body);
    // The body's resource is gone once it has been read to the end.
    EXPECT_EQ(bridge.error("plugin:http|fetch_read_body", {{"rid", head["rid"]}}), "response body not found");
  }
}

TEST_F(HttpPluginTest, PassesThePagesHeadersAndData) {
  Json request = config("/echo");
  request["method"] = "POST";
  request["headers"] = Json::array({Json::array({"User-Agent", "ZelmoPage/2.5"}), Json::array({"X-Client", "ui"})});
  request["data"] = base64("name=value&x=1");
  Json head = send(request);
  EXPECT_EQ(read_body(head["rid"]), "POST name=value&x=1");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("User-Agent"), "ZelmoPage/2.5");
  EXPECT_EQ(seen[0].header("X-Client"), "ui");

  Json served = send(config("/final"));
  Json expected = Json::array({"X-Served-By", "loopback"});
  EXPECT_NE(std::find(served["headers"].begin(), served["headers"].end(), expected), served["headers"].end())
      << served["headers"].dump();
}

TEST_F(HttpPluginTest, RefusesOtherSchemesAndBadConfigs) {
  struct Case {
    Json config;
    const char* error;
  };
  const Case cases[] = {
      {{{"method", "GET"}, {"url", "file:///etc/passwd"}, {"headers", Json::array()}}, "scheme not allowed: file"},
      {{{"method", "GET"}, {"url", "ftp://127.0.0.1/"}, {"headers", Json::array()}}, "scheme not allowed: ftp"},
      {{{"method", "GET"}, {"url", 5}}, "url must be a string"},
      {{{"url", "http://127.0.0.1/"}, {"headers", Json::array({"User-Agent"})}},
       "headers must be a list of [name, value] pairs"},
      {{{"url", "http://127.0.0.1/"}, {"data", "not base64!"}}, "request data is not valid base64"},
  };
  for (const Case& c : cases) EXPECT_EQ(bridge.error("plugin:http|fetch", {{"clientConfig", c.config}}), c.error);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpPluginTest, CancelAnswersAWaitingSendAtOnce) {
  Json rid = bridge.ok("plugin:http|fetch", {{"clientConfig", config("/silent")}});
  auto sending = bridge.send("plugin:http|fetch_send", {{"rid", rid}});
  // The request reached the server, so the send is really waiting.
  while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(bridge.ok("plugin:http|fetch_cancel", {{"rid", rid}}), Json(nullptr));
  ASSERT_EQ(sending.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto answer = sending.get();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "Request cancelled");
}

TEST_F(HttpPluginTest, CancelBeforeSendAndCancelOfABody) {
  Json rid = bridge.ok("plugin:http|fetch", {{"clientConfig", config("/final")}});
  bridge.ok("plugin:http|fetch_cancel", {{"rid", rid}});
  EXPECT_EQ(bridge.error("plugin:http|fetch_send", {{"rid", rid}}), "Request cancelled");
  EXPECT_TRUE(server.requests().empty());

  Json head = send(config("/hold"));
  Json body_rid = head["rid"];
  Json first = bridge.ok("plugin:http|fetch_read_body", {{"rid", body_rid}});
  EXPECT_EQ(first, Json::array({base64("first"), false}));
  auto reading = bridge.send("plugin:http|fetch_read_body", {{"rid", body_rid}});
  EXPECT_EQ(bridge.ok("plugin:http|fetch_cancel_body", {{"rid", body_rid}}), Json(nullptr));
  ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto answer = reading.get();
  ASSERT_FALSE(answer.has_value());
  // Cancelled while waiting, or already gone when the read was taken up.
  EXPECT_TRUE(answer.error() == "Request cancelled" || answer.error() == "response body not found") << answer.error();
  EXPECT_EQ(bridge.error("plugin:http|fetch_read_body", {{"rid", body_rid}}), "response body not found");
}

// A body bound the page sets is applied by the desktop's read: an endless
// answer fails at the bound, and the server stops sending soon after, as
// the transfer is stopped there; a body of exactly the bound is whole.
TEST_F(HttpPluginTest, ABodyBoundStopsTheReadOfAnEndlessAnswer) {
  constexpr std::size_t kBound = 1024 * 1024;
  auto sent = std::make_shared<std::atomic<std::size_t>>(0);
  LoopbackHttpServer endless([sent](const LoopbackHttpServer::Request& request) {
    LoopbackHttpServer::Response response;
    if (request.target == "/exact") {
      response.body = std::string(kBound, 'x');
      return response;
    }
    response.producer = [sent](std::string& piece) {
      piece.assign(64 * 1024, 'x');
      *sent += piece.size();
      return true;  // until the client goes away
    };
    return response;
  });
  auto bounded = [&](const std::string& path, Json bound) {
    return Json{{"method", "GET"}, {"url", endless.url(path)}, {"maxBytes", std::move(bound)}};
  };

  Json body_rid = send(bounded("/endless", kBound))["rid"];
  std::size_t received = 0;
  std::string failure;
  for (int reads = 0; failure.empty() && reads < 100; ++reads) {
    auto chunk = bridge.call("plugin:http|fetch_read_body", {{"rid", body_rid}});
    if (!chunk) failure = chunk.error();
    else received += unbase64((*chunk)[0].get<std::string>()).size();
  }
  EXPECT_EQ(failure, std::string(kBodyTooLarge) + " (1048576 bytes)");
  EXPECT_LE(received, kBound);
  EXPECT_EQ(bridge.error("plugin:http|fetch_read_body", {{"rid", body_rid}}), "response body not found");
  // The transfer ended: what the server got out stops growing, well short
  // of what an unbounded read would have taken meanwhile.
  std::size_t before = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    before = *sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (*sent != before && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(*sent, before);
  // The bound, the engine's buffer and what the sockets hold on the way.
  EXPECT_LT(*sent, kBound + platform::kMaxBufferedBody + 24u * 1024 * 1024);

  Json exact = send(bounded("/exact", kBound));
  EXPECT_EQ(read_body(exact["rid"]).size(), kBound);
  EXPECT_EQ(bridge.error("plugin:http|fetch", {{"clientConfig", bounded("/exact", -1)}}),
            "maxBytes must be a number of bytes");
}

// Sends a hundred fetches to a server that reads each request and never
// answers, and waits until it has all of them.
std::vector<std::future<commands::CommandResult>> send_silent_fetches(plugin_testing::PluginHarness& bridge,
                                                                      LoopbackHttpServer& server, const Json& config,
                                                                      std::vector<Json>& rids) {
  constexpr std::size_t kFetches = 100;
  std::vector<std::future<commands::CommandResult>> sending;
  for (std::size_t i = 0; i < kFetches; ++i) {
    rids.push_back(bridge.ok("plugin:http|fetch", {{"clientConfig", config}}));
    sending.push_back(bridge.send("plugin:http|fetch_send", {{"rid", rids.back()}}));
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server.requests().size() < kFetches && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server.requests().size(), kFetches);
  return sending;
}

// Waiting fetches hold no thread of the task pool (two in this harness):
// the store's pool commands answer while a hundred of them wait, and a
// cancel still ends each one.
TEST_F(HttpPluginTest, WaitingFetchesLeaveTheTaskPoolFree) {
  register_store_plugin(bridge.plugins());
  std::vector<Json> rids;
  auto sending = send_silent_fetches(bridge, server, config("/silent"), rids);

  Json store = bridge.ok("plugin:store|load", {{"path", ".settings.dat"}});
  EXPECT_EQ(bridge.ok("plugin:store|save", {{"rid", store}}), Json(nullptr));
  for (auto& send : sending) EXPECT_NE(send.wait_for(std::chrono::seconds(0)), std::future_status::ready);

  for (std::size_t i = 0; i < rids.size(); ++i) {
    bridge.ok("plugin:http|fetch_cancel", {{"rid", rids[i]}});
    ASSERT_EQ(sending[i].wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto answer = sending[i].get();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Request cancelled");
  }
}

TEST_F(HttpPluginTest, EachFetchWithoutAResponseEndsAtTheHeadTimeout) {
  register_http_plugin(bridge.plugins(), {.head_timeout = std::chrono::milliseconds(300)});
  std::vector<Json> rids;
  auto sending = send_silent_fetches(bridge, server, config("/silent"), rids);
  for (auto& send : sending) {
    ASSERT_EQ(send.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto answer = send.get();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Request timed out: the server sent no response in time");
  }
}

// A body that stops arriving ends at the stall limit; the reads before it
// are answered as the data comes.
TEST_F(HttpPluginTest, AStalledBodyEndsAtTheStallLimit) {
  register_http_plugin(bridge.plugins(), {.stall_timeout = std::chrono::seconds(1)});
  Json body_rid = send(config("/hold"))["rid"];
  EXPECT_EQ(bridge.ok("plugin:http|fetch_read_body", {{"rid", body_rid}}), Json::array({base64("first"), false}));
  std::string stalled = bridge.error("plugin:http|fetch_read_body", {{"rid", body_rid}});
  EXPECT_NE(stalled.find("too slow"), std::string::npos) << stalled;
  EXPECT_EQ(bridge.error("plugin:http|fetch_read_body", {{"rid", body_rid}}), "response body not found");
}

// The page reaches this machine only while the user allows local network
// sources, and the desktop's own listening port never.
TEST_F(HttpPluginTest, ReachesThisMachineOnlyAsTheUserAllows) {
  allow_local_sources(false);
  EXPECT_EQ(bridge.error("plugin:http|fetch_send",
                         {{"rid", bridge.ok("plugin:http|fetch", {{"clientConfig", config("/final")}})}}),
            "Connection refused by policy: 127.0.0.1 is a local address (turn on local network sources in the "
            "settings to allow it)");
  EXPECT_TRUE(server.requests().empty());

  allow_local_sources(true);
  EXPECT_EQ(send(config("/final"))["status"], 200);
  EXPECT_EQ(server.requests().size(), 1u);

  std::string url = server.url("");
  own_ports->add(static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1))));
  std::string refusal = bridge.error("plugin:http|fetch_send",
                                     {{"rid", bridge.ok("plugin:http|fetch", {{"clientConfig", config("/final")}})}});
  EXPECT_NE(refusal.find("is the desktop's own service"), std::string::npos) << refusal;
  EXPECT_EQ(server.requests().size(), 1u);
}

// The torrent server, its helper scripts and the phone remote listen on
// this machine for the desktop alone: with local network sources on, the
// page still reaches none of them, however the address is written.
TEST_F(HttpPluginTest, NeverReachesTheDesktopsOwnServicesInAnySpelling) {
  torrent::manage_torrent_states(bridge.states());
  remote::manage_remote_server(bridge.app(), std::nullopt);
  const char* spellings[] = {"127.0.0.1",  "2130706433",         "0177.0.0.1",      "0x7f.1",
                             "127.1",      "[::ffff:127.0.0.1]", "[::ffff:7f00:1]", "[::127.0.0.1]",
                             "localhost",  "[::1]"};
  for (std::uint16_t port : {8090, 7000, 7001, 11470}) {
    for (const char* host : spellings) {
      std::string url = "http://" + std::string(host) + ":" + std::to_string(port) + "/";
      SCOPED_TRACE(url);
      Json request{{"method", "GET"}, {"url", url}};
      std::string refusal =
          bridge.error("plugin:http|fetch_send", {{"rid", bridge.ok("plugin:http|fetch", {{"clientConfig", request}})}});
      EXPECT_TRUE(refusal.starts_with(platform::kRefusedByPolicy)) << refusal;
      bool retired_form = std::string_view(host) == "[::127.0.0.1]";
      EXPECT_NE(refusal.find(retired_form ? "is not the address of a single host" : "is the desktop's own service"),
                std::string::npos)
          << refusal;
    }
  }
}

}  // namespace
}  // namespace zelmo::webview::plugins
