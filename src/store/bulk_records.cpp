#include "store/bulk_records.hpp"

namespace zelmo::store {

std::expected<std::vector<Json>, std::string> read_insert_rows(const Json& value) {
  if (!value.is_array()) return std::unexpected(base::json_read::invalid_type(value, "a sequence"));
  std::vector<Json> rows;
  rows.reserve(value.size());
  for (const auto& row : value) {
    if (!row.is_array()) return std::unexpected(base::json_read::invalid_type(row, "a sequence"));
    rows.push_back(row);
  }
  return rows;
}

}  // namespace zelmo::store
