#include "store/bulk_records.hpp"

namespace zelmo::store {

// Every row of a bulk insert must itself be an array of values.
std::expected<std::vector<Json>, std::string> read_insert_rows(base::JsonValue& value) {
  auto rows = base::json_read::read<std::vector<Json>>(value);
  if (!rows) return rows;
  for (const auto& row : *rows)
    if (!row.is_array()) return std::unexpected(base::json_read::invalid_type(row, "a sequence"));
  return rows;
}

}  // namespace zelmo::store
