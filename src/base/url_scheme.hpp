#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelmo::base {

// The scheme of `url` in lower case (a letter, then letters, digits, "+",
// "-" or "."), when it has one before its first ":".
std::optional<std::string> url_scheme(std::string_view url);

}  // namespace zelmo::base
