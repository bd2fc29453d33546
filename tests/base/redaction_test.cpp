// Redaction of secrets: credentials are taken out where they stand (URL user
// info, Xtream stream paths, credential keys and fields), and every other
// byte of the text stays as it was, however short the user's credentials.

#include <gtest/gtest.h>

#include "base/redaction.hpp"

namespace zelmo::base {
namespace {

using namespace std::string_literals;

TEST(Redaction, TakesSecretsOutWhereTheyStand) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      // URL user info, the proxy address as the proxy settings build it included.
      {"socks5h://bob:p%40ss@10.0.0.1:1080", "socks5h://***@10.0.0.1:1080"},
      {"ALL_PROXY=socks5h://bob:Xyz-proxy-pass@proxy.test:1080 failed",
       "ALL_PROXY=socks5h://***@proxy.test:1080 failed"},
      {"GET https://user@host.test/a", "GET https://***@host.test/a"},
      {"mail me at a@b.test, see https://host.test/x@y", "mail me at a@b.test, see https://host.test/x@y"},
      // Credential keys of a query or of any key=value run, in any case.
      {"player_api.php?username=u&password=abc123&action=x", "player_api.php?username=***&password=***&action=x"},
      {"?access_token=AAA&Token=BBB&api_key=CCC", "?access_token=***&Token=***&api_key=***"},
      {"portal.php?type=stb&MAC=00:1A:79:00:00:01&JsHttpRequest=1-xml",
       "portal.php?type=stb&MAC=***&JsHttpRequest=1-xml"},
      {"login user=o pass=e apiKey=k1 x-api-key=k2 mode=fast", "login user=*** pass=*** apiKey=*** x-api-key=*** mode=fast"},
      {"PASSWORD=Secret value", "PASSWORD=*** value"},
      {"password=a=b;next", "password=***;next"},
      {"empty password= stays", "empty password= stays"},
      {"hmac=ab bypass=1 tokens=3 monkey=x enduser=y", "hmac=ab bypass=1 tokens=3 monkey=x enduser=y"},
      // Credential fields of JSON-like text.
      {R"({"username":"bob","password":"p\"w","x":1})", R"({"username":"***","password":"***","x":1})"},
      {R"({"apiKey": 12345, "socks5ProxyPassword" : "e", "name": "e"})",
       R"({"apiKey": ***, "socks5ProxyPassword" : "***", "name": "e"})"},
      {R"({"args":"{\"password\":\"abc\",\"user\":\"o\"}"})", R"({"args":"{\"password\":\"***\",\"user\":\"***\"}"})"},
      {R"({"password": null, "token": "", "user": {"id": 1}})", R"({"password": null, "token": "", "user": {"id": 1}})"},
      {R"(the "password" field, "token" too)", R"(the "password" field, "token" too)"},
      {R"({"password":"never closed)", R"({"password":"***)"},
      // Xtream stream paths.
      {"http://h.test:8080/live/joe/pw99/1234.ts", "http://h.test:8080/live/***/***/1234.ts"},
      {"http://h.test/movie/joe/pw99/77.mkv and /series/a/b/1.mp4",
       "http://h.test/movie/***/***/77.mkv and /series/***/***/1.mp4"},
      {"http://h.test/timeshift/o/e/60/2026-03-01:18-00/5.ts", "http://h.test/timeshift/***/***/60/2026-03-01:18-00/5.ts"},
      {"http://h.test/LIVE/o/e/5.m3u8", "http://h.test/LIVE/***/***/5.m3u8"},
      {"the /live/ folder and /live/only-one", "the /live/ folder and /live/only-one"},
      // Texts without a secret come back byte for byte, whoever is logged in.
      {"Couldn't connect to server", "Couldn't connect to server"},
      {"nothing secret here", "nothing secret here"},
      {"a=b&c=d https://host.test/p?q=1#f", "a=b&c=d https://host.test/p?q=1#f"},
      {"bytes \xff\xfe\x00\x01 and \xc3\xa9 stay"s, "bytes \xff\xfe\x00\x01 and \xc3\xa9 stay"s},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_secrets(c.text), c.expected) << c.text;
}

TEST(Redaction, WholeWordsOnly) {
  struct Case {
    const char* text;
    const char* value;
    bool expected;
  } cases[] = {
      {"Couldn't connect to server", "e", false},
      {"Couldn't connect to server", "o", false},
      {"Wrong password e for o", "e", true},
      {"e", "e", true},
      {"Invalid p@ss! given", "p@ss!", true},
      {"(p@ss!)", "p@ss!", true},
      {"bypass", "pass", false},
      {"passes", "pass", false},
      {"caf\xc3\xa9", "caf", false},
      {"", "x", false},
      {"abc", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(contains_word(c.text, c.value), c.expected) << c.text << " / " << c.value;
}

}  // namespace
}  // namespace zelmo::base
