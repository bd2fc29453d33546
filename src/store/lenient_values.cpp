#include "store/lenient_values.hpp"

#include <limits>

#include "base/json_read.hpp"

namespace zelmo::store {

std::expected<std::optional<std::int32_t>, std::string> decode_lenient_integer(const nlohmann::json& value) {
  using Limits = std::numeric_limits<std::int32_t>;
  switch (value.type()) {
    case nlohmann::json::value_t::null: return std::nullopt;
    case nlohmann::json::value_t::boolean: return value.get<bool>() ? 1 : 0;
    case nlohmann::json::value_t::number_unsigned: {
      auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::unexpected(std::string("expected integer"));
      if (n > static_cast<std::uint64_t>(Limits::max()))
        return std::unexpected(base::json_read::invalid_value(value, "i32"));
      return static_cast<std::int32_t>(n);
    }
    case nlohmann::json::value_t::number_integer: {
      auto n = value.get<std::int64_t>();
      if (n < Limits::min() || n > Limits::max()) return std::unexpected(base::json_read::invalid_value(value, "i32"));
      return static_cast<std::int32_t>(n);
    }
    case nlohmann::json::value_t::number_float: return std::unexpected(std::string("expected integer"));
    default: return std::unexpected(std::string("expected boolean or integer"));
  }
}

std::expected<std::optional<std::string>, std::string> decode_lenient_text(const nlohmann::json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) return value.get_ref<const std::string&>();
  // nlohmann writes integers as plain digits and doubles in their shortest
  // round-trip form, always with a decimal point or an exponent.
  if (value.is_number()) return value.dump();
  return std::unexpected(std::string("expected number or string"));
}

}  // namespace zelmo::store
