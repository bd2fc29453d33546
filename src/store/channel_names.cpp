/*
 * Looks up one channel by its stream id and checks each column's SQLite type before copying it, so
 * a wrongly typed value ends as an error, not as converted text.
 */
#include "store/channel_names.hpp"

#include <string_view>

#include "base/try.hpp"

namespace zelmo::store {

namespace {

using sqlite::Statement;

// The text of column `index`, or an error naming its type; NULL too where
// `optional`.
DbResult<std::optional<std::string>> text_at(const Statement& row, int index, std::string_view name, bool optional) {
  // SQLite types each value, not the column, and column_text would turn a number into text, so the
  // type is read first.
  const auto type = row.column_type(index);
  if (type == Statement::ColumnType::Text) return row.column_text(index);
  if (optional && type == Statement::ColumnType::Null) return std::nullopt;
  DbError error;
  error.message = "Invalid column type " + std::string(Statement::column_type_name(type)) +
                  " at index: " + std::to_string(index) + ", name: " + std::string(name);
  return std::unexpected(error);
}

}  // namespace

DbResult<std::optional<ChannelNames>> get_channel_names(const DvrDatabase& database, const std::string& stream_id) {
  auto connection = ZELMO_TRY(database.get_connection());
  auto statement = ZELMO_TRY(connection->prepare("SELECT stream_id, name, alias FROM channels WHERE stream_id = ?1"));
  ZELMO_TRY(statement.bind_text(1, stream_id));
  if (!ZELMO_TRY(statement.step())) return std::nullopt;
  ChannelNames names;
  // With `optional` false, text_at gives text or an error, never nullopt, so the dereference
  // always has a value.
  names.stream_id = *ZELMO_TRY(text_at(statement, 0, "stream_id", false));
  names.name = *ZELMO_TRY(text_at(statement, 1, "name", false));
  names.alias = ZELMO_TRY(text_at(statement, 2, "alias", true));
  return names;
}

}  // namespace zelmo::store
