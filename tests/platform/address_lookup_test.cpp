// A source's address judged before it is saved: literals as written, names
// through a stand-in resolver that records what it was asked. Nothing here
// resolves a real name or opens a socket.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/address_lookup.hpp"

namespace zelmo::platform {
namespace {

// Checks the verdict judge_url_addresses gives on a URL under an AddressPolicy, with name lookup
// replaced by this struct. The closure from function() notes the host it is asked for and returns
// the prepared answer, so a test can choose the addresses and also prove whether a lookup took
// place. The closure keeps a pointer to the struct, which must outlive it and stay in place.
struct Resolver {
  std::vector<std::string> asked;
  std::vector<IpAddress> answer;
  HostResolver function() {
    return [this](const std::string& host) {
      asked.push_back(host);
      return answer;
    };
  }
};

// value() throws on text that is no address, so a typo fails the test instead of judging some
// other address.
IpAddress ip(const char* text) { return parse_ip_address(text).value(); }

TEST(AddressLookup, JudgesLiteralAddressesWithoutResolving) {
  struct Case {
    const char* url;
    bool allow_lan;
    bool allowed;
    bool local_network;
  };
  const Case cases[] = {
      {"http://203.0.113.7/get.php", false, true, false},
      {"http://127.0.0.1:8080/list.m3u", false, false, true},
      {"http://127.0.0.1:8080/list.m3u", true, true, false},
      {"http://192.168.1.20/c/", false, false, true},
      {"http://10.0.0.5:25461", false, false, true},
      {"http://100.64.0.1/", false, false, true},
      {"http://[fd00::1]/", false, false, true},
      {"http://[::1]:80/", false, false, true},
      {"http://[fd00::1]/", true, true, false},
      {"http://2130706433/", false, false, true},
      // Never, whatever the user allows.
      {"http://169.254.169.254/latest/meta-data/", true, false, false},
      {"http://169.254.10.1/", true, false, false},
      {"http://[fe80::1]/", true, false, false},
      {"http://0.0.0.0/", true, false, false},
  };
  for (const Case& c : cases) {
    Resolver resolver;
    auto verdict = judge_url_addresses(AddressPolicy{.allow_local_network = c.allow_lan}, c.url, resolver.function());
    EXPECT_EQ(verdict.allowed, c.allowed) << c.url;
    EXPECT_EQ(verdict.local_network, c.local_network) << c.url;
    EXPECT_EQ(verdict.refusal.empty(), c.allowed) << c.url;
    EXPECT_TRUE(resolver.asked.empty()) << c.url;
  }
}

TEST(AddressLookup, JudgesANameByEveryAddressItResolvesTo) {
  Resolver resolver;
  // One public and one local address: the local one is enough to refuse the name, since a
  // connection could use either.
  resolver.answer = {ip("203.0.113.7"), ip("192.168.0.9")};
  auto verdict = judge_url_addresses(AddressPolicy{}, "http://iptv.example:8000/c/", resolver.function());
  EXPECT_FALSE(verdict.allowed);
  EXPECT_TRUE(verdict.local_network);
  EXPECT_NE(verdict.refusal.find("192.168.0.9"), std::string::npos);
  EXPECT_EQ(resolver.asked, std::vector<std::string>{"iptv.example"});

  // The setting lifts no refusal here, so local_network has to be false even though the URL is
  // refused.
  resolver.answer = {ip("169.254.169.254")};
  verdict = judge_url_addresses(AddressPolicy{.allow_local_network = true}, "http://innocent.example/", resolver.function());
  EXPECT_FALSE(verdict.allowed);
  EXPECT_FALSE(verdict.local_network);

  resolver.answer = {ip("203.0.113.7")};
  EXPECT_TRUE(judge_url_addresses(AddressPolicy{}, "http://iptv.example/", resolver.function()).allowed);
}

// The metadata host is refused by its name alone, which the empty asked list proves. A name with
// no addresses passes, while text that is no URL is refused.
TEST(AddressLookup, RefusesMetadataHostsUnresolvedAndLetsUnknownNamesThrough) {
  Resolver resolver;
  auto verdict =
      judge_url_addresses(AddressPolicy{.allow_local_network = true}, "http://metadata.google.internal/", resolver.function());
  EXPECT_FALSE(verdict.allowed);
  EXPECT_TRUE(resolver.asked.empty());

  // Its downloads are judged again when they connect.
  EXPECT_TRUE(judge_url_addresses(AddressPolicy{}, "http://not-yet.example/", resolver.function()).allowed);
  EXPECT_FALSE(judge_url_addresses(AddressPolicy{}, "not a url", resolver.function()).allowed);
}

TEST(AddressLookup, ReadsHostAndPortAsLibcurlDoes) {
  // 0x7f is 127, and the last part of a short form fills the bytes that are left, giving
  // 127.0.0.1. The port is the URL's own 81, not the 0 passed beside it.
  auto target = url_host_port("http://user:pw@0x7f.1:81/x", 0);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->first, "127.0.0.1");
  EXPECT_EQ(target->second, 81);
}

}  // namespace
}  // namespace zelmo::platform
