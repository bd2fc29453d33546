#pragma once
// SipHash-1-3 with both key words 0 (so the key leaves the constants as they
// are): the stable 64-bit hash that names cached and downloaded files after
// their URL.

#include <cstdint>
#include <string_view>

namespace zelmo::base {

std::uint64_t siphash13(std::string_view bytes);

}  // namespace zelmo::base
