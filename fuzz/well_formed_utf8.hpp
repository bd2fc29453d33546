#pragma once
// What the fuzz targets ask of every text a reader hands over.

#include <cstddef>
#include <string_view>

#include "base/utf8.hpp"

namespace zelmo::fuzzing {

inline bool well_formed_utf8(std::string_view text) { return base::is_valid_utf8(text); }

}  // namespace zelmo::fuzzing
