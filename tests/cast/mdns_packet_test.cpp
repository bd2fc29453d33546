// The DNS messages of receiver discovery: what a receiver's answer reads as,
// and which packets from the LAN are dropped whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cast/mdns_packet.hpp"

namespace zelmo::cast::mdns {
namespace {

using namespace std::string_literals;

// Drives the discovery codec in both directions: records or questions are encoded, the bytes go
// through parse_message, and what comes back is compared with what went in. Compressed and most
// damaged packets are instead spelled out by hand, as a 12-byte header followed by raw record
// bytes. The small builders fill one Record per type, so the test bodies show only names and data.
// An empty result from the parser means the whole packet was refused, which differs from a valid
// message that holds no records.
Record ptr(std::string name, std::string target) {
  Record r;
  r.name = std::move(name);
  r.type = kTypePtr;
  r.ttl = 120;
  r.target = std::move(target);
  return r;
}
Record srv(std::string name, std::string host, std::uint16_t port) {
  Record r;
  r.name = std::move(name);
  r.type = kTypeSrv;
  r.ttl = 120;
  r.target = std::move(host);
  r.port = port;
  return r;
}
Record txt(std::string name, std::vector<std::string> strings) {
  Record r;
  r.name = std::move(name);
  r.type = kTypeTxt;
  r.ttl = 4500;
  r.txt = std::move(strings);
  return r;
}
// The four IPv4 bytes go to the front of the 16-byte address that AAAA records fill completely, so
// the parser has to put them in the same place for the round trip to compare equal.
Record a(std::string name, std::array<std::uint8_t, 4> ip) {
  Record r;
  r.name = std::move(name);
  r.type = kTypeA;
  r.ttl = 120;
  std::copy(ip.begin(), ip.end(), r.address.begin());
  return r;
}
Record aaaa(std::string name, std::array<std::uint8_t, 16> ip) {
  Record r;
  r.name = std::move(name);
  r.type = kTypeAaaa;
  r.ttl = 120;
  r.address = ip;
  return r;
}

const std::string kInstance = "Fake-1._googlecast._tcp.local.";

TEST(MdnsPacket, a_receivers_answer_reads_back_record_by_record) {
  std::vector<Record> records = {
      ptr("_googlecast._tcp.local.", kInstance),
      srv(kInstance, "fake-1.local.", 8009),
      txt(kInstance, {"id=abc", "fn=Living Room", "md=Chromecast"}),
      a("fake-1.local.", {192, 168, 1, 20}),
      aaaa("fake-1.local.", {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
  };
  auto packet = encode_response(records);
  ASSERT_TRUE(packet);
  auto message = parse_message(*packet);
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->response);
  EXPECT_EQ(message->records, records);
}

// In the text form a backslash escapes a dot or a backslash within a label. On the wire the label
// is raw: "Mr. Smith\TV" is 12 bytes, hence the length byte 0x0c, and reading it back must restore
// the escapes.
TEST(MdnsPacket, a_dot_inside_a_label_stays_inside_it) {
  const std::string instance = "Mr\\. Smith\\\\TV._googlecast._tcp.local.";
  auto packet = encode_response({ptr("_googlecast._tcp.local.", instance)});
  ASSERT_TRUE(packet);
  EXPECT_NE(packet->find("\x0cMr. Smith\\TV\x0b_googlecast"), std::string::npos);
  auto message = parse_message(*packet);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->records.at(0).target, instance);
}

TEST(MdnsPacket, a_query_carries_its_questions) {
  auto query = encode_query({{"_googlecast._tcp.local.", kTypePtr}, {kInstance, kTypeSrv}});
  ASSERT_TRUE(query);
  auto message = parse_message(*query);
  ASSERT_TRUE(message);
  EXPECT_FALSE(message->response);
  EXPECT_EQ(message->questions,
            (std::vector<Question>{{"_googlecast._tcp.local.", kTypePtr}, {kInstance, kTypeSrv}}));
  // 63 is the largest length a label's length byte can state, as its top two bits mark other label
  // forms; 64 is the first size that must fail.
  EXPECT_FALSE(encode_query({{std::string(64, 'x') + ".local.", kTypePtr}})) << "a label over 63 bytes";
}

// A header: id 0, response flags, no questions, `answers` answers.
std::string header(int answers) { return "\0\0\x84\0\0\0\0"s + char(answers) + "\0\0\0\0"s; }

TEST(MdnsPacket, compression_pointers_are_followed_inside_names_and_record_data) {
  // Offset 12: "_googlecast._tcp.local." as the PTR's owner; its target
  // "Fake-1" + pointer to 12; then the SRV owned by a pointer to the target.
  std::string packet = header(2);
  // The s suffix matters on these literals: without it the string would end at its first zero
  // byte.
  packet += "\x0b_googlecast\x04_tcp\x05local\0"s;                 // 12..35
  packet += "\0\x0c\0\x01\0\0\0\x78"s;                               // PTR IN ttl
  // The length 9 is 1 + 6 for the label "Fake-1" plus 2 for the pointer. The literal is split
  // because F is a hex digit and would otherwise be read as part of \x06.
  packet += "\0\x09\x06" "Fake-1\xc0\x0c"s;                           // data at 46
  // 0xc02e points to offset 46, the PTR's target. The data length 13 is 6 bytes of priority,
  // weight and port, 5 for "host" and 2 for the pointer; 0x1f49 is 8009, and 0xc01d points to
  // offset 29, the "local" label in the middle of the first name.
  packet += "\xc0\x2e\0\x21\0\x01\0\0\0\x78\0\x0d\0\0\0\0\x1f\x49\x04host\xc0\x1d"s;  // SRV, host.local.
  auto message = parse_message(packet);
  ASSERT_TRUE(message);
  ASSERT_EQ(message->records.size(), 2u);
  EXPECT_EQ(message->records[0].target, kInstance);
  EXPECT_EQ(message->records[1].name, kInstance);
  EXPECT_EQ(message->records[1].target, "host.local.");
  EXPECT_EQ(message->records[1].port, 8009);
}

TEST(MdnsPacket, a_bad_packet_is_dropped_whole) {
  const std::string good = *encode_response({ptr("_googlecast._tcp.local.", kInstance)});
  std::string many = header(65);
  std::string long_name = header(1);
  // Five labels of 63 bytes, each legal alone, make 320 bytes with their length bytes, so it is
  // the limit on the whole name that is exceeded.
  for (int i = 0; i < 5; ++i) long_name += char(63) + std::string(63, 'a');
  long_name += "\0\0\x0c\0\x01\0\0\0\0\0\0"s;
  struct Case {
    const char* what;
    // In the handmade rows the record starts at offset 12, so 0xc00c points to its own first byte,
    // and 0xc00e followed by 0xc00c makes a loop. In the last row the name "abc" ends inside the
    // packet but not inside the 2 bytes its record declares, so the record's own bound must be
    // checked too.
    std::string packet;
  } cases[] = {
      {"shorter than a header", "\0\0\x84\0"s},
      {"cut inside the record", good.substr(0, good.size() - 3)},
      {"cut inside a name", good.substr(0, 20)},
      {"a pointer to itself", header(1) + "\xc0\x0c\0\x0c\0\x01\0\0\0\0\0\0"s},
      {"two pointers to each other", header(1) + "\xc0\x0e\xc0\x0c\0\x0c\0\x01\0\0\0\0\0\0"s},
      {"a pointer past the end", header(1) + "\xc0\xff\0\x0c\0\x01\0\0\0\0\0\0"s},
      {"a reserved label type", header(1) + "\x40x\0\0\x0c\0\x01\0\0\0\0\0\0"s},
      {"a name over 255 bytes", long_name},
      {"more than 64 records", many},
      {"record data past the end", header(1) + "\0\0\x01\0\x01\0\0\0\0\0\x08\x7f\0\0\x01"s},
      {"an A record of 5 bytes", header(1) + "\0\0\x01\0\x01\0\0\0\0\0\x05\x7f\0\0\x01\x01"s},
      {"a TXT string past its data", header(1) + "\0\0\x10\0\x01\0\0\0\0\0\x02\x05x"s},
      {"a PTR target running out of its data", header(1) + "\0\0\x0c\0\x01\0\0\0\0\0\x02\x03" "abc\0"s},
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_message(c.packet)) << c.what;
  // The uncut packet still parses, so the two rows made from it fail because of the cut.
  EXPECT_TRUE(parse_message(good));
}

TEST(MdnsPacket, records_of_other_types_are_skipped) {
  // The two data bytes have no meaning to the parser; the stated length alone lets it step over
  // them, and the message itself stays valid.
  std::string packet = header(1) + "\0\0\x2f\0\x01\0\0\0\0\0\x02xy"s;  // NSEC
  auto message = parse_message(packet);
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->records.empty());
}

// Keys match whole and without regard to case, and the value starts after the first "=", so
// "Fn=a=b" gives "a=b". A key with no "=" or with bytes that are not UTF-8 gives an empty string,
// while nullopt is kept for a key that is absent.
TEST(MdnsPacket, the_friendly_name_property) {
  struct Case {
    std::vector<std::string> txt;
    std::optional<std::string> name;
  } cases[] = {
      {{"id=1", "fn=Living Room"}, "Living Room"},
      {{"FN=Kitchen"}, "Kitchen"},
      {{"Fn=a=b"}, "a=b"},
      {{"fn="}, ""},
      {{"fn"}, ""},
      {{"fn=\xff\xfe"}, ""},
      {{"id=1", "fname=x"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(txt_property(c.txt, "fn"), c.name) << ::testing::PrintToString(c.txt);
}

}  // namespace
}  // namespace zelmo::cast::mdns
