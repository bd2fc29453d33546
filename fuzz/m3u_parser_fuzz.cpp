// libFuzzer target for the M3U parser: any bytes, fed in pieces of a size the
// input chooses (so that lines, BOMs and UTF-8 sequences split across
// chunks), then finished. Every text of every entry must be well-formed
// UTF-8, every entry must have a name and a stream line, and the counts must
// agree with what reached the sink. The line helpers get the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sync/m3u_parser.hpp"
#include "well_formed_utf8.hpp"

namespace {

using namespace zelmo::sync;

void check(std::string_view text) {
  if (!zelmo::fuzzing::well_formed_utf8(text)) std::abort();
}

void check(const M3uAttributes& attributes) {
  for (const auto& [key, value] : attributes) {
    check(key);
    check(value);
  }
}

void check_entry(const M3uEntry& entry) {
  if (entry.name.empty() || entry.url.empty()) std::abort();
  for (const std::string* text : {&entry.name, &entry.url, &entry.tvg_id, &entry.tvg_name, &entry.tvg_logo,
                                  &entry.group, &entry.catchup, &entry.catchup_source, &entry.user_agent,
                                  &entry.referrer})
    check(*text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = 1 + data[0] % 97;
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  std::size_t received = 0;
  M3uParser parser([&](M3uEntry&& entry) {
    check_entry(entry);
    ++received;
  });
  std::string_view left = body;
  while (!left.empty()) {
    std::size_t n = std::min(piece, left.size());
    parser.feed(left.substr(0, n));
    left.remove_prefix(n);
  }
  bool playlist = parser.finish();
  if (parser.entries() != received) std::abort();
  if (!playlist && received != 0) std::abort();
  check(parser.header());
  if (auto url = parser.epg_url()) check(*url);

  // The helpers are handed repaired text by the parser; give them the same.
  std::string text = to_valid_utf8(body);
  check(text);
  check(parse_attributes(text));
  ExtinfLine extinf = parse_extinf(text);
  check(extinf.attributes);
  check(extinf.name);
  return 0;
}
