#pragma once
// The interface's JSON of a described record (store/record_description.hpp):
// an object with the record's keys in field order, every key present, an
// empty optional as null, a float that is not finite as null, an enum as
// its word (`to_text`, found beside the enum), nested records and lists
// written the same way.

#include <cmath>
#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/record_description.hpp"

namespace zelmo::store {

using OrderedJson = nlohmann::ordered_json;

template <class T>
concept DescribedRecord = requires { T::record_description(); };

template <class T>
OrderedJson to_record_json(const T& value);

namespace json_detail {

// Declared first, so that each finds the others whatever their nesting.
template <class T>
OrderedJson value_json(const T& value);
template <class T>
OrderedJson value_json(const std::optional<T>& value);
template <class T>
OrderedJson value_json(const std::vector<T>& values);

template <class T>
OrderedJson value_json(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else if constexpr (std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (std::integral<T>) {
    return value;
  } else if constexpr (std::floating_point<T>) {
    return std::isfinite(value) ? OrderedJson(value) : OrderedJson(nullptr);
  } else if constexpr (std::is_enum_v<T>) {
    return std::string(to_text(value));
  } else {
    static_assert(DescribedRecord<T>, "a record field of a type the writer does not know");
    return to_record_json(value);
  }
}

template <class T>
OrderedJson value_json(const std::optional<T>& value) {
  return value ? value_json(*value) : OrderedJson(nullptr);
}

template <class T>
OrderedJson value_json(const std::vector<T>& values) {
  OrderedJson array = OrderedJson::array();
  for (const auto& value : values) array.push_back(value_json(value));
  return array;
}

}  // namespace json_detail

template <class T>
OrderedJson to_record_json(const T& value) {
  if constexpr (DescribedRecord<T>) {
    OrderedJson object = OrderedJson::object();
    for_each_field<T>([&](const auto& f) { object[f.json_key] = json_detail::value_json(value.*f.member); });
    return object;
  } else {
    return json_detail::value_json(value);
  }
}

// The compact text; a text that is not UTF-8 has its bad bytes replaced
// rather than failing the answer.
inline std::string compact_json(const OrderedJson& json) {
  return json.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

template <class T>
std::string to_compact_json(const T& value) {
  return compact_json(to_record_json(value));
}

}  // namespace zelmo::store
