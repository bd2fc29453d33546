/*
 * Reads one JSON value by its type and turns it into an optional integer or an optional text, with
 * the refusal as an error string. Both functions ask for the type first and then read or skip the
 * value, so a refused one is passed over as well.
 */
#include "store/lenient_values.hpp"

#include <limits>

namespace zelmo::store {

using base::json_read::Number;
using simdjson::ondemand::json_type;

std::expected<std::optional<std::int32_t>, std::string> decode_lenient_integer(base::JsonValue& value) {
  using Limits = std::numeric_limits<std::int32_t>;
  switch (base::json_read::type_of(value)) {
    // The type is already known, so the answer is dropped; the call is there to read the null
    // itself.
    case json_type::null: base::json_read::is_null(value); return std::nullopt;
    case json_type::boolean: return base::json_read::take(value.get_bool()) ? 1 : 0;
    case json_type::number: {
      auto n = base::json_read::read_number(value);
      if (n.kind == Number::Kind::unsigned_integer) {
        // Two limits give two texts: 9223372036854775808 stops here, while 3000000000 passes and
        // fails the 32-bit check below.
        if (n.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
          return std::unexpected(std::string("expected integer"));
        if (n.u > static_cast<std::uint64_t>(Limits::max()))
          return std::unexpected(base::json_read::invalid_value(n, "i32"));
        return static_cast<std::int32_t>(n.u);
      }
      if (n.kind == Number::Kind::signed_integer) {
        if (n.i < Limits::min() || n.i > Limits::max())
          return std::unexpected(base::json_read::invalid_value(n, "i32"));
        return static_cast<std::int32_t>(n.i);
      }
      // A number of neither integer kind, such as 1.5, is refused rather than rounded.
      return std::unexpected(std::string("expected integer"));
    }
    default: base::json_read::skip(value); return std::unexpected(std::string("expected boolean or integer"));
  }
}

std::expected<std::optional<std::string>, std::string> decode_lenient_text(base::JsonValue& value) {
  switch (base::json_read::type_of(value)) {
    case json_type::null: base::json_read::is_null(value); return std::nullopt;
    case json_type::string: return std::string(base::json_read::take(value.get_string()));
    case json_type::number: {
      // nlohmann writes integers as plain digits and doubles in their
      // shortest round-trip form, always with a decimal point or an exponent.
      auto n = base::json_read::read_number(value);
      // No 32-bit limit applies here: 3000000000 becomes "3000000000".
      if (n.kind == Number::Kind::unsigned_integer) return std::to_string(n.u);
      if (n.kind == Number::Kind::signed_integer) return std::to_string(n.i);
      return base::Json(n.d).dump();
    }
    // A boolean ends here too, unlike in the integer reader.
    default: base::json_read::skip(value); return std::unexpected(std::string("expected number or string"));
  }
}

}  // namespace zelmo::store
