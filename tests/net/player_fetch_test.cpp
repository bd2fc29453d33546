// The address rules for what a player fetches, as a function over a table of
// URLs: literal addresses in every spelling, names through a stand-in
// resolver. Nothing here resolves a real name or opens a socket.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "net/player_fetch.hpp"
#include "platform/address_lookup.hpp"

namespace zelmo::net {
namespace {

using platform::IpAddress;

constexpr std::uint16_t kOwnPort = 4242;

// Names of the table and what they resolve to; any other name resolves to nothing.
const std::map<std::string, std::vector<std::string>> kNames = {
    {"localhost", {"127.0.0.1", "::1"}},
    {"cdn.example", {"203.0.113.9"}},
    {"split.example", {"203.0.113.9", "127.0.0.1"}},
    {"home.example", {"192.168.1.30"}},
    {"link.example", {"169.254.3.3"}},
    {"meta.example", {"169.254.169.254"}},
};

platform::HostResolver resolver(std::vector<std::string>& asked) {
  return [&asked](const std::string& host) {
    asked.push_back(host);
    std::vector<IpAddress> found;
    if (auto known = kNames.find(host); known != kNames.end())
      for (const auto& text : known->second) found.push_back(platform::parse_ip_address(text).value());
    return found;
  };
}

enum class Verdict { allowed, local_only, never };

TEST(PlayerFetch, EveryUrlIsJudgedByTheAddressRulesInEverySpelling) {
  struct Case {
    const char* url;
    Verdict verdict;
    const char* refusal = "";  // a part of the refusal's text
  };
  const Case cases[] = {
      {"http://203.0.113.7/live/1.ts", Verdict::allowed},
      {"https://cdn.example/a.m3u8", Verdict::allowed},
      {"rtmp://203.0.113.7/live/x", Verdict::allowed},
      {"udp://203.0.113.7:1234", Verdict::allowed},
      // This machine, however it is written.
      {"http://127.0.0.1:8080/a.ts", Verdict::local_only, "is a local address"},
      {"http://2130706433:8080/a.ts", Verdict::local_only, "127.0.0.1 is a local address"},
      {"http://0x7f000001/a.ts", Verdict::local_only, "127.0.0.1 is a local address"},
      {"http://0177.0.0.1/a.ts", Verdict::local_only, "127.0.0.1 is a local address"},
      {"http://127.1/a.ts", Verdict::local_only, "127.0.0.1 is a local address"},
      {"http://127.0.0.1./a.ts", Verdict::local_only, "is a local address"},
      {"HTTP://user:secret@127.0.0.1/a.ts", Verdict::local_only, "is a local address"},
      {"http://cdn.example@127.0.0.1/a.ts", Verdict::local_only, "is a local address"},
      {"http://[::1]:8080/a.ts", Verdict::local_only, "is a local address"},
      {"http://[::ffff:127.0.0.1]/a.ts", Verdict::local_only, "is a local address"},
      {"http://[::ffff:7f00:1]/a.ts", Verdict::local_only, "is a local address"},
      {"http://localhost:8080/a.ts", Verdict::local_only, "is a local address"},
      {"rtsp://127.0.0.1/stream", Verdict::local_only, "is a local address"},
      {"rtmp://[::1]/live", Verdict::local_only, "is a local address"},
      {"udp://127.0.0.1:1234", Verdict::local_only, "is a local address"},
      // The home network.
      {"http://192.168.1.20/a.ts", Verdict::local_only, "is a local address"},
      {"http://10.1.2.3/a.ts", Verdict::local_only, "is a local address"},
      {"http://home.example/a.ts", Verdict::local_only, "192.168.1.30 is a local address"},
      {"http://[fd00::5]/a.ts", Verdict::local_only, "is a local address"},
      // Every address of a name counts, the last one too.
      {"http://split.example/a.ts", Verdict::local_only, "127.0.0.1 is a local address"},
      // Streams of the local network without a single host.
      {"udp://@239.1.1.1:1234", Verdict::local_only, "is a stream of the local network"},
      {"udp://@:1234", Verdict::local_only, "is a stream of the local network"},
      {"udp://[ff02::1]:1234", Verdict::local_only, "is a stream of the local network"},
      // Never, whatever the setting.
      {"http://169.254.169.254/latest/meta-data/", Verdict::never, "cloud metadata"},
      {"http://0xa9fea9fe/latest/meta-data/", Verdict::never, "cloud metadata"},
      {"http://meta.example/latest/", Verdict::never, "cloud metadata"},
      {"http://metadata.google.internal/computeMetadata/v1/", Verdict::never, "cloud metadata host"},
      {"http://[fd00:ec2::254]/latest/", Verdict::never, "cloud metadata"},
      {"http://169.254.1.1/a.ts", Verdict::never, "link-local"},
      {"http://link.example/a.ts", Verdict::never, "link-local"},
      {"http://[fe80::1]/a.ts", Verdict::never, "link-local"},
      {"http://0.0.0.0:8080/a.ts", Verdict::never, "not the address of a single host"},
      {"http://0/a.ts", Verdict::never, "not the address of a single host"},
      {"http://[::]:8080/a.ts", Verdict::never, "not the address of a single host"},
      {"http://[::127.0.0.1]/a.ts", Verdict::never, "not the address of a single host"},
      {"http://255.255.255.255/a.ts", Verdict::never, "not the address of a single host"},
      // The desktop's own ports, in any spelling of this machine.
      {"http://127.0.0.1:4242/", Verdict::never, "is the desktop's own service"},
      {"http://2130706433:4242/", Verdict::never, "is the desktop's own service"},
      {"http://localhost:4242/", Verdict::never, "is the desktop's own service"},
      {"http://[::ffff:127.0.0.1]:4242/", Verdict::never, "is the desktop's own service"},
      {"rtsp://127.0.0.1:4242/", Verdict::never, "is the desktop's own service"},
      // No host that can be judged.
      {"http://127.0.0.1\r\nHost: x/a.ts", Verdict::never, "not a URL whose host can be judged"},
      {"http:///a.ts", Verdict::never, "not a URL whose host can be judged"},
      {"http:///127.0.0.1:4242/", Verdict::never, "not a URL whose host can be judged"},
      {"http://cdn.example\\@127.0.0.1/a.ts", Verdict::never, "not a URL whose host can be judged"},
      {"http://127.0.0.1\\.cdn.example/a.ts", Verdict::never, "not a URL whose host can be judged"},
  };
  for (bool allow_lan : {false, true}) {
    const platform::AddressPolicy policy{.allow_local_network = allow_lan, .own_ports = {kOwnPort}};
    for (const Case& c : cases) {
      std::vector<std::string> asked;
      auto refused = refuse_player_fetch(policy, c.url, resolver(asked));
      const bool allowed = c.verdict == Verdict::allowed || (c.verdict == Verdict::local_only && allow_lan);
      EXPECT_EQ(!refused, allowed) << c.url << " with local sources " << allow_lan << ": "
                                   << refused.value_or("allowed");
      if (refused) EXPECT_NE(refused->find(c.refusal), std::string::npos) << c.url << ": " << *refused;
    }
  }
}

TEST(PlayerFetch, OnlyNetworkAddressesAreJudgedAndLiteralsAreNeverLookedUp) {
  std::vector<std::string> asked;
  const platform::AddressPolicy policy{.allow_local_network = false, .own_ports = {kOwnPort}};
  // Paths and other forms are the caller's own rule's.
  for (const char* other : {"/home/u/Videos/a.mkv", "appending:///rec/a.ts", "magnet:?xt=urn:btih:1", "edl://x"})
    EXPECT_EQ(refuse_player_fetch(policy, other, resolver(asked)), std::nullopt) << other;
  EXPECT_TRUE(refuse_player_fetch(policy, "http://0x7f000001/", resolver(asked)));
  EXPECT_TRUE(refuse_player_fetch(policy, "http://[::ffff:127.0.0.1]/", resolver(asked)));
  EXPECT_TRUE(asked.empty());
  // A name that resolves to nothing is left to the player, which cannot reach it either.
  EXPECT_EQ(refuse_player_fetch(policy, "http://unknown.example/a.ts", resolver(asked)), std::nullopt);
  EXPECT_EQ(asked, std::vector<std::string>{"unknown.example"});
}

TEST(PlayerFetch, TheDesktopsOwnLinksAreKeptExactlyAndBounded) {
  DesktopStreamUrls own;
  own.add("http://127.0.0.1:8090/stream/a?link=1&index=1&play");
  EXPECT_TRUE(own.holds("http://127.0.0.1:8090/stream/a?link=1&index=1&play"));
  for (const char* other : {"http://127.0.0.1:8090/stream/a?link=1&index=1&play&x", "http://127.0.0.1:8090/",
                            "http://127.0.0.1:8090/stream/a?link=1&index=2&play"})
    EXPECT_FALSE(own.holds(other)) << other;
  for (std::size_t i = 0; i < DesktopStreamUrls::kKept; ++i) own.add("http://127.0.0.1:8090/stream/" + std::to_string(i));
  EXPECT_FALSE(own.holds("http://127.0.0.1:8090/stream/a?link=1&index=1&play"));
  EXPECT_TRUE(own.holds("http://127.0.0.1:8090/stream/0"));
}

TEST(PlayerFetch, HeaderTextsWithALineBreakAreRefused) {
  for (const char* text : {"VLC/3.0\r\nX-Injected: 1", "a\nb", "a\rb", "\n"}) {
    auto refused = refuse_header_text("user agent", text);
    ASSERT_TRUE(refused) << text;
    EXPECT_EQ(*refused, "refused user agent: it holds a line break");
  }
  for (const char* text : {"", "Mozilla/5.0 (X11; Linux x86_64)", "VLC/3.0 \t tab"})
    EXPECT_EQ(refuse_header_text("user agent", text), std::nullopt) << text;
}

TEST(PlayerFetch, PropertiesSentAsHeadersTakeNoLineBreakInAnySpelling) {
  using Json = nlohmann::json;
  const Json forged = "Box/1\r\nX-Injected: 1";
  for (const char* name : {"user-agent", "--user-agent", "options/user-agent", "file-local-options/user-agent",
                           "USER-AGENT", "referrer", "http-header-fields", "http-header-fields-append",
                           "options/http-header-fields-add", "stream-lavf-o", "stream-lavf-o-append", "demuxer-lavf-o"}) {
    for (const Json& value : {forged, Json::array({"Accept: */*", "X: a\nb"}), Json{{"headers", "a\rb"}}}) {
      auto refused = refuse_header_property(name, value);
      ASSERT_TRUE(refused) << name << " " << value.dump();
      EXPECT_EQ(*refused, std::string("refused ") + name + ": it holds a line break");
    }
    EXPECT_EQ(refuse_header_property(name, "Box/1 (Linux)"), std::nullopt) << name;
    EXPECT_EQ(refuse_header_property(name, Json::array({"Accept: */*", "Referer: x"})), std::nullopt) << name;
  }
  // Other properties are not headers: a subtitle text may hold lines.
  for (const char* name : {"title", "sub-text", "osd-msg1", "options/title"})
    EXPECT_EQ(refuse_header_property(name, forged), std::nullopt) << name;
}

}  // namespace
}  // namespace zelmo::net
