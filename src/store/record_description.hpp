#pragma once
// A record is described once: its fields in declaration order, each with its
// JSON key and, next to it, the options in which fields differ (a lenient
// reader, may be missing in the positional form, a column named otherwise,
// how a stored value settles a resync). The JSON reader, the table's column
// list with its conflict rules, the binder of a row and the columns that the
// generic insert keeps are all made from that one list.
//
//   struct BulkProgram {
//     std::string id;
//     std::optional<std::string> subtitle;
//     static constexpr auto record_description() {
//       using P = BulkProgram;
//       return describe<P>("BulkProgram", "programs",
//                          field<&P::id>("id").conflict_key(),
//                          field<&P::subtitle>("subtitle").may_be_missing());
//     }
//     static const BulkRecordReader<BulkProgram>& json_reader() { return record_reader<BulkProgram>(); }
//   };
//
// The description must name every field once, in declaration order: the
// positional form reads them in that order and the binder binds them so.
// That is checked when the record is first used.

#include <array>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <boost/pfr.hpp>

#include "base/ascii_text.hpp"
#include "store/record_reader.hpp"

namespace zelmo::store {

// What a write does to a stored column when the row's key is already there.
enum class OnResync {
  key,             // the row's key: the conflict target
  replace,         // the record's value, null included: what the provider says now
  kept_when_null,  // the record's value unless it is null: a match or probe result stays until a new one comes
  user,            // the user's own column: a sync only fills a stored null (its values are defaults that cannot
                   // tell "unset" from "nobody said"); the interface's table API writes the user's change but
                   // never a null over it
};

// One field: the member, its reader (the strict reader of the member's type
// when none is given) and its options.
template <auto Member, auto Read = nullptr>
struct Field {
  static constexpr auto member = Member;
  static constexpr auto read = Read;
  using Record = typename detail::member_traits<decltype(Member)>::record;
  // Sets the member from the column's text (store/record_rows.hpp), given the
  // record as read so far, so that a fall-back can name its row.
  using FromText = void (*)(Record&, std::string_view);

  const char* json_key = nullptr;
  const char* column_name = nullptr;  // the table column; the key unless named otherwise
  Position position = Position::must_be_present;
  OnResync on_resync = OnResync::replace;
  bool now_when_null = false;  // bound as the write's time when the record has none
  const char* preferred_key = nullptr;  // a second key of the keyed form, whose value wins
  bool absent_keeps_default = false;    // the keyed form may leave the key out
  FromText from_text = nullptr;         // the row reader's own conversion; none: the member type's

  constexpr Field conflict_key() const { return with(&Field::on_resync, OnResync::key); }
  constexpr Field may_be_missing() const { return with(&Field::position, Position::may_be_missing); }
  // Also read under `key` (an outside service's own spelling), which wins
  // when both are given.
  constexpr Field preferring_key(const char* key) const { return with(&Field::preferred_key, key); }
  // A field of non-optional type whose key may be left out of the keyed
  // form: it keeps its member's initializer.
  constexpr Field may_be_absent() const { return with(&Field::absent_keeps_default, true); }
  constexpr Field column(const char* name) const { return with(&Field::column_name, name); }
  constexpr Field kept_when_null() const { return with(&Field::on_resync, OnResync::kept_when_null); }
  constexpr Field user() const { return with(&Field::on_resync, OnResync::user); }
  constexpr Field now_when_missing() const { return with(&Field::now_when_null, true); }
  // A row's column holds the member as a text that `read` turns into it
  // (an enum stored as its word).
  constexpr Field from_stored_text(FromText read) const { return with(&Field::from_text, read); }

 private:
  template <class V>
  constexpr Field with(V Field::*option, V value) const {
    Field copy = *this;
    copy.*option = value;
    return copy;
  }
};

template <auto Member, auto Read = nullptr>
constexpr Field<Member, Read> field(const char* json_key) {
  Field<Member, Read> f;
  f.json_key = json_key;
  f.column_name = json_key;
  return f;
}

template <class T, class... Fields>
struct RecordDescription {
  using Record = T;
  static constexpr std::size_t kMaxOtherUserColumns = 4;

  const char* name = nullptr;   // in the reader's texts: "struct {name}"
  const char* table = nullptr;  // the library table of one row; none for an argument record
  std::tuple<Fields...> fields;
  // A key given twice in one object fails the record (outside answers read
  // strictly); otherwise the last value is taken.
  bool repeated_keys_refused = false;
  // Columns of the table that are the user's own and that the record has no
  // field for: a sync never names them, the table API never nulls them.
  std::array<const char*, kMaxOtherUserColumns> other_user_columns{};
  // How its rows are read (store/record_rows.hpp): a text as its bytes,
  // UTF-8 or not; a number outside a 32-bit member's range as an error.
  bool any_text_taken = false;
  bool out_of_range_refused = false;

  template <class... Names>
  constexpr RecordDescription with_user_columns(Names... names) const {
    static_assert(sizeof...(Names) <= kMaxOtherUserColumns);
    RecordDescription copy = *this;
    copy.other_user_columns = {names...};
    return copy;
  }

  constexpr RecordDescription refusing_repeated_keys() const { return with(&RecordDescription::repeated_keys_refused); }
  // Rows whose texts need not be UTF-8 (file paths, names as given).
  constexpr RecordDescription taking_any_text() const { return with(&RecordDescription::any_text_taken); }
  // Rows whose 32-bit numbers fail when stored out of range, rather than
  // keeping their low bits.
  constexpr RecordDescription refusing_out_of_range() const { return with(&RecordDescription::out_of_range_refused); }

 private:
  constexpr RecordDescription with(bool RecordDescription::*option) const {
    RecordDescription copy = *this;
    copy.*option = true;
    return copy;
  }
};

template <class T, class... Fields>
constexpr RecordDescription<T, Fields...> describe(const char* name, const char* table, Fields... fields) {
  return {name, table, std::tuple<Fields...>(fields...)};
}

namespace detail {

template <class T, class Description, std::size_t... I>
consteval bool names_fields_in_order(const Description& description, std::index_sequence<I...>) {
  T record{};
  return ((static_cast<const void*>(std::addressof(boost::pfr::get<I>(record))) ==
           static_cast<const void*>(std::addressof(record.*std::tuple_element_t<I, decltype(description.fields)>::member))) &&
          ...);
}

}  // namespace detail

// The record's description, checked: one field per member, in declaration order.
template <class T>
inline constexpr auto description_of = [] {
  constexpr auto description = T::record_description();
  constexpr std::size_t count = std::tuple_size_v<decltype(description.fields)>;
  static_assert(count == boost::pfr::tuple_size_v<T>, "the description names every field of the record once");
  // Clang cannot run libstdc++ 12's std::string constructor at compile time
  // (it writes a union member that is not active); the GCC build checks it.
#if !defined(__clang__) || !defined(_GLIBCXX_RELEASE) || _GLIBCXX_RELEASE >= 13
  static_assert(detail::names_fields_in_order<T>(description, std::make_index_sequence<count>{}),
                "the description names the fields in their declaration order");
#endif
  return description;
}();

template <class T>
inline constexpr std::size_t field_count = std::tuple_size_v<decltype(description_of<T>.fields)>;

// Calls `visit(field)` for every field of T in order.
template <class T, class Visit>
constexpr void for_each_field(Visit&& visit) {
  std::apply([&](const auto&... f) { (visit(f), ...); }, description_of<T>.fields);
}

// Calls `visit(std::integral_constant<std::size_t, i>{})` for every field
// index i of T in order, for code that needs a field's options as constants.
template <class T, class Visit>
constexpr void for_each_field_index(Visit&& visit) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (visit(std::integral_constant<std::size_t, I>{}), ...);
  }(std::make_index_sequence<field_count<T>>{});
}

// Field i of T's description, as a constant.
template <class T, std::size_t I>
inline constexpr auto field_of = std::get<I>(description_of<T>.fields);

// The reader of T in the keyed and the positional form.
template <class T>
const BulkRecordReader<T>& record_reader() {
  static const auto reader = [] {
    BulkRecordReader<T> built(description_of<T>.name);
    if (description_of<T>.repeated_keys_refused) built.refuse_repeated_keys();
    for_each_field<T>([&]<auto M, auto R>(const Field<M, R>& f) {
      std::string preferred = f.preferred_key ? f.preferred_key : "";
      if constexpr (std::is_null_pointer_v<decltype(R)>) {
        built.template field<M>(f.json_key, f.position, std::move(preferred), f.absent_keeps_default);
      } else {
        built.template field<M, R>(f.json_key, f.position, std::move(preferred), f.absent_keeps_default);
      }
    });
    return built;
  }();
  return reader;
}

namespace detail {

template <class T>
consteval std::size_t key_field_index() {
  std::size_t index = field_count<T>, i = 0;
  for_each_field<T>([&](const auto& f) {
    if (f.on_resync == OnResync::key) index = i;
    ++i;
  });
  if (index == field_count<T>) throw std::logic_error("the record has no conflict key");
  return index;
}

}  // namespace detail

// The conflict key of a row.
template <class T>
const auto& key_of(const T& record) {
  return record.*field_of<T, detail::key_field_index<T>()>.member;
}

// Whether the column `column` of T's table (compared in any ASCII letter
// case, as SQLite compares names) keeps its stored value when the table
// API's upsert gives it null: the user's columns and the results found
// earlier.
template <class T>
bool keeps_stored_over_null(std::string_view column) {
  bool kept = false;
  for_each_field<T>([&](const auto& f) {
    kept = kept || (f.on_resync != OnResync::key && f.on_resync != OnResync::replace &&
                    base::equals_nocase(f.column_name, column));
  });
  for (const char* other : description_of<T>.other_user_columns)
    kept = kept || (other && base::equals_nocase(other, column));
  return kept;
}

}  // namespace zelmo::store
