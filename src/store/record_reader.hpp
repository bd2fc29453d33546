#pragma once
// Decoding of the bulk-write records from JSON, in the keyed form the
// interface sends ({"stream_id": ..., "name": ...}) and in the positional
// form (an array, one element per field in field order).
//
// Keyed: of the fields that fail to read, the one with the first key in
// byte order answers (as if the object were a sorted map); keys that name no
// field are skipped; then the first required field that had no key fails
// with "missing field `key`". A field given twice takes its last value.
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

  // Reads the field with `Read` (a function from a JSON value to
  // std::expected of the field's type); by default the strict reader of the
  // field's type.
  template <auto Member, auto Read = &base::json_read::Reader<detail::field_t<Member>>::read>
  BulkRecordReader& field(std::string key, Position position = Position::must_be_present) {
    using F = detail::field_t<Member>;
    if (fields_.size() == 64) throw std::length_error("BulkRecordReader: at most 64 fields");
    Field f;
    f.key = std::move(key);
    f.required = !detail::is_optional<F>::value;
    f.may_be_missing = position == Position::may_be_missing;
    f.assign = &assign<Member, Read>;
    if (f.required) required_ |= std::uint64_t{1} << fields_.size();
    fields_.push_back(std::move(f));
    by_key_.clear();
    for (std::size_t i = 0; i < fields_.size(); ++i) by_key_.push_back(i);
    std::sort(by_key_.begin(), by_key_.end(), [this](std::size_t a, std::size_t b) {
      return fields_[a].key < fields_[b].key;
    });
    return *this;
  }

  std::expected<T, std::string> read(base::JsonValue& value) const {
    std::vector<std::size_t> key_order;
    return read(value, key_order);
  }

  // An array of records, as a sync sends them by the hundred thousand.
  std::expected<std::vector<T>, std::string> read_all(base::JsonValue& value) const {
    using base::json_read::take;
    if (base::json_read::type_of(value) != simdjson::ondemand::json_type::array)
      return std::unexpected(base::json_read::invalid_type(value, "a sequence"));
    auto array = take(value.get_array());
    std::vector<T> records;
    records.reserve(take(array.count_elements()));
    // Filled right away: huge pages spare a page fault per 4 KiB.
    platform::advise_huge_pages(records.data(), records.capacity() * sizeof(T));
    std::vector<std::size_t> key_order;  // the field of each key of the last record, to guess the next
    std::optional<std::string> error;
    for (auto element : array) {
      base::JsonValue item = take(std::move(element));
      if (error) {
        base::json_read::skip(item);
        continue;
      }
      auto record = read(item, key_order);
      if (record) {
        records.push_back(std::move(*record));
      } else {
        error = std::move(record.error());
      }
    }
    if (error) return std::unexpected(std::move(*error));
    return records;
  }

 private:
  using Assign = std::optional<std::string> (*)(T&, base::JsonValue&);

  struct Field {
    std::string key;
    bool required = true;
    bool may_be_missing = false;
    Assign assign = nullptr;
  };

  template <auto Member, auto Read>
  static std::optional<std::string> assign(T& record, base::JsonValue& value) {
    auto read = Read(value);
    if (!read) return std::move(read.error());
    record.*Member = std::move(*read);
    return std::nullopt;
  }

  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

  std::size_t field_index(std::string_view key, std::size_t guess) const {
    if (guess < fields_.size() && fields_[guess].key == key) return guess;
    auto at = std::lower_bound(by_key_.begin(), by_key_.end(), key,
                               [this](std::size_t i, std::string_view k) { return fields_[i].key < k; });
    if (at == by_key_.end() || fields_[*at].key != key) return kUnknown;
    return *at;
  }

  std::expected<T, std::string> read(base::JsonValue& value, std::vector<std::size_t>& key_order) const {
    switch (base::json_read::type_of(value)) {
      case simdjson::ondemand::json_type::object: return read_keyed(value, key_order);
      case simdjson::ondemand::json_type::array: return read_positional(value);
      default: return std::unexpected(base::json_read::invalid_type(value, "struct " + name_));
    }
  }

  std::expected<T, std::string> read_keyed(base::JsonValue& object, std::vector<std::size_t>& key_order) const {
    using base::json_read::take;
    T record{};
    std::uint64_t seen = 0;  // field i read: bit i
    // The reasons of the fields that failed; rare, so kept apart.
    std::vector<std::pair<std::size_t, std::string>> failed;
    std::size_t k = 0;
    for (auto member : take(object.get_object())) {
      auto field = take(std::move(member));
      std::string_view key = take(field.unescaped_key());
      base::JsonValue value = field.value();
      const std::size_t index = field_index(key, k < key_order.size() ? key_order[k] : kUnknown);
      if (k < key_order.size()) {
        key_order[k] = index;
      } else {
        key_order.push_back(index);
      }
      ++k;
      if (index == kUnknown) {
        base::json_read::skip(value);
        continue;
      }
      const std::uint64_t bit = std::uint64_t{1} << index;
      if (seen & bit) std::erase_if(failed, [index](const auto& f) { return f.first == index; });
      seen |= bit;
      if (auto error = fields_[index].assign(record, value)) failed.emplace_back(index, std::move(*error));
    }
    if (!failed.empty()) {
      auto first = std::min_element(failed.begin(), failed.end(), [this](const auto& a, const auto& b) {
        return fields_[a.first].key < fields_[b.first].key;
      });
      return std::unexpected(std::move(first->second));
    }
    if ((seen & required_) != required_) {
      for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].required && !(seen & (std::uint64_t{1} << i)))
          return std::unexpected("missing field `" + fields_[i].key + "`");
    }
    return record;
  }

  std::expected<T, std::string> read_positional(base::JsonValue& value) const {
    using base::json_read::take;
    T record{};
    std::optional<std::string> error;
    std::size_t size = 0;
    for (auto element : take(value.get_array())) {
      base::JsonValue item = take(std::move(element));
      if (error || size >= fields_.size()) {
        base::json_read::skip(item);
      } else if (auto failed = fields_[size].assign(record, item)) {
        error = std::move(*failed);
      }
      ++size;
    }
    if (error) return std::unexpected(std::move(*error));
    for (std::size_t i = size; i < fields_.size(); ++i) {
      if (fields_[i].may_be_missing) continue;
      return std::unexpected("invalid length " + std::to_string(i) + ", expected struct " + name_ + " with " +
                             std::to_string(fields_.size()) + " elements");
    }
    if (size > fields_.size())
      return std::unexpected("invalid length " + std::to_string(size) + ", expected fewer elements in array");
    return record;
  }

  std::string name_;
  std::vector<Field> fields_;
  std::vector<std::size_t> by_key_;
  std::uint64_t required_ = 0;  // bit i: field i must be given
};

}  // namespace zelmo::store

namespace zelmo::base::json_read {

// Arrays of bulk records are read with room made for them up front.
template <class R>
  requires requires {
    { R::json_reader() } -> std::same_as<const store::BulkRecordReader<R>&>;
  }
struct Reader<std::vector<R>> {
  static constexpr std::string_view expected = "a sequence";
  static std::expected<std::vector<R>, std::string> read(JsonValue& value) { return R::json_reader().read_all(value); }
};

}  // namespace zelmo::base::json_read
