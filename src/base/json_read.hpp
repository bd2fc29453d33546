#pragma once
// Reading typed values out of the JSON that the interface sends.
//
// Every reader answers the value or a reason worded the way the interface's
// error mapping and the tests expect: "invalid type: integer `5`, expected a
// string", "missing field `stream_id`", "invalid length 2, expected ...".
// Records (`RecordReader`) accept the object form the interface sends and the
// positional array form, and refuse a field given twice in one object.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelmo::base {

using Json = nlohmann::json;

namespace json_read {

// The argument parser renames the second occurrence of a key inside one
// object to this mark followed by the key, so record readers can refuse it.
inline constexpr std::string_view kDuplicateKeyMark = "\x01" "duplicate\x01";

// How a received value is named in a reason: integer `5`, string "x", null.
std::string describe(const Json& value);

std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_value(const Json& found, std::string_view expected);

template <class T>
struct Reader;

template <class T>
std::expected<T, std::string> read(const Json& value) {
  return Reader<T>::read(value);
}

template <>
struct Reader<std::string> {
  static constexpr std::string_view expected = "a string";
  static std::expected<std::string, std::string> read(const Json& v) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, expected));
    return v.get_ref<const std::string&>();
  }
};

template <>
struct Reader<bool> {
  static constexpr std::string_view expected = "a boolean";
  static std::expected<bool, std::string> read(const Json& v) {
    if (!v.is_boolean()) return std::unexpected(invalid_type(v, expected));
    return v.get<bool>();
  }
};

template <std::floating_point F>
struct Reader<F> {
  static constexpr std::string_view expected = sizeof(F) == 4 ? "f32" : "f64";
  static std::expected<F, std::string> read(const Json& v) {
    if (!v.is_number()) return std::unexpected(invalid_type(v, expected));
    return static_cast<F>(v.get<double>());
  }
};

template <class I>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<I, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<I, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<I, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
  else return "u64";
}

template <std::integral I>
  requires(!std::is_same_v<I, bool>)
struct Reader<I> {
  static constexpr std::string_view expected = integer_name<I>();
  static std::expected<I, std::string> read(const Json& v) {
    if (v.is_number_unsigned()) {
      auto n = v.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
        return std::unexpected(invalid_value(v, expected));
      return static_cast<I>(n);
    }
    if (v.is_number_integer()) {
      auto n = v.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<I>) {
        if (n < 0) return std::unexpected(invalid_value(v, expected));
        if (static_cast<std::uint64_t>(n) > std::numeric_limits<I>::max())
          return std::unexpected(invalid_value(v, expected));
      } else {
        if (n < std::numeric_limits<I>::min() || n > std::numeric_limits<I>::max())
          return std::unexpected(invalid_value(v, expected));
      }
      return static_cast<I>(n);
    }
    return std::unexpected(invalid_type(v, expected));
  }
};

template <>
struct Reader<Json> {
  static constexpr std::string_view expected = "any valid JSON value";
  static std::expected<Json, std::string> read(const Json& v) { return v; }
};

template <class T>
struct Reader<std::optional<T>> {
  static constexpr std::string_view expected = Reader<T>::expected;
  static std::expected<std::optional<T>, std::string> read(const Json& v) {
    if (v.is_null()) return std::optional<T>{};
    auto inner = Reader<T>::read(v);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>{std::move(*inner)};
  }
};

template <class T>
struct Reader<std::vector<T>> {
  static constexpr std::string_view expected = "a sequence";
  static std::expected<std::vector<T>, std::string> read(const Json& v) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, expected));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& element : v) {
      auto item = Reader<T>::read(element);
      if (!item) return std::unexpected(std::move(item.error()));
      out.push_back(std::move(*item));
    }
    return out;
  }
};

// A record type opts in by declaring
//   static const RecordReader<T>& json_reader();
template <class T>
concept HasRecordReader = requires { T::json_reader(); };

template <class T>
  requires HasRecordReader<T>
struct Reader<T> {
  static std::expected<T, std::string> read(const Json& v) { return T::json_reader().read(v); }
};

// Types that can also be read straight from their JSON text, for calls too
// large to parse into a document first. `read` answers the value, or nothing
// when the text is not in the plain form it knows (an error, a rare
// spelling): the document reader then decides and words the error, so both
// ways accept the same texts and answer the same values.
template <class T>
struct TextReader {};

template <class T>
concept ReadsFromText = requires(std::string_view text) {
  { TextReader<T>::read(text) } -> std::same_as<std::optional<T>>;
};

}  // namespace json_read

// Declares how one record is read: its fields in order (the order of the
// array form) with their keys. Fields of optional type may be absent or null.
template <class T>
class RecordReader {
 public:
  explicit RecordReader(std::string struct_name) : name_(std::move(struct_name)) {}

  template <class F>
  RecordReader& field(std::string key, F T::*member) {
    Field f;
    f.key = std::move(key);
    f.optional = is_optional<F>::value;
    f.assign = [member](T& record, const Json& value) -> std::optional<std::string> {
      auto read = json_read::Reader<F>::read(value);
      if (!read) return std::move(read.error());
      record.*member = std::move(*read);
      return std::nullopt;
    };
    fields_.push_back(std::move(f));
    return *this;
  }

  std::expected<T, std::string> read(const Json& value) const {
    if (value.is_object()) return read_object(value);
    if (value.is_array()) return read_array(value);
    return std::unexpected(json_read::invalid_type(value, "struct " + name_));
  }

  const std::string& name() const { return name_; }

 private:
  template <class F>
  struct is_optional : std::false_type {};
  template <class F>
  struct is_optional<std::optional<F>> : std::true_type {};

  struct Field {
    std::string key;
    bool optional = false;
    std::function<std::optional<std::string>(T&, const Json&)> assign;
  };

  std::expected<T, std::string> read_object(const Json& object) const {
    T record{};
    std::vector<bool> seen(fields_.size(), false);
    for (auto it = object.begin(); it != object.end(); ++it) {
      std::string_view key = it.key();
      if (key.starts_with(json_read::kDuplicateKeyMark)) {
        key.remove_prefix(json_read::kDuplicateKeyMark.size());
        for (const auto& f : fields_)
          if (f.key == key) return std::unexpected("duplicate field `" + f.key + "`");
        continue;
      }
      for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].key != key) continue;
        seen[i] = true;
        if (fields_[i].optional && it.value().is_null()) break;
        if (auto err = fields_[i].assign(record, it.value())) return std::unexpected(std::move(*err));
        break;
      }
    }
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (!seen[i] && !fields_[i].optional)
        return std::unexpected("missing field `" + fields_[i].key + "`");
    return record;
  }

  std::expected<T, std::string> read_array(const Json& array) const {
    if (array.size() < fields_.size())
      return std::unexpected("invalid length " + std::to_string(array.size()) + ", expected struct " +
                             name_ + " with " + std::to_string(fields_.size()) + " elements");
    if (array.size() > fields_.size())
      return std::unexpected("invalid length " + std::to_string(array.size()) +
                             ", expected fewer elements in array");
    T record{};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].optional && array[i].is_null()) continue;
      if (auto err = fields_[i].assign(record, array[i])) return std::unexpected(std::move(*err));
    }
    return record;
  }

  std::string name_;
  std::vector<Field> fields_;
};

// Parses the JSON text of a call's arguments. Keys repeated inside one object
// are kept under a marked name (see kDuplicateKeyMark) instead of silently
// replacing the first value.
std::expected<Json, std::string> parse_arguments(std::string_view text);

}  // namespace zelmo::base
