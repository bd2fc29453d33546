#pragma once
// The one JSON reader: bridge frames, command arguments and records are read
// from their text by simdjson's On-Demand parser, straight into typed values,
// in one forward pass. nlohmann-json stays for building answers and for the
// free-form `Json` values that some commands hold.
//
// Every reader answers the value or a reason worded the way the interface's
// error mapping and the tests expect: "invalid type: integer `5`, expected a
// string", "missing field `stream_id`", "invalid length 2, expected ...".
// Records (`RecordReader`) accept the object form the interface sends and the
// positional array form, and refuse a field given twice in one object.
//
// A reader always reads its value to the end, also when it refuses it, so
// that text which is not JSON is found wherever it stands: it is thrown as
// `Malformed` and answered once for the whole text.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "base/json_limits.hpp"
#include "base/try.hpp"


namespace zelmo::base {

using Json = nlohmann::json;
// A value inside a document being read; readers take it by reference and read
// it to its end.
using JsonValue = simdjson::ondemand::value;

// The text is not JSON; `what()` names the fault.
class Malformed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text nests past kMaxJsonDepth; `what()` is json_too_deep's text. A
// reader that words malformed text its own way still passes this one on.
class NestedTooDeep : public Malformed {
 public:
  using Malformed::Malformed;
};

// A JSON text with its index, read once, front to back. It owns the text, so
// it can travel with a call to the thread that reads it.
class JsonDocument {
 public:
  // Indexes `text`; a text that is not JSON at all (empty, broken UTF-8, an
  // open string) is refused here, the rest as it is read.
  static std::expected<std::shared_ptr<JsonDocument>, std::string> open(std::string text);
  // As `open`, for a reader that hands on what it has read as it goes (a
  // provider's list, item by item): a fault that `open` refuses the whole
  // text for is placed where it stands instead. The text is indexed up to
  // the fault (to the opening quote of a string it lies in), so the reader
  // reads what comes before it and then meets it, as a streaming parser
  // would; `expect_end` throws it when nothing else stopped the reader.
  // Refused only when nothing stands before the fault.
  static std::expected<std::shared_ptr<JsonDocument>, std::string> open_up_to_fault(std::string text);

  // The root value (an object or an array), from the start.
  JsonValue root();
  // The root's kind, from the start: whether `root` or `to_json` reads it.
  // Throws Malformed.
  simdjson::ondemand::json_type root_type();
  // Reads the root object's members in order: `member(key, value)` must read
  // the value. False when the root is no object (it is checked all the
  // same). Throws Malformed, also when text follows the root.
  template <class Member>
  bool for_each_member(Member&& member);
  // The first member `key` of the root object, from the start; nothing when
  // the root has no such member. Throws Malformed.
  std::optional<JsonValue> find(std::string_view key);
  // Throws Malformed when anything but white space follows the root value.
  void expect_end();
  // The whole text as a document, whatever its root. Throws Malformed.
  Json to_json();

  std::size_t size() const { return text_.size(); }

 private:
  JsonDocument() = default;
  // Indexes text_; simdjson's reason when it refuses it.
  std::optional<std::string> index();
  void start();

  std::string text_;
  simdjson::ondemand::parser parser_;
  simdjson::ondemand::document document_;
  bool started_ = false;
  // The reason of the fault the text was cut at (see open_up_to_fault).
  std::optional<std::string> fault_;
};

namespace json_read {

// to_json keeps the second occurrence of a key inside one object under this
// mark followed by the key, so that a document shows what was sent.
inline constexpr std::string_view kDuplicateKeyMark = "\x01" "duplicate\x01";

// The reason for a simdjson error code, as answered for a malformed text.
[[noreturn]] void fail(simdjson::error_code code);

template <class T>
T take(simdjson::simdjson_result<T>&& result) {
  if (result.error()) fail(result.error());
  return std::move(result).value_unsafe();
}

// A number as nlohmann-json would hold it: an unsigned integer when it is
// one and fits, a signed one when negative and it fits, else a double.
struct Number {
  enum class Kind { unsigned_integer, signed_integer, floating } kind;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;
};
Number read_number(JsonValue& value);

// Where the levels of a value are counted from, against kMaxJsonDepth. A
// bridge frame's envelope, and the array read_json_with wraps a text in, are
// no level of what is read: the argument object or the text read has the
// levels to itself. A text indexed as it came (a provider's answer, read
// from its own padded body) counts its outermost level as the first, as a
// parse of the text alone would.
enum class Outermost { envelope, counted };

// Reads the value to its end, checking it, and forgets it.
void skip(JsonValue& value, Outermost outermost = Outermost::envelope);
// Reads the value into a document (see kDuplicateKeyMark).
Json to_json(JsonValue& value);
// Both step into objects and arrays by recursion, so they refuse (throw
// NestedTooDeep "JSON nested deeper than 64 levels") a container below
// kMaxJsonDepth levels. to_json counts below an envelope.

// Lenient readers, for values that outside services send as numbers or as
// texts, whichever their software does (an Xtream panel's "7" or 7). Each
// reads the value to its end and answers nothing for a value that has no
// such reading: null, objects, arrays, and what the reader names below.
// (store/lenient_values.hpp has strict ones, which refuse such values.)
//
// A string as it is, nothing when empty; a number as nlohmann-json writes
// it (integers as digits, other numbers in their shortest round-trip form:
// "4.0", "1e+20"); a boolean as "true" or "false".
std::optional<std::string> lenient_text(JsonValue& value, Outermost outermost = Outermost::envelope);
// A whole number. An integer as it is; an unsigned one past the signed range
// wraps around as a cast does, which is what the syncs have always stored for
// it. A fraction is cut off toward zero, within 9e15 (past about 2^53 a double
// no longer holds every integer). A boolean is 1 or 0; a string only when all
// of it is decimal digits after an optional '-'.
std::optional<std::int64_t> lenient_integer(JsonValue& value, Outermost outermost = Outermost::envelope);
// A number as a double; a string holding one in the form of the "C" locale
// (from_chars: the window's toolkit sets the user's, where "4.5" may not be
// a number), with blanks and one '+' allowed before it, nothing after it,
// and finite. Booleans are no number here.
std::optional<double> lenient_number(JsonValue& value, Outermost outermost = Outermost::envelope);

// How a received value is named in a reason: integer `5`, string "x", null.
// Reads the value.
std::string describe(JsonValue& value);
std::string describe(const Json& value);

std::string invalid_type(JsonValue& found, std::string_view expected);
std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_value(const Number& found, std::string_view expected);

bool is_null(JsonValue& value);
simdjson::ondemand::json_type type_of(JsonValue& value);

template <class T>
struct Reader;

template <class T>
std::expected<T, std::string> read(JsonValue& value) {
  return Reader<T>::read(value);
}

template <>
struct Reader<std::string> {
  static constexpr std::string_view expected = "a string";
  static std::expected<std::string, std::string> read(JsonValue& v) {
    if (type_of(v) != simdjson::ondemand::json_type::string) return std::unexpected(invalid_type(v, expected));
    return std::string(take(v.get_string()));
  }
};

template <>
struct Reader<bool> {
  static constexpr std::string_view expected = "a boolean";
  static std::expected<bool, std::string> read(JsonValue& v) {
    if (type_of(v) != simdjson::ondemand::json_type::boolean) return std::unexpected(invalid_type(v, expected));
    return take(v.get_bool());
  }
};

template <std::floating_point F>
struct Reader<F> {
  static constexpr std::string_view expected = sizeof(F) == 4 ? "f32" : "f64";
  static std::expected<F, std::string> read(JsonValue& v) {
    if (type_of(v) != simdjson::ondemand::json_type::number) return std::unexpected(invalid_type(v, expected));
    auto n = read_number(v);
    switch (n.kind) {
      case Number::Kind::unsigned_integer: return static_cast<F>(n.u);
      case Number::Kind::signed_integer: return static_cast<F>(n.i);
      default: return static_cast<F>(n.d);
    }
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
  static std::expected<I, std::string> read(JsonValue& v) {
    if (type_of(v) != simdjson::ondemand::json_type::number) return std::unexpected(invalid_type(v, expected));
    auto n = read_number(v);
    if (n.kind == Number::Kind::unsigned_integer) {
      if (n.u > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
        return std::unexpected(invalid_value(n, expected));
      return static_cast<I>(n.u);
    }
    if (n.kind == Number::Kind::signed_integer) {
      if constexpr (std::is_unsigned_v<I>) {
        if (n.i < 0) return std::unexpected(invalid_value(n, expected));
        if (static_cast<std::uint64_t>(n.i) > std::numeric_limits<I>::max())
          return std::unexpected(invalid_value(n, expected));
      } else {
        if (n.i < std::numeric_limits<I>::min() || n.i > std::numeric_limits<I>::max())
          return std::unexpected(invalid_value(n, expected));
      }
      return static_cast<I>(n.i);
    }
    return std::unexpected("invalid type: " + describe(Json(n.d)) + ", expected " + std::string(expected));
  }
};

template <>
struct Reader<Json> {
  static constexpr std::string_view expected = "any valid JSON value";
  static std::expected<Json, std::string> read(JsonValue& v) { return to_json(v); }
};

template <class T>
struct Reader<std::optional<T>> {
  static constexpr std::string_view expected = Reader<T>::expected;
  static std::expected<std::optional<T>, std::string> read(JsonValue& v) {
    if (is_null(v)) return std::optional<T>{};
    auto inner = ZELMO_TRY(Reader<T>::read(v));
    return std::optional<T>{std::move(inner)};
  }
};

template <class T>
struct Reader<std::vector<T>> {
  static constexpr std::string_view expected = "a sequence";
  static std::expected<std::vector<T>, std::string> read(JsonValue& v) {
    if (type_of(v) != simdjson::ondemand::json_type::array) return std::unexpected(invalid_type(v, expected));
    std::vector<T> out;
    std::optional<std::string> error;
    for (auto element : take(v.get_array())) {
      JsonValue item = take(std::move(element));
      if (error) {
        skip(item);
        continue;
      }
      auto read = Reader<T>::read(item);
      if (read) {
        out.push_back(std::move(*read));
      } else {
        error = std::move(read.error());
        out.clear();
      }
    }
    if (error) return std::unexpected(std::move(*error));
    return out;
  }
};

// A record type opts in by declaring
//   static const RecordReader<T>& json_reader();   (or a BulkRecordReader)
template <class T>
concept HasRecordReader = requires(JsonValue& v) { T::json_reader().read(v); };

template <class T>
  requires HasRecordReader<T>
struct Reader<T> {
  static std::expected<T, std::string> read(JsonValue& v) { return T::json_reader().read(v); }
};

// The reason of the record field read first in the keyed form: records are
// read in the order of their keys, as if the object were a sorted map.
struct FirstByKey {
  std::optional<std::string> reason;
  std::string_view key;
  void offer(std::string_view field_key, std::string text) {
    if (reason && key <= field_key) return;
    reason = std::move(text);
    key = field_key;
  }
};

}  // namespace json_read

template <class Member>
bool JsonDocument::for_each_member(Member&& member) {
  start();
  if (json_read::take(document_.type()) != simdjson::ondemand::json_type::object) {
    to_json();
    return false;
  }
  for (auto field : json_read::take(document_.get_object())) {
    auto read = json_read::take(std::move(field));
    // The key's text lives in the parser's buffer, which the value reuses.
    std::string key(json_read::take(read.unescaped_key()));
    JsonValue inner = read.value();
    member(std::string_view(key), inner);
  }
  expect_end();
  return true;
}

// Whether a record field may be left out: its key in the object form, its
// place at the end of a shorter array. A left-out field keeps the value the
// record is built with (its member's initializer).
enum class Absent { refused, keeps_default };

// Declares how one record is read: its fields in order (the order of the
// array form) with their keys. Fields of optional type may be absent or null
// in the object form; in the array form they need their place unless they
// keep their default.
template <class T>
class RecordReader {
 public:
  explicit RecordReader(std::string struct_name) : name_(std::move(struct_name)) {}

  template <class F>
  RecordReader& field(std::string key, F T::*member, Absent absent = Absent::refused) {
    Field f;
    f.key = std::move(key);
    f.optional = is_optional<F>::value;
    f.keeps_default = absent == Absent::keeps_default;
    f.assign = [member](T& record, JsonValue& value) -> std::optional<std::string> {
      auto read = json_read::Reader<F>::read(value);
      if (!read) return std::move(read.error());
      record.*member = std::move(*read);
      return std::nullopt;
    };
    fields_.push_back(std::move(f));
    return *this;
  }

  std::expected<T, std::string> read(JsonValue& value) const {
    switch (json_read::type_of(value)) {
      case simdjson::ondemand::json_type::object: return read_object(value);
      case simdjson::ondemand::json_type::array: return read_array(value);
      default: return std::unexpected(json_read::invalid_type(value, "struct " + name_));
    }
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
    bool keeps_default = false;
    std::function<std::optional<std::string>(T&, JsonValue&)> assign;
  };

  std::expected<T, std::string> read_object(JsonValue& object) const {
    T record{};
    std::vector<bool> seen(fields_.size(), false);
    json_read::FirstByKey repeated;  // a field given twice is refused before anything else
    json_read::FirstByKey refused;
    for (auto member : json_read::take(object.get_object())) {
      auto field = json_read::take(std::move(member));
      std::string_view key = json_read::take(field.unescaped_key());
      JsonValue value = field.value();
      std::size_t i = 0;
      while (i < fields_.size() && fields_[i].key != key) ++i;
      if (i == fields_.size()) {
        json_read::skip(value);
        continue;
      }
      if (seen[i]) {
        repeated.offer(fields_[i].key, "duplicate field `" + fields_[i].key + "`");
        json_read::skip(value);
        continue;
      }
      seen[i] = true;
      if (fields_[i].optional && json_read::is_null(value)) continue;
      if (auto err = fields_[i].assign(record, value)) refused.offer(fields_[i].key, std::move(*err));
    }
    if (repeated.reason) return std::unexpected(std::move(*repeated.reason));
    if (refused.reason) return std::unexpected(std::move(*refused.reason));
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (!seen[i] && !fields_[i].optional && !fields_[i].keeps_default)
        return std::unexpected("missing field `" + fields_[i].key + "`");
    return record;
  }

  std::expected<T, std::string> read_array(JsonValue& value) const {
    auto array = json_read::take(value.get_array());
    const std::size_t size = json_read::take(array.count_elements());
    std::optional<std::string> error;
    if (size < fields_.size() && !keeps_defaults_from(size))
      error = "invalid length " + std::to_string(size) + ", expected struct " + name_ + " with " +
              std::to_string(fields_.size()) + " elements";
    else if (size > fields_.size())
      error = "invalid length " + std::to_string(size) + ", expected fewer elements in array";
    T record{};
    std::size_t i = 0;
    for (auto element : array) {
      JsonValue item = json_read::take(std::move(element));
      if (error || (fields_[i].optional && json_read::is_null(item))) {
        if (!error) {
          ++i;
          continue;
        }
        json_read::skip(item);
        continue;
      }
      if (auto err = fields_[i].assign(record, item)) error = std::move(*err);
      ++i;
    }
    if (error) return std::unexpected(std::move(*error));
    return record;
  }

  // Whether every field from `index` on may be left out of the array form.
  bool keeps_defaults_from(std::size_t index) const {
    for (; index < fields_.size(); ++index)
      if (!fields_[index].keeps_default) return false;
    return true;
  }

  std::string name_;
  std::vector<Field> fields_;
};

// Reads a whole JSON text with `read` (a function from a value to
// std::expected), whatever its root: simdjson cannot hand out a root scalar
// as a value, so the text is read as the one element of an array.
template <class Read>
auto read_json_with(std::string_view text, Read&& read) -> decltype(read(std::declval<JsonValue&>())) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string wrapped;
  wrapped.reserve(text.size() + 2 + simdjson::SIMDJSON_PADDING);
  wrapped += '[';
  wrapped += text;
  wrapped += ']';
  auto document = ZELMO_TRY(JsonDocument::open(std::move(wrapped)));
  try {
    std::optional<decltype(read(std::declval<JsonValue&>()))> result;
    JsonValue root = document->root();
    for (auto element : json_read::take(root.get_array())) {
      if (result) json_read::fail(simdjson::TRAILING_CONTENT);
      JsonValue value = json_read::take(std::move(element));
      result.emplace(read(value));
    }
    document->expect_end();
    if (!result) json_read::fail(simdjson::EMPTY);
    return std::move(*result);
  } catch (const Malformed& malformed) {
    return std::unexpected(std::string(malformed.what()));
  }
}

template <class T>
std::expected<T, std::string> read_json(std::string_view text) {
  return read_json_with(text, [](JsonValue& value) { return json_read::Reader<T>::read(value); });
}

// Reads a whole JSON text into a document (see kDuplicateKeyMark).
std::expected<Json, std::string> parse_arguments(std::string_view text);

}  // namespace zelmo::base
