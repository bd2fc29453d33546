// The address rules as functions over tables of addresses: nothing here
// opens a socket. Public addresses are the documentation ranges
// (203.0.113.0/24, 2001:db8::/32), standing for any public host.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/address_rules.hpp"

namespace zelmo::platform {
// This file's own namespace: the tests of a folder compile as one unit.
namespace address_rules_test {

// Checks the address rules from the reading of one address up to the refusal of a redirect. Text
// goes through parse_ip_address, classify gives its kind, and connection_refusal answers for one
// connection with either nothing or a refusal text. TransferAddressGuard judges the hops of one
// transfer, where check comes before a hop connects and sent after its request went out, because
// later hops are judged by the earlier ones. This helper reports unreadable text as a failure and
// goes on with a default address, so the rest of a table still runs.
IpAddress ip(const char* text) {
  auto parsed = parse_ip_address(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(IpAddress{});
}

TEST(AddressRules, ClassifiesResolvedAddresses) {
  struct Case {
    const char* address;
    AddressKind kind;
  };
  const Case cases[] = {
      {"127.0.0.1", AddressKind::loopback},
      {"127.200.3.4", AddressKind::loopback},
      {"::1", AddressKind::loopback},
      {"[::1]", AddressKind::loopback},
      {"127.1", AddressKind::loopback},
      {"2130706433", AddressKind::loopback},
      {"0x7f.0.0.1", AddressKind::loopback},
      {"0.0.0.0", AddressKind::unspecified},
      {"0.1.2.3", AddressKind::unspecified},
      {"0", AddressKind::unspecified},
      {"::", AddressKind::unspecified},
      {"10.20.30.40", AddressKind::local_network},
      {"172.16.0.1", AddressKind::local_network},
      {"172.31.255.255", AddressKind::local_network},
      {"172.32.0.1", AddressKind::public_internet},
      {"192.168.1.10", AddressKind::local_network},
      {"100.64.0.1", AddressKind::local_network},
      {"100.127.255.254", AddressKind::local_network},
      {"100.128.0.1", AddressKind::public_internet},
      {"fc00::1", AddressKind::local_network},
      {"fd12:3456::1", AddressKind::local_network},
      {"169.254.10.20", AddressKind::link_local},
      {"fe80::1", AddressKind::link_local},
      {"[fe80::1%eth0]", AddressKind::link_local},
      {"169.254.169.254", AddressKind::cloud_metadata},
      {"fd00:ec2::254", AddressKind::cloud_metadata},
      {"100.100.100.200", AddressKind::cloud_metadata},
      {"224.0.0.1", AddressKind::not_a_host},
      {"239.255.255.250", AddressKind::not_a_host},
      {"255.255.255.255", AddressKind::not_a_host},
      {"ff02::1", AddressKind::not_a_host},
      {"::ffff:127.0.0.1", AddressKind::loopback},
      {"[::ffff:127.0.0.1]", AddressKind::loopback},
      {"::ffff:7f00:1", AddressKind::loopback},
      {"::ffff:0.0.0.0", AddressKind::unspecified},
      {"::ffff:10.0.0.1", AddressKind::local_network},
      {"::ffff:169.254.169.254", AddressKind::cloud_metadata},
      {"::ffff:203.0.113.7", AddressKind::public_internet},
      {"64:ff9b::a9fe:a9fe", AddressKind::cloud_metadata},
      {"64:ff9b::7f00:1", AddressKind::loopback},
      {"203.0.113.7", AddressKind::public_internet},
      {"2001:db8::7", AddressKind::public_internet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(classify(ip(c.address)), c.kind);
  }
}

// Every spelling of an address reads as the address it is, before any rule
// is applied to it: the desktop's own port behind it is refused, local
// network sources on or not.
TEST(AddressRules, EverySpellingIsTheAddressItIs) {
  // The guard gets this port in own_ports. Its refusal has to win over the one for local
  // addresses, as the expected text is the same with the setting on and off.
  constexpr std::uint16_t kOwn = 8090;
  struct Case {
    const char* spelling;
    const char* address;  // as written out
    AddressKind kind;
    const char* refusal;  // a part of the refusal of port kOwn
  };
  // Octal 0177 is 127, and 0x7F000001, 2130706433 and 017700000001 are the same 32 bits. In a
  // short form the last part fills the bytes left, so 127.1 and 127.0.1 are both 127.0.0.1. In
  // 0xa9.0376.0xa9fe the parts are 169, 254 and 43518, and the last one spreads over two bytes as
  // 169 and 254, which makes 169.254.169.254. One dot at the end is accepted.
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1", AddressKind::loopback, "port 8090 of 127.0.0.1 is the desktop's own service"},
      {"2130706433", "127.0.0.1", AddressKind::loopback, "port 8090 of 127.0.0.1 is the desktop's own service"},
      {"0177.0.0.1", "127.0.0.1", AddressKind::loopback, "port 8090 of 127.0.0.1 is the desktop's own service"},
      {"0x7f.1", "127.0.0.1", AddressKind::loopback, "port 8090 of 127.0.0.1 is the desktop's own service"},
      {"0x7F000001", "127.0.0.1", AddressKind::loopback, "port 8090 of 127.0.0.1 is the desktop's own service"},
      {"017700000001", "127.0.0.1", AddressKind::loopback, "port 8090 of 127.0.0.1 is the desktop's own service"},
      {"127.1", "127.0.0.1", AddressKind::loopback, "port 8090 of 127.0.0.1 is the desktop's own service"},
      {"127.0.1", "127.0.0.1", AddressKind::loopback, "port 8090 of 127.0.0.1 is the desktop's own service"},
      {"127.0.0.1.", "127.0.0.1", AddressKind::loopback, "port 8090 of 127.0.0.1 is the desktop's own service"},
      {"2130706433.", "127.0.0.1", AddressKind::loopback, "port 8090 of 127.0.0.1 is the desktop's own service"},
      {"0.0.0.0.", "0.0.0.0", AddressKind::unspecified, "port 8090 of 0.0.0.0 is the desktop's own service"},
      {"[::ffff:127.0.0.1]", "::ffff:127.0.0.1", AddressKind::loopback, "is the desktop's own service"},
      {"[::ffff:7f00:1]", "::ffff:127.0.0.1", AddressKind::loopback, "is the desktop's own service"},
      {"[::FFFF:7F00:0001]", "::ffff:127.0.0.1", AddressKind::loopback, "is the desktop's own service"},
      {"[0:0:0:0:0:ffff:127.0.0.1]", "::ffff:127.0.0.1", AddressKind::loopback, "is the desktop's own service"},
      {"[::1]", "::1", AddressKind::loopback, "port 8090 of ::1 is the desktop's own service"},
      {"[0:0:0:0:0:0:0:1]", "::1", AddressKind::loopback, "port 8090 of ::1 is the desktop's own service"},
      // IPv4-compatible: never the IPv4 host on Linux, so never connected to.
      {"[::127.0.0.1]", "::127.0.0.1", AddressKind::not_a_host, "::127.0.0.1 is not the address of a single host"},
      {"[::7f00:1]", "::127.0.0.1", AddressKind::not_a_host, "::127.0.0.1 is not the address of a single host"},
      {"0xa9.0376.0xa9fe", "169.254.169.254", AddressKind::cloud_metadata, "is a cloud metadata address"},
      {"[::ffff:a9fe:a9fe]", "::ffff:169.254.169.254", AddressKind::cloud_metadata, "is a cloud metadata address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spelling);
    auto parsed = parse_ip_address(c.spelling);
    ASSERT_TRUE(parsed.has_value());
    // Whatever spelling was read, to_string writes a single form. A mapped address keeps its
    // ::ffff: there, though classify looks through it.
    EXPECT_EQ(to_string(*parsed), c.address);
    EXPECT_EQ(classify(*parsed), c.kind);
    for (bool allow_local : {true, false}) {
      TransferAddressGuard guard(AddressPolicy{.allow_local_network = allow_local, .own_ports = {kOwn}});
      // The guard gets the raw spelling and not the parsed address, so this also proves that
      // check_target reads the odd forms itself.
      auto refusal = guard.check_target(c.spelling, kOwn);
      ASSERT_TRUE(refusal.has_value()) << allow_local;
      EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
    }
  }
  // One dot at the end of an IPv4 address is accepted above, but two are not, and neither is one
  // after an IPv6 address. Parts with characters outside their number base make the whole text no
  // address.
  for (const char* no_address : {"127.0.0.1..", ".", "127.0.0.1.x", "0x7g.1", "::ffff:127.0.0.1."})
    EXPECT_FALSE(parse_ip_address(no_address).has_value()) << no_address;
}

TEST(AddressRules, NamesAreNoAddresses) {
  for (const char* name : {"localhost", "example.test", "127.0.0.1.example.test", "", "[]", "1.2.3.4 x", "::g"})
    EXPECT_FALSE(parse_ip_address(name).has_value()) << name;
}

TEST(AddressRules, ReadsSocketAddressesWithTheirPort) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  // Socket addresses hold the port in network byte order, so address_of has to turn it back for
  // 8080 to come out as 8080.
  v4.sin_port = htons(8080);
  inet_pton(AF_INET, "192.168.1.10", &v4.sin_addr);
  auto four = address_of(reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
  ASSERT_TRUE(four.has_value());
  EXPECT_EQ(four->first, ip("192.168.1.10"));
  EXPECT_EQ(four->second, 8080);

  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(443);
  // A dual-stack IPv6 socket reports an IPv4 peer in this mapped form, so the metadata address
  // must be recognised here as well.
  inet_pton(AF_INET6, "::ffff:169.254.169.254", &v6.sin6_addr);
  auto six = address_of(reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
  ASSERT_TRUE(six.has_value());
  EXPECT_EQ(classify(six->first), AddressKind::cloud_metadata);
  EXPECT_EQ(six->second, 443);
  EXPECT_EQ(to_string(six->first), "::ffff:169.254.169.254");
  // same_host compares the hosts behind the two forms, so a mapped address equals its plain IPv4
  // address even though to_string writes them differently.
  EXPECT_TRUE(same_host(six->first, ip("169.254.169.254")));

  // A family other than IPv4 and IPv6 must give nothing, as its bytes hold no IP address to read.
  sockaddr unix_like{};
  unix_like.sa_family = AF_UNIX;
  EXPECT_FALSE(address_of(&unix_like, sizeof unix_like).has_value());
}

TEST(AddressRules, PolicyOfOneConnection) {
  constexpr std::uint16_t kOwn = 40123;
  struct Case {
    const char* address;
    std::uint16_t port;
    bool allow_local;
    // Whether an earlier hop of the same transfer went to a public address; connection_refusal is
    // told this and keeps no memory of its own.
    bool after_public;
    const char* refusal;  // a part of the text; nullptr: allowed
  };
  const Case cases[] = {
      {"127.0.0.1", 8080, false, false, "127.0.0.1 is a local address (turn on local network sources"},
      {"127.0.0.1", 8080, true, false, nullptr},
      {"::1", 8080, false, false, "::1 is a local address"},
      {"::1", 8080, true, false, nullptr},
      {"::ffff:127.0.0.1", 8080, false, false, "::ffff:127.0.0.1 is a local address"},
      {"::ffff:127.0.0.1", 8080, true, false, nullptr},
      {"192.168.1.10", 80, false, false, "192.168.1.10 is a local address"},
      {"192.168.1.10", 80, true, false, nullptr},
      {"fd12::5", 80, true, false, nullptr},
      {"169.254.169.254", 80, true, false, "169.254.169.254 is a cloud metadata address"},
      {"::ffff:169.254.169.254", 80, true, false, "is a cloud metadata address"},
      {"fd00:ec2::254", 80, true, false, "is a cloud metadata address"},
      {"169.254.1.1", 80, true, false, "169.254.1.1 is a link-local address"},
      {"fe80::1", 80, true, false, "fe80::1 is a link-local address"},
      {"0.0.0.0", 8080, true, false, "0.0.0.0 is not the address of a single host"},
      {"::", 8080, true, false, ":: is not the address of a single host"},
      {"224.0.0.1", 80, true, false, "224.0.0.1 is not the address of a single host"},
      {"203.0.113.7", 80, false, false, nullptr},
      {"2001:db8::7", 443, false, false, nullptr},
      // The desktop's own port on this machine, whatever the setting.
      {"127.0.0.1", kOwn, true, false, "port 40123 of 127.0.0.1 is the desktop's own service"},
      {"127.0.0.1", kOwn, false, false, "is the desktop's own service"},
      {"::ffff:127.0.0.1", kOwn, true, false, "is the desktop's own service"},
      {"::1", kOwn, true, false, "is the desktop's own service"},
      {"0.0.0.0", kOwn, true, false, "is the desktop's own service"},
      {"192.168.1.10", kOwn, true, false, nullptr},
      {"203.0.113.7", kOwn, false, false, nullptr},
      // A redirect from a public address, whatever the setting.
      {"127.0.0.1", 8080, true, true, "a redirect from a public address may not lead to the local address 127.0.0.1"},
      {"10.0.0.1", 80, true, true, "may not lead to the local address 10.0.0.1"},
      {"::ffff:192.168.0.1", 80, true, true, "may not lead to the local address"},
      {"203.0.113.8", 80, false, true, nullptr},
  };
  for (const Case& c : cases) {
    // The same address occurs in several rows, so the trace adds the port and both switches to
    // tell them apart.
    SCOPED_TRACE(std::string(c.address) + ":" + std::to_string(c.port) + (c.allow_local ? " allowed" : " not allowed") +
                 (c.after_public ? " after public" : ""));
    AddressPolicy policy{.allow_local_network = c.allow_local, .own_ports = {kOwn}};
    auto refusal = connection_refusal(policy, ip(c.address), c.port, c.after_public);
    if (!c.refusal) {
      EXPECT_FALSE(refusal.has_value()) << *refusal;
      // An allowed row ends here, because the checks below read the refusal text, which an allowed
      // connection does not have.
      continue;
    }
    ASSERT_TRUE(refusal.has_value());
    // Refusals share the opening kRefusedByPolicy, and the row's own part may stand anywhere after
    // it.
    EXPECT_TRUE(refusal->starts_with(kRefusedByPolicy)) << *refusal;
    EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
  }
}

// A hop through the user's proxy on this machine.
Hop proxied(const char* host, std::uint16_t port) {
  // The URL fields name the target, while peer and peer_port name the proxy that the socket really
  // connects to. That peer is loopback, so judging it like a target would refuse a public name
  // through the proxy while local sources are off.
  return Hop{.url_host = host, .url_port = port, .peer = ip("127.0.0.1"), .peer_port = 1080, .via_proxy = true};
}

// Hops of one transfer and where it is refused, if anywhere.
struct HopCase {
  const char* name;
  bool allow_local;
  std::vector<Hop> hops;
  // Counted from 0 in hops; nullopt means that the whole transfer goes through.
  std::optional<std::size_t> refused_hop;
  // A part of the text expected at refused_hop; rows whose hops all pass leave it out.
  const char* refusal = "";
};

// Walks a transfer's hops in order, each checked before it connects and
// recorded once its request goes out: the first refused hop and its refusal.
std::pair<std::optional<std::size_t>, std::string> walk(TransferAddressGuard& guard, const std::vector<Hop>& hops) {
  // Only hops that passed check reach sent. A refused hop never had a request go out, so it must
  // not count as a place the transfer has been to.
  for (std::size_t i = 0; i < hops.size(); ++i) {
    if (auto refused = guard.check(hops[i])) return {i, *refused};
    // Without this record the guard could not tell a redirect from a first request, and a step
    // from a public address to loopback would pass whenever local sources are on.
    guard.sent(hops[i]);
  }
  return {std::nullopt, ""};
}

// A transfer's hops in order, each checked before it connects and recorded
// once its request goes out; the first refused hop ends the transfer.
TEST(AddressRules, RedirectsAcrossTheHopsOfATransfer) {
  // Host and peer are given apart, so a row can let a name resolve to whatever address it needs,
  // such as rebound.example.test to 10.0.0.2. A host and a peer that are two different addresses
  // stand for a proxy elsewhere.
  auto direct = [](const char* host, const char* peer, std::uint16_t port) {
    return Hop{.url_host = host, .url_port = port, .peer = ip(peer), .peer_port = port};
  };
  // In "loopback to public back to loopback" hop 0 passes because local sources are on and hop 1
  // because it is public. Hop 2 has the same target as hop 0, yet it is refused, since a public
  // hop now lies before it: refused_hop is 2. A name sent through the proxy counts as public when
  // no address is known for it, so a following hop to loopback is refused at 1. Metadata hosts are
  // matched without regard to case or a dot at the end, and are refused even when their peer is
  // public.
  const std::vector<HopCase> cases = {
      {"loopback to another loopback port", true,
       {direct("127.0.0.1", "127.0.0.1", 8080), direct("localhost", "::1", 9090)}, std::nullopt},
      {"LAN to loopback", true, {direct("nas.lan", "192.168.1.5", 80), direct("127.0.0.1", "127.0.0.1", 80)},
       std::nullopt},
      {"public to public", false,
       {direct("a.example.test", "203.0.113.7", 80), direct("b.example.test", "2001:db8::7", 443)}, std::nullopt},
      {"public to loopback", true,
       {direct("a.example.test", "203.0.113.7", 80), direct("127.0.0.1", "127.0.0.1", 8080)}, 1,
       "a redirect from a public address"},
      {"public to a name on the LAN", true,
       {direct("a.example.test", "203.0.113.7", 80), direct("rebound.example.test", "10.0.0.2", 80)}, 1,
       "a redirect from a public address"},
      {"loopback to public back to loopback", true,
       {direct("127.0.0.1", "127.0.0.1", 8080), direct("a.example.test", "203.0.113.7", 80),
        direct("127.0.0.1", "127.0.0.1", 8080)},
       2, "a redirect from a public address"},
      {"public to metadata", true,
       {direct("a.example.test", "203.0.113.7", 80), direct("169.254.169.254", "169.254.169.254", 80)}, 1,
       "is a cloud metadata address"},
      {"a metadata name resolving anywhere", true, {direct("metadata.google.internal.", "203.0.113.9", 80)}, 0,
       "metadata.google.internal. is a cloud metadata host"},
      {"a name through the proxy", false, {proxied("a.example.test", 80)}, std::nullopt},
      {"a local address through a proxy elsewhere", false, {direct("10.0.0.1", "203.0.113.9", 1080)}, 0,
       "10.0.0.1 is a local address"},
      {"a local address through the proxy", false, {proxied("[::ffff:10.0.0.1]", 80)}, 0, "is a local address"},
      {"metadata through the proxy", true, {proxied("169.254.169.254", 80)}, 0, "is a cloud metadata address"},
      {"a metadata name through the proxy", true, {proxied("Metadata.Google.Internal", 80)}, 0,
       "is a cloud metadata host"},
      {"through the proxy from a name to a loopback address", true,
       {proxied("a.example.test", 80), proxied("127.0.0.1", 8080)}, 1, "a redirect from a public address"},
      {"through the proxy from a name to loopback direct", true,
       {proxied("a.example.test", 80), direct("localhost", "127.0.0.1", 8080)}, 1,
       "a redirect from a public address"},
  };
  for (const HopCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a guard of its own, as the hops it has recorded belong to one transfer and
    // would taint the next. No own ports are set, so the refusals come from the address rules.
    TransferAddressGuard guard(AddressPolicy{.allow_local_network = c.allow_local});
    auto [refused_at, refusal] = walk(guard, c.hops);
    // The index is compared as well as the text, because the right refusal at the wrong hop would
    // mean that a request went out too far or was stopped too early.
    EXPECT_EQ(refused_at, c.refused_hop) << refusal;
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
  }
}

// Through a proxy the name itself goes to the proxy, which resolves it where
// no socket check sees the address: the name's addresses, looked up here, are
// judged as the target, on every hop.
TEST(AddressRules, ThroughAProxyANameIsJudgedByItsAddresses) {
  // What a lookup on this machine would answer. split.example.test has a public and a local
  // address, so judging only the first one would let it through.
  const std::map<std::string, std::vector<IpAddress>> names = {
      {"films.example.test", {ip("203.0.113.7")}},
      {"rebound.example.test", {ip("127.0.0.1")}},
      {"split.example.test", {ip("203.0.113.8"), ip("10.0.0.3")}},
      {"nas.example.test", {ip("192.168.1.5")}},
      {"metadata.example.test", {ip("169.254.169.254")}},
      {"own.example.test", {ip("::1")}},
  };
  // A host outside the map gets an empty list and no error. The guard then lets the name go to the
  // proxy, as the row for unknown.example.test shows. The map is captured by reference and has to
  // outlive the guards that use this function.
  auto resolve = [&](const std::string& host) {
    auto found = names.find(host);
    return found == names.end() ? std::vector<IpAddress>{} : found->second;
  };
  // A proxy elsewhere: its public address is the peer.
  auto via_public_proxy = [](const char* host, std::uint16_t port) {
    // via_proxy is not set here, so the name's addresses must be judged even without that mark.
    // The peer is public, and judging it alone would let rebound.example.test through.
    return Hop{.url_host = host, .url_port = port, .peer = ip("203.0.113.99"), .peer_port = 1080};
  };
  const std::vector<HopCase> cases = {
      {"a public name", false, {proxied("films.example.test", 80)}, std::nullopt},
      {"a name the proxy resolves alone", false, {proxied("unknown.example.test", 80)}, std::nullopt},
      {"a name of this machine", false, {proxied("rebound.example.test", 80)}, 0,
       "127.0.0.1 is a local address (turn on local network sources"},
      {"a name of this machine through a public proxy", false, {via_public_proxy("rebound.example.test", 80)}, 0,
       "127.0.0.1 is a local address"},
      {"a name with a local address among public ones", false, {proxied("split.example.test", 80)}, 0,
       "10.0.0.3 is a local address"},
      {"a LAN name with local sources on", true, {proxied("nas.example.test", 80)}, std::nullopt},
      {"a metadata address behind a name", true, {proxied("metadata.example.test", 80)}, 0,
       "169.254.169.254 is a cloud metadata address"},
      {"the desktop's own port behind a name", true, {proxied("own.example.test", 8090)}, 0,
       "port 8090 of ::1 is the desktop's own service"},
      {"a public name redirecting to a LAN name", true,
       {proxied("films.example.test", 80), proxied("nas.example.test", 80)}, 1,
       "a redirect from a public address may not lead to the local address 192.168.1.5"},
      {"a LAN name redirecting to another", true,
       {proxied("nas.example.test", 80), proxied("rebound.example.test", 80)}, std::nullopt},
  };
  for (const HopCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Unlike the test before, this guard is given a resolver, and 8090 as an own port. The other
    // rows use port 80, so only own.example.test meets that rule.
    TransferAddressGuard guard(AddressPolicy{.allow_local_network = c.allow_local, .own_ports = {8090}}, resolve);
    auto [refused_at, refusal] = walk(guard, c.hops);
    EXPECT_EQ(refused_at, c.refused_hop) << refusal;
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
  }
}

}  // namespace address_rules_test
}  // namespace zelmo::platform
