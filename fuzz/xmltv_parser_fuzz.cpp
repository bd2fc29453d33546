// libFuzzer target for the XMLTV parser: any bytes, plain or gzip, in any
// encoding they declare, handed over in pieces of a size the input chooses,
// through both parsers, with small limits so that the limit paths are
// reached too. Every text the parser hands out must be valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "epg/xmltv_parser.hpp"

namespace {

using namespace zelmo::epg;

class PieceReader final : public ByteReader {
 public:
  PieceReader(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  ReadResult read(std::span<char> into) override {
    // At most `piece_` bytes go out per read: with piece 9, room for 4096 and 5 bytes left, n is
    // 5. Once `bytes_` is empty, n is 0.
    std::size_t n = std::min({piece_, into.size(), bytes_.size()});
    std::copy_n(bytes_.data(), n, into.data());
    bytes_.remove_prefix(n);
    return {n, std::nullopt};
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length, with 0 for a byte that cannot start one:
    // continuation bytes, 0xC0 and 0xC1 (overlong forms only) and 0xF5 upwards.
    std::size_t len = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
                                                               : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    // A sequence cut off by the end fails here, before the loop below could read past it: 0xE2 as
    // the last byte has len 3.
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

void check(std::string_view s) {
  // The abort is what makes libFuzzer report the input as a crash.
  if (!valid_utf8(s)) std::abort();
}

void check_row(const ProgramRow& row) {
  check(row.stream_id);
  check(row.title);
  check(row.start);
  check(row.end);
  if (row.subtitle) check(*row.subtitle);
  if (row.description) check(*row.description);
}

std::vector<ChannelMapping> fuzz_mappings() {
  return {{"c", "s1", "One"}, {"C", "s2", "BBC One"}, {"bbc.one", "s3", ""}, {"", "s4", "F: Film4 +1"},
          {" ", "s5", "---"}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Two bytes steer the run; the rest, possibly empty, is the document.
  if (size < 2) return 0;
  // Ranges from 1 to 64 (a byte of 200 gives 1 + 8 = 9). It must not be 0, or every read would
  // hand over nothing.
  const std::size_t piece = 1 + data[0] % 64;
  const bool advanced = (data[1] & 1) != 0;
  const bool multi = (data[1] & 2) != 0;
  std::string_view doc(reinterpret_cast<const char*>(data + 2), size - 2);

  XmltvParseOptions options;
  options.xml.max_tag_bytes = 512;
  options.xml.max_text_bytes = 1024;
  options.xml.max_depth = 16;
  options.max_held_bytes = 1 << 20;

  PieceReader pieces(doc, piece);
  GzipAutoReader reader(pieces);
  if (!multi) {
    auto outcome = parse_xmltv_stream(
        reader, build_channel_lookup(fuzz_mappings()), advanced,
        [](ProgramBatch batch) {
          for (const auto& row : batch) check_row(row);
          return true;
        },
        [](std::uint64_t, std::uint64_t) {}, options);
    for (const auto& ch : outcome.channels) {
      check(ch.id);
      check(ch.display_name);
      if (ch.icon_url) check(*ch.icon_url);
    }
  } else {
    // Both sources map "c", so one channel of the document can belong to two sources, with
    // `advanced` possibly differing between them.
    std::vector<SourceLookup> sources;
    sources.push_back({"a", build_channel_lookup(fuzz_mappings()), advanced});
    sources.push_back({"b", build_channel_lookup({{"c", "b1", ""}}), false});
    parse_xmltv_multi(
        reader, std::move(sources),
        [](const std::string&, ProgramBatch batch) {
          for (const auto& row : batch) check_row(row);
          return true;
        },
        {}, [](const ProgramRow& row) { check(row.title); }, {}, options);
  }
  return 0;
}
