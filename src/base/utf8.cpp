#include "base/utf8.hpp"

namespace zelmo::base {

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  std::size_t run = 0;  // start of the valid text not yet copied
  while (i < text.size()) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = utf8_sequence_length(p + i, text.size() - i);
    if (n) {
      i += n;
      continue;
    }
    out.append(text.substr(run, i - run));
    // One replacement per maximal invalid prefix of a sequence, as decoders
    // of the web platform do.
    out.append("\xEF\xBF\xBD");
    const std::size_t want = utf8_lead_length(p[i]);
    const Utf8ByteRange second = utf8_second_byte(p[i]);
    std::size_t j = 1;
    while (j < want && i + j < text.size()) {
      unsigned char d = p[i + j];
      if (j == 1 ? (d < second.lo || d > second.hi) : (d < 0x80 || d > 0xBF)) break;
      ++j;
    }
    i += j;
    run = i;
  }
  out.append(text.substr(run));
  return out;
}

}  // namespace zelmo::base
