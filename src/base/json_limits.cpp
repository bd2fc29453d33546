/*
 * Words the messages for a JSON text that passes a depth or size bound.
 */
#include "base/json_limits.hpp"

namespace zelmo::base {

std::string json_too_deep(std::size_t max_depth) {
  return "JSON nested deeper than " + std::to_string(max_depth) + " levels";
}

std::string json_too_large(std::size_t max_bytes) {
  constexpr std::size_t kKilo = 1024;
  constexpr std::size_t kMega = kKilo * kKilo;
  std::string size;
  // Only exact multiples use a larger unit, so nothing is rounded: 1572864 gives "1536 KB".
  if (max_bytes % kMega == 0) size = std::to_string(max_bytes / kMega) + " MB";
  else if (max_bytes % kKilo == 0) size = std::to_string(max_bytes / kKilo) + " KB";
  else size = std::to_string(max_bytes) + " bytes";
  return "JSON larger than " + size;
}

}  // namespace zelmo::base
