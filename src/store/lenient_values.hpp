#pragma once
// Readers for the record fields that arrive in more than one JSON form: a
// flag as true or as 1, a year or rating as a number or as text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/json_read.hpp"

namespace zelmo::store {

// null: none; a boolean: 1 or 0; an integer within 32 signed bits: itself.
// Fails with "expected integer" for a fraction or a number beyond 64 bits,
// with the invalid-value text for an integer beyond 32 bits (rather than
// wrapping it into a different value), and with "expected boolean or
// integer" for anything else.
std::expected<std::optional<std::int32_t>, std::string> decode_lenient_integer(base::JsonValue& value);

// null: none; a string: itself; a number: its JSON text as nlohmann-json
// writes it (2021, 7.5, 2021.0).
// Fails with "expected number or string" for anything else.
std::expected<std::optional<std::string>, std::string> decode_lenient_text(base::JsonValue& value);

}  // namespace zelmo::store
