// Redaction of secrets: credentials are taken out where they stand (URL user
// info, Xtream stream paths, credential keys and fields), and every other
// byte of the text stays as it was, however short the user's credentials.

#include <gtest/gtest.h>

#include "base/redaction.hpp"
#include "base/support_redaction.hpp"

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

// Every secret form the program meets in stream links, provider calls, HTTP
// headers and mpv options, each inside a line whose other bytes must stay,
// through the log's redactor and the support bundle's alike; the lines
// around it stay too.
TEST(Redaction, EverySecretFormIsMaskedAndTheLineAroundItStays) {
  struct Case {
    const char* form;
    std::string secret;
    std::string masked;
  } cases[] = {
      {"Xtream live link", "http://h.test:8080/live/joe/pw99/1234.ts", "http://h.test:8080/live/***/***/1234.ts"},
      {"Xtream movie and series links", "http://h.test/movie/joe/pw99/77.mkv /series/joe/pw99/9.mp4",
       "http://h.test/movie/***/***/77.mkv /series/***/***/9.mp4"},
      {"Xtream timeshift link", "http://h.test/timeshift/joe/pw99/60/2026-03-01:18-00/5.ts",
       "http://h.test/timeshift/***/***/60/2026-03-01:18-00/5.ts"},
      {"Xtream base link without a stream id", "http://h.test:8080/live/joe/pw99", "http://h.test:8080/live/***/***"},
      {"playlist download", "http://h.test/get.php?username=joe&password=pw99&type=m3u_plus",
       "http://h.test/get.php?username=***&password=***&type=m3u_plus"},
      {"player API", "http://h.test/player_api.php?username=joe&password=pw99&action=get_live_streams",
       "http://h.test/player_api.php?username=***&password=***&action=get_live_streams"},
      {"Stalker portal mac=", "http://p.test/portal.php?type=stb&mac=00:1A:79:12:34:56&JsHttpRequest=1-xml",
       "http://p.test/portal.php?type=stb&mac=***&JsHttpRequest=1-xml"},
      {"Stalker MAC cookie", "Cookie: mac=00%3A1A%3A79%3A12%3A34%3A56; stb_lang=en; timezone=UTC", "Cookie: ***"},
      {"Stalker bearer token", "Authorization: Bearer 9F86D081884C7D659A2FEAA0C55AD015", "Authorization: ***"},
      {"token=", "https://cdn.test/hls/1.m3u8?token=t0k3n&q=1", "https://cdn.test/hls/1.m3u8?token=***&q=1"},
      {"auth=", "https://cdn.test/hls/1.m3u8?auth=a1b2&q=1", "https://cdn.test/hls/1.m3u8?auth=***&q=1"},
      {"sig=", "https://cdn.test/v.mp4?expires=1700000000&sig=ab12cd", "https://cdn.test/v.mp4?expires=1700000000&sig=***"},
      {"signature=", "https://cdn.test/v.mp4?Signature=Zx9~q&Expires=1", "https://cdn.test/v.mp4?Signature=***&Expires=1"},
      {"key=", "https://api.test/v1/epg?key=AIzaSy0123&id=7", "https://api.test/v1/epg?key=***&id=7"},
      {"api_key=", "https://api.test/3/movie/5?api_key=0f1e2d&language=en",
       "https://api.test/3/movie/5?api_key=***&language=en"},
      {"apikey=", "https://api.test/shows?apikey=k-123&page=2", "https://api.test/shows?apikey=***&page=2"},
      {"access_token=", "https://api.test/me?access_token=ya29.a0&fields=id", "https://api.test/me?access_token=***&fields=id"},
      {"X-Api-Key header", "X-Api-Key: 3f2a9c", "X-Api-Key: ***"},
      {"mpv header fields with a cookie", "--http-header-fields=Cookie: sid=abc123; theme=dark,Referer: http://h.test/",
       "--http-header-fields=Cookie: ***,Referer: http://h.test/"},
      {"Set-Cookie header", "Set-Cookie: sid=abc123; Path=/; HttpOnly", "Set-Cookie: ***"},
      {"basic authorization", "authorization: Basic am9lOnB3OTk=", "authorization: ***"},
      {"proxy authorization", "Proxy-Authorization: Basic am9lOnB3OTk=", "Proxy-Authorization: ***"},
      {"URL user info", "http://joe:pw99@h.test/x.m3u8", "http://***@h.test/x.m3u8"},
      {"password in prose", "password: pw99 and Password=pw99", "password: *** and Password=***"},
      {"MAC address in prose", "STB 00:1a:79:12:34:56 registered", "STB *** registered"},
      {"lavf headers option", "--stream-lavf-o=headers=Authorization: Bearer eyJhbGciOi",
       "--stream-lavf-o=headers=Authorization: ***"},
      {"media server token header", "X-Emby-Token: abc", "X-Emby-Token: ***"},
      {"auth token header", "X-Auth-Token: 5f4dcc3b5aa7", "X-Auth-Token: ***"},
      {"auth token header in mpv's header fields", "--http-header-fields=x-auth-token:5f4dcc3b5aa7,Referer: http://h.test/",
       "--http-header-fields=x-auth-token:***,Referer: http://h.test/"},
      {"bare bearer token", "sent Bearer eyJhbGciOi.e30.sig to the portal", "sent Bearer *** to the portal"},
      {"bearer token in a JSON-like text", "{'auth': 'bearer 9F86D0818'}", "{'auth': 'bearer ***'}"},
      {"media server authorization token",
       "MediaBrowser Client=\"Jellyfin Web\", Device=\"Firefox\", Token=\"abc\"",
       "MediaBrowser Client=\"Jellyfin Web\", Device=\"Firefox\", Token=\"***\""},
      {"media server token inside a JSON string", R"({"h":"MediaBrowser Token=\"abc\", Version=\"1\""})",
       R"({"h":"MediaBrowser Token=\"***\", Version=\"1\""})"},
      {"media server login body", R"({"Username":"joe","Pw":"abc"})", R"({"Username":"***","Pw":"***"})"},
  };
  const std::string before = "[MPV] (42) opening \"";
  const std::string after = "\" at 12:30 for Room 1";
  const std::string neighbour = "[cplayer] Playing: Das Boot (1981) 1920x1080 at 25.000 fps";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    EXPECT_EQ(redact_secrets(before + c.secret + after), before + c.masked + after);
    EXPECT_EQ(redact_sensitive_text(neighbour + "\n" + before + c.secret + after + "\n" + neighbour),
              neighbour + "\n" + before + c.masked + after + "\n" + neighbour + "\n");
  }
}

// A credential header's value runs to the end of its line; prose after it on
// the same line keeps its words whole, an apostrophe inside one ("Couldn't")
// being no quote that ends the value.
TEST(Redaction, TheWordsAfterAHeaderValueStayWhole) {
  struct Case {
    std::string text;
    std::string masked;
  } cases[] = {
      {"Cookie: sid=abc Couldn't connect to server", "Cookie: *** Couldn't connect to server"},
      {"Authorization: Bearer abc Couldn't connect to server", "Authorization: *** Couldn't connect to server"},
      {"X-Auth-Token: t0k3n isn't valid", "X-Auth-Token: *** isn't valid"},
      {"Cookie: it's-all-one-value", "Cookie: ***'s-all-one-value"},
      {"Cookie: sid=abc 'quoted'", "Cookie: *** 'quoted'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(redact_secrets(c.text), c.masked);
    EXPECT_EQ(redact_sensitive_text(c.text), c.masked + "\n");
  }
}

TEST(Redaction, OrdinaryTextStaysByteForByte) {
  const char* texts[] = {
      "[MPV] Opening http://h.test/hls/index.m3u8?quality=720&lang=en",
      "--user-agent=Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36",
      "User-Agent: VLC/3.0.18 LibVLC/3.0.18",
      "--http-header-fields=Referer: http://h.test/,User-Agent: Kodi/20",
      "Key & Peele S01E02 - The Monkey King (2014) - Signature Series",
      "Sort key: title; Unexpected token: } at 12:34:56 on 2026-03-01",
      "route via fe80::1:2:3:4:5 and 2001:db8:0:1:2:3:4:5, clock 00:1A:79:12:34",
      "ids 0a:0b:0c:0d:0e:0f:10 are seven groups",
      "the /live/ folder, /series/drama/list and /live/a/b in prose",
      "keys=3 monkey=x hotkey=F1 bitrate=5000k 1920x1080 -12.5 dB",
      "[Cast] Discovered Chromecast device: Living Room (192.168.1.5:8009)",
  };
  for (const char* text : texts) {
    EXPECT_EQ(redact_secrets(text), text);
    EXPECT_EQ(redact_sensitive_text(text), std::string(text) + "\n");
  }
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
