// The texts of a refused Xtream login and of a failed download, with the
// shortest credentials: the provider's words come through unchanged, and the
// password never shows, not even by the place of its letters.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "base/redaction.hpp"
#include "support/loopback_http_server.hpp"
#include "sync/xtream_client.hpp"

namespace zelmo::sync {
namespace {

using zelmo::testing::LoopbackHttpServer;

// Logs real clients in over HTTP to a server inside the test process and checks the error texts
// and the stream extension that come back. The tests and the server's handler share one canned
// response: answer() replaces it, and the handler returns it for every request, whatever was
// asked. answer() therefore has to run before the login it is meant for. login() builds a new
// client per call, so no case inherits the account of the one before.
class XtreamLoginTexts : public ::testing::Test {
 protected:
  std::expected<void, std::string> login(const std::string& base, const std::string& user,
                                         const std::string& password) {
    // The fake provider is on this machine, which the user allows here.
    net::Network network{http_, {}, platform::AddressPolicy{.allow_local_network = true}};
    auto client = XtreamClient::create(std::move(network), XtreamAccount{base, user, password, std::nullopt});
    // A failed create comes back in the same form as a refused login, so the caller sees one error
    // text whichever step gave it.
    if (!client) return std::unexpected(client.error());
    return client->login();
  }

  void answer(int status, std::string reason, std::string body) {
    // The handler takes the same lock, so a request gets the old response or the new one, never
    // the status of one with the body of the other.
    std::lock_guard lock(mutex_);
    response_.status = status;
    response_.reason = std::move(reason);
    response_.body = std::move(body);
  }

  std::shared_ptr<platform::HttpClient> http_ = std::make_shared<platform::HttpClient>();
  std::mutex mutex_;
  LoopbackHttpServer::Response response_;
  // Declared last because the handler reaches the mutex and the response through `this`: members
  // are destroyed in reverse order, so the server goes before what its handler uses.
  LoopbackHttpServer server_{[this](const LoopbackHttpServer::Request&) {
    std::lock_guard lock(mutex_);
    return response_;
  }};
};

// A password counts as named only where it stands by itself: "e" inside "connect" leaves the
// message whole, while "Wrong password e for o" loses the entire message, since a mark in its
// place would still show where the password stood. The encoded form counts too, "p w!" as
// p%20w%21. The user name may stay in a plain message but is masked in addresses and in `user=o`.
TEST_F(XtreamLoginTexts, RefusalsKeepTheProvidersWordsAndLeaveThePasswordOut) {
  struct Case {
    const char* name;
    std::string user;
    std::string password;
    int status;
    std::string reason;
    std::string body;
    std::string error;
  } cases[] = {
      {"message with the letters of the credentials", "o", "e", 200, "OK",
       R"({"user_info":{"auth":0,"message":"Couldn't connect to server"}})",
       "The provider refused the login: Couldn't connect to server"},
      {"message naming the user", "o", "e", 200, "OK", R"({"user_info":{"auth":0,"message":"User o is blocked"}})",
       "The provider refused the login: User o is blocked"},
      {"message naming the password", "o", "e", 200, "OK",
       R"({"user_info":{"auth":0,"message":"Wrong password e for o"}})", "The provider refused the login"},
      {"message naming the encoded password", "bob", "p w!", 200, "OK",
       R"({"user_info":{"auth":0,"message":"bad key p%20w%21"}})", "The provider refused the login"},
      {"message with the login address", "bob", "hunter22", 200, "OK",
       R"({"user_info":{"auth":0,"message":"see /player_api.php?username=bob&password=hunter22"}})",
       "The provider refused the login"},
      {"message with a stream address", "bob", "hunter22", 200, "OK",
       R"({"user_info":{"auth":0,"message":"try http://h.test/live/bob/other/1.ts"}})",
       "The provider refused the login: try http://h.test/live/***/***/1.ts"},
      {"account status", "o", "e", 200, "OK", R"({"user_info":{"auth":1,"status":"Expired"}})",
       "The provider refused the login: account Expired"},
      {"account status naming the password", "bob", "Banned", 200, "OK",
       R"({"user_info":{"auth":1,"status":"Banned"}})", "The provider refused the login"},
      {"HTTP refusal", "o", "e", 403, "Forbidden for user=o", "",
       "The provider refused the login (HTTP 403 Forbidden for user=***)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.status, c.reason, c.body);
    auto result = login(server_.url(""), c.user, c.password);
    // Has to stop the test, as error() may not be read from a result that holds a value.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
}

// Both credentials are letters of "connect", so replacing them blindly would break the word up.
// Finding it whole, and no redaction mark anywhere, shows that the text was left alone.
TEST_F(XtreamLoginTexts, NetworkErrorsAreNotGarbledByShortCredentials) {
  // Nothing listens on port 1.
  auto result = login("http://127.0.0.1:1", "o", "e");
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Network error: ")) << result.error();
  EXPECT_NE(result.error().find("connect"), std::string::npos) << result.error();
  EXPECT_EQ(result.error().find(base::kRedacted), std::string::npos) << result.error();
}

// Valid JSON without a usable `user_info` is a refusal. Text that is not one valid JSON value is
// broken, even when a complete `user_info` stands before the fault, as in the case ending in ` x`.
// In the nesting case the outer object and 64 arrays make 65 levels, one past the bound.
TEST_F(XtreamLoginTexts, AnswersWithoutALoginAreRefusalsAndBrokenOnesAreNotXtream) {
  const std::string refused = "The provider refused the login";
  const std::string broken = "The provider's answer is not valid Xtream data";
  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {"null", refused},
      {"[]", refused},
      {R"("busy")", refused},
      {R"({"server_info":{}})", refused},
      {R"({"user_info":null})", refused},
      {R"({"user_info":[1]})", refused},
      // The last `user_info` is the answer's.
      {R"({"user_info":{"auth":1},"user_info":{"auth":"0","message":"second"}})", refused + ": second"},
      {"nul", broken},
      {"5 6", broken},
      {R"({"user_info":{"auth":0,"message":"m"}} x)", broken},
      {R"({"user_info":{"auth":0,"message":"m"},"x":tru})", broken},
      {R"({"user_info":{"auth":0},"x":)" + std::string(64, '[') + std::string(64, ']') + "}",
       "JSON nested deeper than 64 levels"},
      {"<html>busy</html>", broken},
      {"", broken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    answer(200, "OK", c.body);
    auto result = login(server_.url(""), "bob", "pw");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST_F(XtreamLoginTexts, LiveStreamsUseM3u8OnlyWhenTheAccountAllowsNothingElse) {
  struct Case {
    // Raw JSON put into the body as it is, so a case can also send something other than an array:
    // the bare string "m3u8" gives ts.
    std::string formats;
    std::string extension;
  } cases[] = {
      {R"(["m3u8"])", "m3u8"},
      {R"(["m3u8","ts"])", "ts"},
      {R"(["rtmp",1,null,"m3u8"])", "m3u8"},
      {R"([])", "ts"},
      {R"("m3u8")", "ts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formats);
    answer(200, "OK", R"({"user_info":{"auth":1,"status":"Active","allowed_output_formats":)" + c.formats + "}}");
    net::Network network{http_, {}, platform::AddressPolicy{.allow_local_network = true}};
    // Built here and not through login(), which drops its client: the extension has to be asked of
    // the client that logged in.
    auto client = XtreamClient::create(std::move(network), XtreamAccount{server_.url(""), "bob", "pw", std::nullopt});
    ASSERT_TRUE(client.has_value()) << client.error();
    auto login = client->login();
    ASSERT_TRUE(login.has_value()) << login.error();
    EXPECT_EQ(client->live_extension(), c.extension);
  }
}

}  // namespace
}  // namespace zelmo::sync
