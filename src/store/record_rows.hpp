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
// a row left to its defaults. A field read `from_stored_text` takes a TEXT
// value through its own function (an enum's word); anything else fails.
//
// A description `taking_any_text()` takes a TEXT value as its bytes, UTF-8
// or not (file paths); one `refusing_out_of_range()` fails a 32-bit
// member's INTEGER outside its range with "Integer {n} out of range at
// column {name}" instead of keeping the low bits.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/try.hpp"
#include "base/utf8.hpp"
#include "store/record_description.hpp"
#include "store/sqlite.hpp"

namespace zelmo::store {

namespace rows_detail {

using Statement = sqlite::Statement;

inline DbError error_text(std::string message) {
  DbError error;
  error.message = std::move(message);
  return error;
}

inline DbError wrong_type(const Statement& row, int column) {
  return error_text("Invalid column type " + std::string(Statement::column_type_name(row.column_type(column))) +
                    " at index: " + std::to_string(column) + ", name: " + std::string(row.column_name(column)));
}

inline DbResult<std::int64_t> integer(const Statement& row, int column) {
  if (row.column_type(column) != Statement::ColumnType::Integer) return std::unexpected(wrong_type(row, column));
  return row.column_int64(column);
}

inline DbResult<std::string> text(const Statement& row, int column, bool any_bytes) {
  if (row.column_type(column) != Statement::ColumnType::Text) return std::unexpected(wrong_type(row, column));
  std::string value = row.column_text(column);
  if (!any_bytes && !base::is_valid_utf8(value))
    return std::unexpected(
        error_text("Conversion error from type Text at index: " + std::to_string(column) + ", invalid utf-8"));
  return value;
}

inline DbResult<std::int32_t> integer32(const Statement& row, int column, bool in_range) {
  const std::int64_t number = ZELMO_TRY(integer(row, column));
  if (in_range && (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()))
    return std::unexpected(error_text("Integer " + std::to_string(number) + " out of range at column " +
                                      std::string(row.column_name(column))));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(number)));
}

struct Rules {
  bool any_text = false;
  bool in_range = false;
};

template <class F>
DbResult<void> read_column(const Statement& row, int column, F& out, Rules rules) {
  const bool null = row.column_is_null(column);
  if constexpr (std::is_same_v<F, std::string>) {
    out = ZELMO_TRY(text(row, column, rules.any_text));
  } else if constexpr (std::is_same_v<F, std::int64_t>) {
    out = ZELMO_TRY(integer(row, column));
  } else if constexpr (std::is_same_v<F, bool>) {
    if (!null) out = ZELMO_TRY(integer(row, column)) != 0;
  } else if constexpr (std::is_same_v<F, std::int32_t>) {
    if (!null) out = ZELMO_TRY(integer32(row, column, rules.in_range));
  } else {
    using Inner = typename F::value_type;  // std::optional
    static_assert(std::is_same_v<F, std::optional<Inner>>, "a row field of a type the reader does not know");
    if (null) {
      out.reset();
    } else {
      Inner inner{};
      ZELMO_TRY(read_column(row, column, inner, rules));
      out = std::move(inner);
    }
  }
  return {};
}

// Field I of T from column I.
template <class T, std::size_t I>
DbResult<void> read_field(const Statement& row, T& record) {
  constexpr auto& description = description_of<T>;
  constexpr auto f = field_of<T, I>;
  constexpr Rules rules{.any_text = description.any_text_taken, .in_range = description.out_of_range_refused};
  const int column = static_cast<int>(I);
  if constexpr (f.from_text != nullptr) {
    f.from_text(record, ZELMO_TRY(text(row, column, rules.any_text)));
    return {};
  } else {
    return read_column(row, column, record.*f.member, rules);
  }
}

}  // namespace rows_detail

// One column of the current row into `out`, by the conversions above and
// the strict rules (a UTF-8 text, the low bits of a wider number).
template <class F>
DbResult<void> read_value(const sqlite::Statement& row, int column, F& out) {
  return rows_detail::read_column(row, column, out, {});
}

// The record of T from the statement's current row.
template <class T>
DbResult<T> read_row(const sqlite::Statement& row) {
  T record{};
  DbResult<void> done;
  for_each_field_index<T>([&](auto index) {
    if (done) done = rows_detail::read_field<T, decltype(index)::value>(row, record);
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return record;
}

// Every row the statement answers; the first failure fails the whole read.
template <class T>
DbResult<std::vector<T>> read_rows(sqlite::Statement& statement) {
  std::vector<T> records;
  while (ZELMO_TRY(statement.step())) records.push_back(ZELMO_TRY(read_row<T>(statement)));
  return records;
}

// "a, b, c": the columns of T's fields in order.
template <class T>
std::string select_list() {
  std::string list;
  for_each_field<T>([&](const auto& f) {
    if (!list.empty()) list += ", ";
    list += f.column_name;
  });
  return list;
}

}  // namespace zelmo::store
