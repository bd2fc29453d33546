// Following a stream URL's redirects before casting, against an HTTP server
// on 127.0.0.1.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "cast/cast_commands.hpp"
#include "cast/cast_resolve.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::cast {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpServer;

// The server is on this machine: reached only with local sources allowed.
net::Network loopback_allowed(platform::HttpClient& http) {
  // Most tests here resolve through this network. The one that passes a default policy instead is
  // refused for the same loopback server, so the policy alone makes the difference.
  return net::network_on(http, {}, platform::AddressPolicy{.allow_local_network = true});
}

// The tests pass bare paths such as "/edge/stream.m3u8" as `to`, so the resolver has to complete
// each one against the URL it has just requested before it can follow it.
LoopbackHttpServer::Response redirect(std::string to) {
  LoopbackHttpServer::Response response;
  response.status = 302;
  response.reason = "Found";
  response.headers.emplace_back("Location", std::move(to));
  return response;
}

TEST(CastResolve, follows_redirects_to_the_final_url_whatever_its_status) {
  LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
    if (request.target.starts_with("/hop/")) {
      // Skips the five characters of "/hop/" and counts down: /hop/10 redirects to /hop/9 and so
      // on, and /hop/0 answers without a redirect. The number in the URL is therefore the number
      // of redirects to follow.
      const int left = std::stoi(request.target.substr(5));
      return left == 0 ? LoopbackHttpServer::Response{} : redirect("/hop/" + std::to_string(left - 1));
    }
    if (request.target == "/live") return redirect("/edge/stream.m3u8");
    // An error status without a redirect still ends the chain. Resolving only finds the address,
    // so the 404 must not turn into an error.
    if (request.target == "/gone") {
      LoopbackHttpServer::Response missing;
      missing.status = 404;
      missing.reason = "Not Found";
      return missing;
    }
    return LoopbackHttpServer::Response{};
  });
  platform::HttpClient http;
  EXPECT_EQ(resolve_cast_url(loopback_allowed(http), server.url("/live"), CastResolveOptions{}),
            server.url("/edge/stream.m3u8"));
  EXPECT_EQ(resolve_cast_url(loopback_allowed(http), server.url("/gone"), CastResolveOptions{}), server.url("/gone"));
  EXPECT_EQ(resolve_cast_url(loopback_allowed(http), server.url("/hop/10"), CastResolveOptions{}),
            server.url("/hop/0"));

  // Eleven redirects are one more than the ten that succeeded above, so these two cases pin the
  // limit from both sides.
  auto too_many = resolve_cast_url(loopback_allowed(http), server.url("/hop/11"), CastResolveOptions{});
  ASSERT_FALSE(too_many);
  EXPECT_TRUE(too_many.error().starts_with("Failed to resolve URL: ")) << too_many.error();
}

TEST(CastResolve, sends_the_given_user_agent_or_the_receivers) {
  LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{}; });
  platform::HttpClient http;
  CastResolveOptions options;
  // An empty user agent counts as none given: the first request must carry the same default as the
  // third, where the option is reset.
  options.user_agent = "";
  ASSERT_TRUE(resolve_cast_url(loopback_allowed(http), server.url("/a"), options));
  options.user_agent = "VLC/3.0";
  ASSERT_TRUE(resolve_cast_url(loopback_allowed(http), server.url("/b"), options));
  options.user_agent.reset();
  ASSERT_TRUE(resolve_cast_url(loopback_allowed(http), server.url("/c"), options));
  // The server keeps requests in order of arrival, so indexes 0, 1 and 2 belong to /a, /b and /c.
  // Exactly three also means that each call sent a single request.
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("User-Agent"), "Mozilla/5.0 (compatible; Chromecast)");
  EXPECT_EQ(requests[1].header("User-Agent"), "VLC/3.0");
  EXPECT_EQ(requests[2].header("User-Agent"), "Mozilla/5.0 (compatible; Chromecast)");
}

TEST(CastResolve, a_server_that_never_answers_fails_at_the_limit) {
  LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
    LoopbackHttpServer::Response silent;
    silent.silent = true;
    return silent;
  });
  platform::HttpClient http;
  CastResolveOptions options;
  // The limit is 300 ms, while the check below allows 10 seconds. The wide margin keeps a slow
  // machine from failing the test and still catches a resolver that ignores the limit.
  options.total_timeout = 300ms;
  const auto started = std::chrono::steady_clock::now();
  auto answer = resolve_cast_url(loopback_allowed(http), server.url("/slow"), options);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Failed to resolve URL: ")) << answer.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(CastResolve, only_http_addresses_the_user_allows) {
  platform::HttpClient http;
  struct Case {
    const char* url;
  } cases[] = {{"file:///etc/passwd"}, {"not a url"}, {"rtsp://127.0.0.1/x"}};
  // Loopback is allowed here, so the rtsp URL is refused for its scheme and not for its address.
  for (const auto& c : cases) {
    auto answer = resolve_cast_url(loopback_allowed(http), c.url, CastResolveOptions{});
    ASSERT_FALSE(answer) << c.url;
    EXPECT_TRUE(answer.error().starts_with("Failed to resolve URL: ")) << answer.error();
  }
  // This machine only when the user allowed local network sources.
  LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{}; });
  // The URL is the kind that resolves elsewhere, but the default policy does not allow the local
  // network. The empty request list below shows that the refusal comes before anything is sent.
  auto refused = resolve_cast_url(net::network_on(http, {}, {}), server.url("/x"), CastResolveOptions{});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("refused by policy"), std::string::npos) << refused.error();
  EXPECT_TRUE(server.requests().empty());
}

// With the user's LAN sources allowed, as the stream would be played.
TEST(CastResolve, the_command_follows_the_users_lan_setting) {
  testing::TempFolder folder;
  testing::CommandHarness harness;
  harness.states.manage(std::make_shared<store::StoreRegistry>(folder.path(), [key = folder.path() / ".settings.key"] {
    return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
  }));
  register_cast_commands(harness.table);
  LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
    return request.target == "/live" ? redirect("/final") : LoopbackHttpServer::Response{};
  });

  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command runs and needs the setting.
  std::ofstream(folder.path() / ".settings.dat") << nlohmann::json{{"settings", {{"allowLanSources", true}}}}.dump();
  // A null `userAgent` must be accepted like an option left unset.
  auto resolved = harness.call("cast_resolve_url", {{"url", server.url("/live")}, {"userAgent", nullptr}});
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(*resolved, commands::AnswerJson(server.url("/final")));

  // The LAN setting is still on, so it opens local addresses but no other schemes, and the
  // resolver's error text reaches the page.
  auto file = harness.call("cast_resolve_url", {{"url", "file:///etc/passwd"}});
  ASSERT_FALSE(file);
  EXPECT_TRUE(file.error().starts_with("Failed to resolve URL: ")) << file.error();
}

}  // namespace
}  // namespace zelmo::cast
