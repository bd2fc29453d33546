#pragma once
// Propagation of a failed `std::expected`: `ZELMO_TRY(expr)` evaluates `expr`
// once; on failure the enclosing function returns its error at once, else the
// expression stands for the value (nothing, for `std::expected<void, E>`).
// `ZELMO_TRY_PREFIXED(prefix, expr)` does the same in a function whose errors
// are texts, returning `prefix` followed by the error's text, for the places
// that say which step failed.
//
//   auto rows = ZELMO_TRY(read_rows(db));
//   ZELMO_TRY(statement.run());
//   ZELMO_TRY_PREFIXED("Bulk delete channels failed: ", delete_channels(db, ids));
//
// The error must convert to the caller's error type. The result is held in a
// local of its own, so a named result given to the macro is copied, never
// moved from. Written as a GCC/Clang statement expression, which both compilers
// of the project accept; it may not be used where a statement expression
// cannot (default arguments, constant expressions, outside a function).

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace zelmo::base::detail {

// The value of a successful result, moved out of the macro's own local;
// nothing for `void` results.
template <class T, class E>
T take_value(std::expected<T, E>& result) {
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace zelmo::base::detail

#define ZELMO_TRY(...)                                                           \
  __extension__({                                                                \
    auto zelmo_try_result_ = (__VA_ARGS__);                                      \
    if (!zelmo_try_result_)                                                      \
      return ::std::unexpected(::std::move(zelmo_try_result_).error());          \
    ::zelmo::base::detail::take_value(zelmo_try_result_);                        \
  })

#define ZELMO_TRY_PREFIXED(prefix, ...)                                          \
  __extension__({                                                                \
    auto zelmo_try_result_ = (__VA_ARGS__);                                      \
    if (!zelmo_try_result_)                                                      \
      return ::std::unexpected(::std::string(prefix) +                           \
                               ::std::string(::std::move(zelmo_try_result_).error())); \
    ::zelmo::base::detail::take_value(zelmo_try_result_);                        \
  })
