/*
 * Checks the parsing of what a phone sends and of the address it connects to: JSON messages, the
 * token in a request target, and the choice of LAN address with the URLs built from it. The first
 * two run tables of inputs in which an empty optional means refused or absent. The address test
 * passes its own probes to detect_lan_ip, so its results do not depend on the machine's network.
 */
#include "remote/phone_messages.hpp"

#include <gtest/gtest.h>

#include "remote/lan_address.hpp"

namespace zelmo::remote {
namespace {

// Arrays inside each other, so nested(2) is "[[]]" and the depth equals the argument.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The limit is 128 levels, and objects count like arrays: an object around nested(127) is 128 deep
// and parses, around nested(128) it is 129 deep and is refused. Whitespace around the value is
// accepted, a second value or other text after it is not.
TEST(PhoneMessages, OneJsonValueWithinTheDepthLimit) {
  struct Case {
    std::string text;
    std::optional<nlohmann::json> value;
  } cases[] = {
      {R"(  {"action":"back"}  )", nlohmann::json{{"action", "back"}}},
      {"\n\t{\"action\":\"ok\"}\r\n", nlohmann::json{{"action", "ok"}}},
      {"null", nlohmann::json(nullptr)},
      {"42", nlohmann::json(42)},
      {"\"text\"", nlohmann::json("text")},
      {R"({"action":"back"}{"action":"back"})", std::nullopt},
      {R"({"action":"back"} x)", std::nullopt},
      {"1 2", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"{", std::nullopt},
      {"{'a':1}", std::nullopt},
      {nested(128), nlohmann::json::parse(nested(128))},
      {nested(129), std::nullopt},
      {"[" + nested(128) + "]", std::nullopt},
      {R"({"a":)" + nested(127) + "}", nlohmann::json::parse(R"({"a":)" + nested(127) + "}")},
      {R"({"a":)" + nested(128) + "}", std::nullopt},
  };
  for (const auto& c : cases) {
    auto value = parse_phone_message(c.text);
    // Stops the test on a mismatch, so both optionals hold a value when they are dereferenced
    // below. A parsed JSON null still counts as a value, unlike a refusal.
    ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text.substr(0, 60);
    if (value) {
      EXPECT_EQ(*value, *c.value);
    }
  }
}

// A parameter without a value gives an empty string, a missing one gives nothing. Names are
// decoded before they are compared, so "tok%65n" is found as "token"; an incomplete escape such as
// "%2" stays as written, and the first of two equal names wins.
TEST(PhoneMessages, QueryParameterIsExactAndDecoded) {
  struct Case {
    std::string target;
    std::optional<std::string> token;
  } cases[] = {
      {"/api/remote", std::nullopt},
      {"/api/remote?", std::nullopt},
      {"/api/remote?token", std::string()},
      {"/api/remote?token=", std::string()},
      {"/api/remote?token=abc", std::string("abc")},
      {"/api/remote?x=1&token=abc&y=2", std::string("abc")},
      {"/api/remote?Token=abc", std::nullopt},
      {"/api/remote?tokens=abc", std::nullopt},
      {"/api/remote?token=a%62c", std::string("abc")},
      {"/api/remote?tok%65n=abc", std::string("abc")},
      {"/api/remote?token=a+b", std::string("a b")},
      {"/api/remote?token=ab%2", std::string("ab%2")},
      {"/api/remote?token=first&token=second", std::string("first")},
  };
  for (const auto& c : cases) EXPECT_EQ(query_parameter(c.target, "token"), c.token) << c.target;
}

TEST(LanAddress, ChoiceAndUrls) {
  EXPECT_FALSE(is_lan_candidate("127.0.0.1"));
  EXPECT_FALSE(is_lan_candidate("0.0.0.0"));
  EXPECT_TRUE(is_lan_candidate("192.168.1.20"));
  EXPECT_TRUE(is_lan_candidate("10.1.2.3"));

  // With the loopback as the address there is one URL, not the same one twice; otherwise the LAN
  // URL comes before the loopback one.
  EXPECT_EQ(remote_urls("127.0.0.1", 11470, "t"), std::vector<std::string>{"http://127.0.0.1:11470/remote?token=t"});
  EXPECT_EQ(remote_urls("192.0.2.10", 8080, "abc"),
            (std::vector<std::string>{"http://192.0.2.10:8080/remote?token=abc",
                                      "http://127.0.0.1:8080/remote?token=abc"}));
  // Probes that cannot give an address (no route, not an address) fall back to the loopback.
  EXPECT_EQ(detect_lan_ip({}), "127.0.0.1");
  EXPECT_EQ(detect_lan_ip({{"not an address", 80}}), "127.0.0.1");
  // A probe routed over the loopback gives the loopback, which is no LAN address.
  EXPECT_EQ(probe_source_address({"127.0.0.1", 80}), "127.0.0.1");
  EXPECT_EQ(detect_lan_ip({{"127.0.0.1", 80}}), "127.0.0.1");
  auto probes = default_probe_targets();
  ASSERT_EQ(probes.size(), 5u);
  for (const auto& p : probes) EXPECT_EQ(p.port, 80);
}

}  // namespace
}  // namespace zelmo::remote
