#include "base/video_extension.hpp"

#include <algorithm>
#include <array>

#include "base/ascii_text.hpp"

namespace zelmo::base {

bool has_video_extension(std::string_view file_name) {
  static constexpr std::array<std::string_view, 13> kVideoExtensions = {
      "ts", "mkv", "mp4", "m4v", "mov", "avi", "wmv", "mpg", "flv", "ogv", "webm", "m2ts", "mpeg"};
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = file_name.substr(dot + 1);
  // No extension of the list is longer than four letters: a longer one is
  // not lower-cased to be compared.
  if (extension.empty() || extension.size() > 4) return false;
  return std::ranges::find(kVideoExtensions, ascii_lower(extension)) != kVideoExtensions.end();
}

}  // namespace zelmo::base
