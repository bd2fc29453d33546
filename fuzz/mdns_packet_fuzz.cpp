// libFuzzer target for the mDNS packet reader: any bytes as a packet from a
// LAN host. Reading never fails hard; a packet read has at most the record
// limit, names within the length limit, and its records written back read
// the same again. The friendly name is always UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.hpp"
#include "cast/mdns_packet.hpp"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelmo::cast::mdns;
  const std::string_view packet(reinterpret_cast<const char*>(data), size);
  auto message = parse_message(packet);
  if (!message) return 0;
  require(message->questions.size() + message->records.size() <= kMaxRecords);
  for (const auto& record : message->records) {
    // Every byte of a name at most escaped once, plus the final dot.
    require(record.name.size() <= 2 * kMaxName + 1);
    require(record.target.size() <= 2 * kMaxName + 1);
    if (auto name = txt_property(record.txt, "fn")) require(zelmo::base::is_valid_utf8(*name));
  }
  if (auto again = encode_response(message->records)) {
    auto read = parse_message(*again);
    require(read && read->records == message->records);
  }
  return 0;
}
