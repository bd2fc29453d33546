// The proxy environment: the five variables from the proxy settings, and the
// environment handed to child processes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "platform/proxy_environment.hpp"

namespace zelmo::platform {
namespace {

constexpr const char* kNoProxy = "localhost,127.0.0.1,::1,github.com,raw.githubusercontent.com";

nlohmann::json proxy_settings(nlohmann::json enabled, nlohmann::json server, nlohmann::json user = nullptr,
                              nlohmann::json password = nullptr) {
  nlohmann::json settings = {{"socks5ProxyEnabled", enabled}, {"socks5ProxyServer", server}};
  if (!user.is_null()) settings["socks5ProxyUsername"] = user;
  if (!password.is_null()) settings["socks5ProxyPassword"] = password;
  return settings;
}

TEST(ProxyEnvironment, UrlFromSettings) {
  struct Case {
    const char* name;
    nlohmann::json settings;
    std::optional<std::string> url;  // nothing: the variables are cleared
  } cases[] = {
      {"no user", proxy_settings(true, "127.0.0.1:1080"), "socks5h://127.0.0.1:1080"},
      {"scheme kept, trimmed, empty password", proxy_settings(true, "  socks5://10.0.0.2:9050  ", "alice", ""),
       "socks5://alice:@10.0.0.2:9050"},
      {"socks5h kept", proxy_settings(true, "socks5h://p.test:1", "u", "p"), "socks5h://u:p@p.test:1"},
      {"missing password counts as empty", proxy_settings(true, "h:1", "u"), "socks5h://u:@h:1"},
      {"non-string password counts as empty", proxy_settings(true, "h:1", "u", 5), "socks5h://u:@h:1"},
      {"password without user adds nothing", proxy_settings(true, "h:1", "", "secret"), "socks5h://h:1"},
      {"user name not trimmed", proxy_settings(true, "h:1", " u", "p"), "socks5h://%20u:p@h:1"},
      {"reserved characters encoded", proxy_settings(true, "h:1", "me@corp/x", "p@ss:w/rd"),
       "socks5h://me%40corp%2Fx:p%40ss%3Aw%2Frd@h:1"},
      {"disabled", proxy_settings(false, "h:1"), std::nullopt},
      {"enabled as text", proxy_settings("true", "h:1"), std::nullopt},
      {"enabled missing", nlohmann::json{{"socks5ProxyServer", "h:1"}}, std::nullopt},
      {"empty server", proxy_settings(true, ""), std::nullopt},
      {"whitespace server", proxy_settings(true, " \t "), std::nullopt},
      {"server not text", proxy_settings(true, 1080), std::nullopt},
      {"server with a NUL", proxy_settings(true, std::string("h:1\0x", 5)), std::nullopt},
      {"settings not an object", nlohmann::json::array(), std::nullopt},
      {"settings absent", nlohmann::json(nullptr), std::nullopt},
  };
  for (const auto& c : cases) {
    ProxyEnvironment environment = proxy_environment_from_settings(c.settings);
    EXPECT_EQ(environment.proxy_url, c.url) << c.name;
    if (!c.url) {
      EXPECT_TRUE(environment.variables.empty()) << c.name;
      EXPECT_EQ(environment.no_proxy, std::nullopt) << c.name;
      continue;
    }
    std::vector<std::pair<std::string, std::string>> expected = {{"ALL_PROXY", *c.url},
                                                                 {"http_proxy", *c.url},
                                                                 {"https_proxy", *c.url},
                                                                 {"NO_PROXY", kNoProxy},
                                                                 {"no_proxy", kNoProxy}};
    EXPECT_EQ(environment.variables, expected) << c.name;
    EXPECT_EQ(environment.no_proxy, kNoProxy) << c.name;
  }
}

TEST(ProxyEnvironment, ApplyReplacesTheVariablesOfChildProcessesAndNeverLogsTheLogin) {
  std::string path = "PATH=/usr/bin", old_all = "ALL_PROXY=socks5h://old:1", old_no = "no_proxy=old",
              upper = "HTTPS_PROXY=kept", tricky = "http_proxy_extra=kept";
  char* base[] = {path.data(), old_all.data(), old_no.data(), upper.data(), tricky.data(), nullptr};

  ActiveProxy proxy;
  ::testing::internal::CaptureStdout();
  proxy.apply(proxy_settings(true, " socks5://10.0.0.2:9050 ", "alice", "Topsecret-99"));
  std::string logged = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(logged.find("[Proxy] Applying SOCKS5 proxy environment variables (with credentials on server: "
                        "socks5://10.0.0.2:9050)"),
            std::string::npos);
  EXPECT_EQ(logged.find("Topsecret-99"), std::string::npos);
  EXPECT_EQ(logged.find("alice"), std::string::npos);
  EXPECT_EQ(proxy.current().proxy_url, "socks5://alice:Topsecret-99@10.0.0.2:9050");

  auto on = child_environment(base, proxy.current());
  std::vector<std::string> expected_on = {path,
                                          upper,
                                          tricky,
                                          "ALL_PROXY=socks5://alice:Topsecret-99@10.0.0.2:9050",
                                          "http_proxy=socks5://alice:Topsecret-99@10.0.0.2:9050",
                                          "https_proxy=socks5://alice:Topsecret-99@10.0.0.2:9050",
                                          std::string("NO_PROXY=") + kNoProxy,
                                          std::string("no_proxy=") + kNoProxy};
  EXPECT_EQ(on, expected_on);

  ::testing::internal::CaptureStdout();
  proxy.apply(proxy_settings(false, "10.0.0.2:9050"));
  logged = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(logged.find("[Proxy] SOCKS5 proxy disabled or empty. Clearing proxy environment variables."),
            std::string::npos);
  EXPECT_EQ(proxy.current().proxy_url, std::nullopt);
  EXPECT_EQ(child_environment(base, proxy.current()), (std::vector<std::string>{path, upper, tricky}));
}

// Start-up reads the settings on the pool: a request made before they are
// read waits for the user's proxy instead of leaving without it.
TEST(ProxyEnvironment, AnAwaitedApplyHoldsRequestsUntilItLands) {
  ActiveProxy proxy;
  proxy.await_apply();
  auto request = std::async(std::launch::async, [&] { return proxy.current(); });
  EXPECT_EQ(request.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  ::testing::internal::CaptureStdout();
  proxy.apply(proxy_settings(true, "10.0.0.2:9050"));
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(request.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(request.get().proxy_url, proxy.current().proxy_url);
  EXPECT_TRUE(proxy.current().proxy_url.has_value());
}

}  // namespace
}  // namespace zelmo::platform
