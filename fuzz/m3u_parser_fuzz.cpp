// libFuzzer target for the M3U parser: any bytes, fed in pieces of a size the
// input chooses (so that lines, CR LF pairs, BOMs and UTF-8 sequences split
// across chunks), then finished. Every text of every entry must be
// well-formed UTF-8, every entry must have a name and a stream line, and the
// counts must agree with what reached the sink. The entries must be those of
// the body fed whole, and those of the body decoded whole as a local file is
// (one encoding rule for both). The line helpers get the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

struct Outcome {
  std::vector<std::string> entries;  // name and stream line of each
  bool playlist = false;
  std::size_t skipped = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome parse(std::string_view body, std::size_t piece) {
  Outcome outcome;
  M3uParser parser([&](M3uEntry&& entry) {
    check_entry(entry);
    outcome.entries.push_back(entry.name + "\n" + entry.url);
  });
  while (!body.empty()) {
    std::size_t n = std::min(piece, body.size());
    parser.feed(body.substr(0, n));
    body.remove_prefix(n);
  }
  outcome.playlist = parser.finish();
  outcome.skipped = parser.skipped();
  if (parser.entries() != outcome.entries.size()) std::abort();
  if (!outcome.playlist && !outcome.entries.empty()) std::abort();
  check(parser.header());
  if (auto url = parser.epg_url()) check(*url);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = 1 + data[0] % 97;
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  const Outcome pieces = parse(body, piece);
  if (parse(body, body.size() + 1) != pieces) std::abort();

  // The helpers are handed decoded text by the parser; give them the same.
  std::string text = decode_playlist_text(body);
  if (parse(text, text.size() + 1) != pieces) std::abort();
  check(text);
  check(parse_attributes(text));
  ExtinfLine extinf = parse_extinf(text);
  check(extinf.attributes);
  check(extinf.name);
  return 0;
}
