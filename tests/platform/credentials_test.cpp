// The subtitle service's login in the Secret Service. The keyring cases run
// in a session bus with an unlocked keyring of their own (ctest's
// keyring_cases); without one, every call is a clear refusal.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/shell_commands.hpp"
#include "support/command_harness.hpp"

namespace zelmo::platform {
namespace {

using Json = nlohmann::json;

// Each case starts with no stored login, because SetUp deletes whatever an earlier case or run
// left behind.
class KeyringCredentials : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so without the variable neither the delete below nor
    // the test body runs, and a keyring already in use on the machine is not touched.
    if (!std::getenv("ZELMO_TEST_KEYRING")) GTEST_SKIP() << "needs the keyring session of keyring_cases";
    app::register_shell_commands(harness_.table);
    ASSERT_TRUE(harness_.call("delete_opensubtitles_credentials", Json::object()));
  }
  testing::CommandHarness harness_;
};

TEST_F(KeyringCredentials, RoundTripKeepsColonsInUserNameAndPassword) {
  EXPECT_EQ(harness_.call("get_opensubtitles_credentials", Json::object()), Json(nullptr));
  struct Case {
    const char* username;
    const char* password;
    Json expected;
  };
  // Spaces around the user name are dropped, so "  alice " is answered as "alice". Colons are kept
  // in both fields, and an empty password comes back as "", still as a pair and not as null.
  const Case cases[] = {
      {"  alice ", "pa:ss:word", Json::array({"alice", "pa:ss:word"})},
      {"bob:the:builder", "secret", Json::array({"bob:the:builder", "secret"})},
      {"carol", "", Json::array({"carol", ""})},
  };
  for (const Case& c : cases) {
    auto saved = harness_.call("save_opensubtitles_credentials", {{"username", c.username}, {"password", c.password}});
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, Json(nullptr));
    // Saving replaces: one login is answered, the last one.
    EXPECT_EQ(harness_.call("get_opensubtitles_credentials", Json::object()), c.expected) << c.username;
  }
  // The second round finds nothing to delete and must answer null just like the first.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(harness_.call("delete_opensubtitles_credentials", Json::object()), Json(nullptr));
  EXPECT_EQ(harness_.call("get_opensubtitles_credentials", Json::object()), Json(nullptr));
}

TEST(Credentials, WithoutASecretServiceEveryCallIsAKeyringError) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  Saved saved[] = {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}, {"XDG_RUNTIME_DIR", std::nullopt}};
  // The value is copied into a string before unsetenv, as the pointer from getenv need not stay
  // valid. Both variables have to go, since a session bus can be found by its address or by its
  // socket in the runtime folder.
  for (Saved& s : saved) {
    if (const char* v = std::getenv(s.name)) s.value = v;
    unsetenv(s.name);
  }
  testing::CommandHarness harness;
  app::register_shell_commands(harness.table);
  for (const char* command :
       {"get_opensubtitles_credentials", "delete_opensubtitles_credentials", "save_opensubtitles_credentials"}) {
    // The arguments are complete for the save command, so its refusal can come only from the
    // keyring.
    auto answer = harness.call(command, {{"username", "u"}, {"password", "p"}});
    ASSERT_FALSE(answer) << command;
    EXPECT_TRUE(answer.error().starts_with("Keyring error: ")) << answer.error();
  }
  for (Saved& s : saved)
    if (s.value) setenv(s.name, s.value->c_str(), 1);
}

TEST(Credentials, MissingArgumentsStoreNothing) {
  testing::CommandHarness harness;
  app::register_shell_commands(harness.table);
  // The refusal must name the absent argument, which needs no keyring, so this case runs without
  // the fixture.
  auto answer = harness.call("save_opensubtitles_credentials", {{"username", "u"}});
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("password"), std::string::npos) << answer.error();
}

}  // namespace
}  // namespace zelmo::platform
