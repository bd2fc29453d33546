#pragma once
// Decoding of the bulk-write records from JSON, in the keyed form the
// interface sends ({"stream_id": ..., "name": ...}) and in the positional
// form (an array, one element per field in field order).
//
// Keyed: keys are visited in ascending byte order (the parsed object is a
// sorted map) and the first field that fails to read ends decoding; keys
// that name no field are skipped unread; then the first required field that
// had no key fails with "missing field `key`". A field given twice in one
// message is refused, like every record of the command layer.
// Positional: element i is field i; when the array ends early, a field that
// may be missing takes none and any other fails with "invalid length i";
// an array longer than the record fails too.

#include <algorithm>
#include <cstddef>
#include <expected>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "base/json_read.hpp"
#include "base/json_text.hpp"
#include "platform/huge_pages.hpp"

namespace zelmo::store {

using Json = nlohmann::json;

// Whether a positional array may end before this field.
enum class Position { must_be_present, may_be_missing };

namespace detail {

template <class M>
struct member_traits;
template <class T, class F>
struct member_traits<F T::*> {
  using record = T;
  using field = F;
};

template <class F>
struct is_optional : std::false_type {};
template <class F>
struct is_optional<std::optional<F>> : std::true_type {};

template <auto Member>
using field_t = typename member_traits<decltype(Member)>::field;

}  // namespace detail

template <class T>
class BulkRecordReader {
 public:
  explicit BulkRecordReader(std::string name) : name_(std::move(name)) {}

  // Reads the field with `Read` (a function from JSON to std::expected of the
  // field's type); by default the strict reader of the field's type.
  template <auto Member, auto Read = &base::json_read::Reader<detail::field_t<Member>>::read>
  BulkRecordReader& field(std::string key, Position position = Position::must_be_present) {
    using F = detail::field_t<Member>;
    if (fields_.size() == 64) throw std::length_error("BulkRecordReader: at most 64 fields");
    Field f;
    f.key = std::move(key);
    f.required = !detail::is_optional<F>::value;
    f.may_be_missing = position == Position::may_be_missing;
    f.assign = &assign<Member, Read>;
    constexpr bool plain_text = std::is_same_v<F, std::string> || std::is_same_v<F, std::optional<std::string>>;
    if constexpr (plain_text && Read == &base::json_read::Reader<F>::read) f.assign_text = &assign_text<Member>;
    if (f.required) required_ |= std::uint64_t{1} << fields_.size();
    fields_.push_back(std::move(f));
    by_key_.clear();
    for (std::size_t i = 0; i < fields_.size(); ++i) by_key_.push_back(i);
    std::sort(by_key_.begin(), by_key_.end(), [this](std::size_t a, std::size_t b) {
      return fields_[a].key < fields_[b].key;
    });
    return *this;
  }

  std::expected<T, std::string> read(const Json& value) const {
    if (value.is_object()) return read_keyed(value);
    if (value.is_array()) return read_positional(value);
    return std::unexpected(base::json_read::invalid_type(value, "struct " + name_));
  }

  // An array of records straight from its JSON text, for the calls of a
  // hundred thousand rows: the keyed form whose fields hold plain values.
  // Nothing for anything else (an error, the positional form, an object or
  // array where a field wants a value): the document reader decides then,
  // with its wording of the error. Where both read a text, they read the
  // same records.
  std::optional<std::vector<T>> read_all(std::string_view text) const {
    base::json_text::Cursor in(text);
    std::vector<T> records;
    // Records run to a few hundred bytes of text each; room for a few more
    // than that is cheaper than moving them all once more at the end.
    records.reserve(text.size() / 128);
    // Filled right away: huge pages spare a page fault per 4 KiB.
    platform::advise_huge_pages(records.data(), records.capacity() * sizeof(T));
    std::vector<std::size_t> key_order;  // the field of each key of the last record, to guess the next
    in.skip_space();
    if (!base::json_text::read_array(in, [&] { return read_keyed_text(in, records.emplace_back(), key_order); }))
      return std::nullopt;
    in.skip_space();
    if (!in.at_end()) return std::nullopt;
    return records;
  }

 private:
  using Assign = std::optional<std::string> (*)(T&, const Json&);
  using AssignText = void (*)(T&, std::string&&);

  struct Field {
    std::string key;
    bool required = true;
    bool may_be_missing = false;
    Assign assign = nullptr;
    AssignText assign_text = nullptr;  // a text field read as it is
  };

  template <auto Member, auto Read>
  static std::optional<std::string> assign(T& record, const Json& value) {
    auto read = Read(value);
    if (!read) return std::move(read.error());
    record.*Member = std::move(*read);
    return std::nullopt;
  }

  template <auto Member>
  static void assign_text(T& record, std::string&& value) {
    record.*Member = std::move(value);
  }

  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

  std::size_t field_index(std::string_view key, std::size_t guess) const {
    if (guess < fields_.size() && fields_[guess].key == key) return guess;
    auto at = std::lower_bound(by_key_.begin(), by_key_.end(), key,
                               [this](std::size_t i, std::string_view k) { return fields_[i].key < k; });
    if (at == by_key_.end() || fields_[*at].key != key) return kUnknown;
    return *at;
  }

  bool read_keyed_text(base::json_text::Cursor& in, T& record, std::vector<std::size_t>& key_order) const {
    std::uint64_t seen = 0;  // field i read: bit i (records have fewer than 64 fields)
    std::size_t k = 0;
    bool read = base::json_text::read_object(in, [&](const std::string& key) {
      const std::size_t index = field_index(key, k < key_order.size() ? key_order[k] : kUnknown);
      if (k < key_order.size()) {
        key_order[k] = index;
      } else {
        key_order.push_back(index);
      }
      ++k;
      if (index == kUnknown) return in.skip_value(2);
      seen |= std::uint64_t{1} << index;
      return read_value_text(in, fields_[index], record);
    });
    if (!read) return false;
    return (seen & required_) == required_;
  }

  static bool read_value_text(base::json_text::Cursor& in, const Field& field, T& record) {
    Json value;
    switch (in.peek()) {
      case '{':
      case '[': return false;
      case '"': {
        std::string text;
        if (!in.string(text)) return false;
        if (field.assign_text) {
          field.assign_text(record, std::move(text));
          return true;
        }
        value = std::move(text);
        break;
      }
      case 't':
        if (!in.literal("true")) return false;
        value = true;
        break;
      case 'f':
        if (!in.literal("false")) return false;
        value = false;
        break;
      case 'n':
        if (!in.literal("null")) return false;
        break;
      default:
        if (!in.number(value)) return false;
    }
    return !field.assign(record, value);
  }

  std::expected<T, std::string> read_keyed(const Json& object) const {
    T record{};
    // Both sides are sorted by key: walk them together.
    std::vector<bool> seen(fields_.size(), false);
    std::size_t next = 0;
    // Marked keys sort before every plain key, so one look tells whether any repeat.
    const bool has_repeats = !object.empty() && object.begin().key().starts_with(base::json_read::kDuplicateKeyMark);
    for (auto it = object.begin(); it != object.end(); ++it) {
      const std::string& key = it.key();
      // A repeated key is kept under a marked name by the argument parser;
      // for these records the last occurrence wins, so it is read in place
      // of the first one below.
      if (key.starts_with(base::json_read::kDuplicateKeyMark)) continue;
      while (next < by_key_.size() && fields_[by_key_[next]].key < key) ++next;
      if (next == by_key_.size() || fields_[by_key_[next]].key != key) continue;
      std::size_t index = by_key_[next];
      seen[index] = true;
      const Json* value = &it.value();
      if (has_repeats) {
        if (auto last = object.find(std::string(base::json_read::kDuplicateKeyMark) + key); last != object.end())
          value = &*last;
      }
      if (auto error = fields_[index].assign(record, *value)) return std::unexpected(std::move(*error));
    }
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].required && !seen[i]) return std::unexpected("missing field `" + fields_[i].key + "`");
    return record;
  }

  std::expected<T, std::string> read_positional(const Json& array) const {
    T record{};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (i >= array.size()) {
        if (fields_[i].may_be_missing) continue;
        return std::unexpected("invalid length " + std::to_string(i) + ", expected struct " + name_ + " with " +
                               std::to_string(fields_.size()) + " elements");
      }
      if (auto error = fields_[i].assign(record, array[i])) return std::unexpected(std::move(*error));
    }
    if (array.size() > fields_.size())
      return std::unexpected("invalid length " + std::to_string(array.size()) + ", expected fewer elements in array");
    return record;
  }

  std::string name_;
  std::vector<Field> fields_;
  std::vector<std::size_t> by_key_;
  std::uint64_t required_ = 0;  // bit i: field i must be given
};

}  // namespace zelmo::store

namespace zelmo::base::json_read {

// Arrays of bulk records are read from their text when a call is large.
template <class R>
  requires requires {
    { R::json_reader() } -> std::same_as<const store::BulkRecordReader<R>&>;
  }
struct TextReader<std::vector<R>> {
  static std::optional<std::vector<R>> read(std::string_view text) { return R::json_reader().read_all(text); }
};

}  // namespace zelmo::base::json_read
