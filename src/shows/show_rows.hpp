#pragma once
// Reading a described record from the current row of a statement by column
// position: field i from column i of the select list, which the
// description also writes (`select_list`).
//
// Conversions, by the field's type:
//   std::int64_t      an INTEGER value; anything else fails
//   std::string       a TEXT value that is UTF-8; anything else fails
//   std::optional<X>  NULL gives none, anything else as for X
//   bool              NULL keeps the member's initializer; an INTEGER is
//                     true when not 0 (all 64 bits); anything else fails
//   std::int32_t      NULL keeps the member's initializer; an INTEGER keeps
//                     its low 32 bits, read as signed; anything else fails
// The initializers are the columns' declared defaults, so a NULL row reads as
// a row left to its defaults.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/try.hpp"
#include "base/utf8.hpp"
#include "store/record_description.hpp"
#include "store/sqlite.hpp"

namespace zelmo::shows {

namespace rows_detail {

using store::DbError;
using store::DbResult;
using Statement = store::sqlite::Statement;


inline DbError wrong_type(const Statement& row, int column) {
  DbError error;
  error.message = "Invalid column type " + std::string(Statement::column_type_name(row.column_type(column))) +
                  " at index: " + std::to_string(column) + ", name: " + std::string(row.column_name(column));
  return error;
}

inline DbResult<std::int64_t> integer(const Statement& row, int column) {
  if (row.column_type(column) != Statement::ColumnType::Integer) return std::unexpected(wrong_type(row, column));
  return row.column_int64(column);
}

inline DbResult<std::string> text(const Statement& row, int column) {
  if (row.column_type(column) != Statement::ColumnType::Text) return std::unexpected(wrong_type(row, column));
  std::string value = row.column_text(column);
  if (!base::is_valid_utf8(value)) {
    DbError error;
    error.message = "Conversion error from type Text at index: " + std::to_string(column) + ", invalid utf-8";
    return std::unexpected(std::move(error));
  }
  return value;
}

template <class F>
DbResult<void> read_column(const Statement& row, int column, F& out) {
  const bool null = row.column_is_null(column);
  if constexpr (std::is_same_v<F, std::string>) {
    out = ZELMO_TRY(text(row, column));
  } else if constexpr (std::is_same_v<F, std::int64_t>) {
    out = ZELMO_TRY(integer(row, column));
  } else if constexpr (std::is_same_v<F, bool>) {
    if (!null) out = ZELMO_TRY(integer(row, column)) != 0;
  } else if constexpr (std::is_same_v<F, std::int32_t>) {
    if (!null)
      out = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ZELMO_TRY(integer(row, column)))));
  } else {
    using Inner = typename F::value_type;  // std::optional
    static_assert(std::is_same_v<F, std::optional<Inner>>, "a row field of a type the reader does not know");
    if (null) {
      out.reset();
    } else {
      Inner inner{};
      ZELMO_TRY(read_column(row, column, inner));
      out = std::move(inner);
    }
  }
  return {};
}

}  // namespace rows_detail

// The record of T from the statement's current row.
template <class T>
store::DbResult<T> read_row(const store::sqlite::Statement& row) {
  T record{};
  store::DbResult<void> done;
  int column = 0;
  store::for_each_field<T>([&](const auto& f) {
    if (done) done = rows_detail::read_column(row, column, record.*f.member);
    ++column;
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return record;
}

// Every row the statement answers; the first failure fails the whole read.
template <class T>
store::DbResult<std::vector<T>> read_rows(store::sqlite::Statement& statement) {
  std::vector<T> records;
  while (ZELMO_TRY(statement.step())) records.push_back(ZELMO_TRY(read_row<T>(statement)));
  return records;
}

// "a, b, c": the columns of T's fields in order.
template <class T>
std::string select_list() {
  std::string list;
  store::for_each_field<T>([&](const auto& f) {
    if (!list.empty()) list += ", ";
    list += f.column_name;
  });
  return list;
}

}  // namespace zelmo::shows
