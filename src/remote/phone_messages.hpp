#pragma once
// What arrives from a phone, read before anything of it is trusted.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelmo::remote {

inline constexpr std::size_t kMaxPhoneMessageDepth = 128;

// Exactly one JSON value, white space around it allowed, nested at most
// `max_depth` levels. The depth is checked as each level opens, so a deep
// message stops being read where it passes the bound.
std::optional<nlohmann::json> parse_phone_message(std::string_view text,
                                                  std::size_t max_depth = kMaxPhoneMessageDepth);

// The percent-decoded value of the query parameter `name` of a request
// target (exact, case-sensitive name; "+" is a space as in a form).
std::optional<std::string> query_parameter(std::string_view target, std::string_view name);

}  // namespace zelmo::remote
