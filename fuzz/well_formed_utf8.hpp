#pragma once
// What the fuzz targets ask of every text a reader hands over.

#include <cstddef>
#include <string_view>

#include "base/utf8.hpp"

namespace zelmo::fuzzing {

inline bool well_formed_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = base::utf8_sequence_length(p + i, text.size() - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace zelmo::fuzzing
