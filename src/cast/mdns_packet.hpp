#pragma once
// The DNS messages of multicast DNS service discovery: the queries we send
// and the answers every host of the LAN may send us. An answer is read with
// a bound on every read, a limit on compression pointers followed, labels of
// at most 63 and names of at most 255 bytes, and at most 64 records; anything
// else drops the whole packet.
//
// Names are written as dotted text with a final dot, for instance
// "Fake-1._googlecast._tcp.local."; a dot or backslash inside a label is
// escaped with a backslash ("Mr\. Smith._googlecast._tcp.local.").

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelmo::cast::mdns {

inline constexpr std::uint16_t kTypeA = 1;
inline constexpr std::uint16_t kTypePtr = 12;
inline constexpr std::uint16_t kTypeTxt = 16;
inline constexpr std::uint16_t kTypeAaaa = 28;
inline constexpr std::uint16_t kTypeSrv = 33;

inline constexpr std::size_t kMaxRecords = 64;
inline constexpr std::size_t kMaxLabel = 63;
inline constexpr std::size_t kMaxName = 255;
// More jumps than any honest packet needs; a loop runs into it.
inline constexpr std::size_t kMaxPointerJumps = 32;

struct Question {
  std::string name;
  std::uint16_t type = 0;
  bool operator==(const Question&) const = default;
};

// One resource record; only the members of its type are filled.
struct Record {
  std::string name;
  std::uint16_t type = 0;
  std::uint32_t ttl = 0;
  std::string target;              // PTR: the instance; SRV: the host
  std::uint16_t port = 0;          // SRV
  std::vector<std::string> txt;    // TXT: the character strings, raw bytes
  std::array<std::uint8_t, 16> address{};  // A: the first four bytes; AAAA
  bool operator==(const Record&) const = default;
};

struct Message {
  std::uint16_t id = 0;
  bool response = false;
  std::vector<Question> questions;
  // Answers, authority and additional records together, in packet order.
  std::vector<Record> records;
};

// Nothing for a malformed or oversized packet. Records of other types are
// skipped (and count towards the limit).
std::optional<Message> parse_message(std::string_view packet);

// Nothing when a name does not fit the limits above.
std::optional<std::string> encode_query(const std::vector<Question>& questions);
// An authoritative response with `records` as answers, for tests and the
// fuzz target's round trip; names are not compressed.
std::optional<std::string> encode_response(const std::vector<Record>& records);

// Whether two names are the same (DNS names ignore ASCII letter case).
bool same_name(std::string_view a, std::string_view b);

// The value of TXT property `key` (the key matched without regard to letter
// case): nothing when the property is absent; "" when it has no value or the
// value is not UTF-8.
std::optional<std::string> txt_property(const std::vector<std::string>& txt, std::string_view key);

}  // namespace zelmo::cast::mdns
