#pragma once
// Decoding of the bulk-write records from JSON, in the keyed form the
// interface sends ({"stream_id": ..., "name": ...}) and in the positional
// form (an array, one element per field in field order).
//
// Keyed: of the fields that fail to read, the one with the first key in
// byte order answers (as if the object were a sorted map); keys that name no
// field are skipped; then the first required field that had no key fails
// with "missing field `key`". A field given twice takes its last value, or,
// in a reader that refuses repeated keys, fails with "duplicate field `key`"
// before anything else. A field may have a second, preferred key (an outside
// service's own spelling): given under both, the preferred one's value stands
// whatever the order.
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
  // `preferred_key`, when not empty, is the field's second key, whose value
  // wins. A field that `may_be_absent` from the keyed form keeps the value
  // the record is built with (its member's initializer) when its key is not
  // there, whatever its type.
  template <auto Member, auto Read = &base::json_read::Reader<detail::field_t<Member>>::read>
  BulkRecordReader& field(std::string key, Position position = Position::must_be_present,
                          std::string preferred_key = {}, bool may_be_absent = false) {
    using F = detail::field_t<Member>;
    if (fields_.size() == 64) throw std::length_error("BulkRecordReader: at most 64 fields");
    const std::size_t index = fields_.size();
    Field f;
    f.key = key;
    f.required = !detail::is_optional<F>::value && !may_be_absent;
    f.may_be_missing = position == Position::may_be_missing;
    f.assign = &assign<Member, Read>;
    if (f.required) required_ |= std::uint64_t{1} << index;
    fields_.push_back(std::move(f));
    keys_.push_back(Key{std::move(key), index, false});
    if (!preferred_key.empty()) keys_.push_back(Key{std::move(preferred_key), index, true});
    std::sort(keys_.begin(), keys_.end(), [](const Key& a, const Key& b) { return a.text < b.text; });
    return *this;
  }

  // A key given twice in one object fails the record rather than taking the
  // last value.
  BulkRecordReader& refuse_repeated_keys() {
    refuse_repeated_ = true;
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

  // One key of the keyed form and the field it names.
  struct Key {
    std::string text;
    std::size_t field = 0;
    bool preferred = false;
  };

  template <auto Member, auto Read>
  static std::optional<std::string> assign(T& record, base::JsonValue& value) {
    auto read = Read(value);
    if (!read) return std::move(read.error());
    record.*Member = std::move(*read);
    return std::nullopt;
  }

  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

  // The entry of `keys_` for `key`, trying `guess` first.
  std::size_t key_index(std::string_view key, std::size_t guess) const {
    if (guess < keys_.size() && keys_[guess].text == key) return guess;
    auto at = std::lower_bound(keys_.begin(), keys_.end(), key,
                               [](const Key& entry, std::string_view k) { return entry.text < k; });
    if (at == keys_.end() || at->text != key) return kUnknown;
    return static_cast<std::size_t>(at - keys_.begin());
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
    // Field i given under its key: bit i of `seen`; under its preferred key:
    // bit i of `seen_preferred`.
    std::uint64_t seen = 0;
    std::uint64_t seen_preferred = 0;
    // The reasons of the fields that failed; rare, so kept apart.
    std::vector<std::pair<std::size_t, std::string>> failed;
    std::optional<std::string> repeated;
    std::size_t k = 0;
    for (auto member : take(object.get_object())) {
      auto field = take(std::move(member));
      std::string_view key = take(field.unescaped_key());
      base::JsonValue value = field.value();
      const std::size_t entry = key_index(key, k < key_order.size() ? key_order[k] : kUnknown);
      if (k < key_order.size()) {
        key_order[k] = entry;
      } else {
        key_order.push_back(entry);
      }
      ++k;
      if (entry == kUnknown) {
        base::json_read::skip(value);
        continue;
      }
      const Key& given = keys_[entry];
      const std::size_t index = given.field;
      const std::uint64_t bit = std::uint64_t{1} << index;
      std::uint64_t& marks = given.preferred ? seen_preferred : seen;
      if ((marks & bit) && refuse_repeated_) {
        if (!repeated) repeated = "duplicate field `" + given.text + "`";
        base::json_read::skip(value);
        continue;
      }
      marks |= bit;
      if (!given.preferred && (seen_preferred & bit)) {
        base::json_read::skip(value);  // the preferred spelling stands
        continue;
      }
      // This value replaces whatever an earlier key of the field gave.
      if (!failed.empty()) std::erase_if(failed, [index](const auto& f) { return f.first == index; });
      if (auto error = fields_[index].assign(record, value)) failed.emplace_back(index, std::move(*error));
    }
    if (repeated) return std::unexpected(std::move(*repeated));
    seen |= seen_preferred;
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
  std::vector<Key> keys_;  // sorted by text
  std::uint64_t required_ = 0;  // bit i: field i must be given
  bool refuse_repeated_ = false;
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
