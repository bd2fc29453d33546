/*
 * Reads JSON text with simdjson's On-Demand parser into documents, texts, numbers and the wording
 * of refusals. JsonDocument owns and indexes the text; its root readers go back to the start, and
 * the json_read functions then look at a value's type and consume it. They share one parser that
 * moves forward, so a value has to be dealt with before the next is asked for, and it cannot
 * outlive its document. Faults met while reading are thrown as Malformed, or NestedTooDeep for
 * depth, while those found by indexing are returned as text.
 */
#include "base/json_read.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/ascii_text.hpp"

namespace zelmo::base {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The JSON grammar of a number; simdjson refuses numbers beyond 64 bits and
// beyond a double's range, which JSON allows and nlohmann-json reads as
// doubles (infinite when they overflow).
bool is_number_text(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  if (i >= t.size()) return false;
  // A leading zero stands alone: for "01" the index stops at 1 of 2, and the comparison at the end
  // refuses the text.
  if (t[i] == '0') {
    ++i;
  } else if (is_digit(t[i])) {
    while (i < t.size() && is_digit(t[i])) ++i;
  } else {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    if (++i >= t.size() || !is_digit(t[i])) return false;
    while (i < t.size() && is_digit(t[i])) ++i;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i >= t.size() || !is_digit(t[i])) return false;
    while (i < t.size() && is_digit(t[i])) ++i;
  }
  return i == t.size();
}

// A raw token can carry the white space that follows it; "12 \n" has to become "12" before
// is_number_text, which accepts nothing after the number.
std::string_view trimmed(std::string_view token) {
  while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' ||
                            token.back() == '\t'))
    token.remove_suffix(1);
  return token;
}

// See json_read::skip. simdjson counts the outermost level as depth 1.
void enter_container(JsonValue& value, json_read::Outermost outermost = json_read::Outermost::envelope) {
  // With kMaxJsonDepth at 64 the deepest level allowed is 65 under an envelope and 64 when the
  // outermost level counts. Callers check before they step into the container, which bounds their
  // recursion.
  const auto deepest =
      static_cast<std::int32_t>(kMaxJsonDepth) + (outermost == json_read::Outermost::envelope ? 1 : 0);
  if (value.current_depth() > deepest) throw NestedTooDeep(json_too_deep());
}

// The length of a UTF-8 sequence that is whole and valid at the start of
// `text`; 0 when there is none.
std::size_t utf8_sequence(std::string_view text) {
  // `text` must not be empty. The lead byte only gives the length: 0xC3 asks for 2 bytes, so as
  // the last byte of a text it yields 0. Whether the following bytes fit is left to validate_utf8.
  const auto lead = static_cast<unsigned char>(text.front());
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 0;
  if (length == 0 || length > text.size() || !simdjson::validate_utf8(text.data(), length)) return 0;
  return length;
}

// Where the first fault stands that simdjson's indexing refuses a whole text
// for: bytes that are not UTF-8, a control character inside a string, the
// text ending inside a string. A fault inside a string stands at the
// string's opening quote, so that all before it can be read. Nothing when
// the text has none of them.
std::optional<std::size_t> first_indexing_fault(std::string_view text) {
  // For `[1,"ab` the quote at offset 3 opens a string that never closes, so the answer is 3 and
  // `[1,` stays readable.
  bool in_string = false;
  bool escaped = false;
  std::size_t string_start = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8_sequence(text.substr(at));
    if (length == 0) return in_string ? string_start : at;
    if (in_string) {
      if (c < 0x20) return string_start;
      // An escape covers just the next character: in `\\"` the second backslash clears the flag,
      // so the quote closes the string.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
      string_start = at;
    }
    at += length;
  }
  if (in_string) return string_start;
  return std::nullopt;
}

// The text of a string value. Indexing has checked a string's bytes (UTF-8,
// no control characters) and found where it ends, so one without escapes is
// the same unescaped and is read where it stands, not copied into the
// parser's buffer; left unread, the value is stepped over by the parser.
std::string_view string_of(JsonValue& value) {
  // The scan needs no bound because indexing has proved that a closing quote follows. The view
  // points into the document's text or the parser's buffer, so callers copy or convert it before
  // they read on.
  const char* start = value.raw_json_token().data() + 1;  // after the opening quote
  const char* end = start;
  while (*end != '"' && *end != '\\') ++end;
  if (*end == '"') return std::string_view(start, static_cast<std::size_t>(end - start));
  return json_read::take(value.get_string());
}

json_read::Number number_from(simdjson::simdjson_result<simdjson::ondemand::number> read, std::string_view token) {
  using Kind = json_read::Number::Kind;
  json_read::Number n{Kind::floating};
  token = trimmed(token);
  if (!read.error()) {
    auto number = read.value_unsafe();
    switch (number.get_number_type()) {
      case simdjson::ondemand::number_type::unsigned_integer:
        n.kind = Kind::unsigned_integer;
        n.u = number.get_uint64();
        return n;
      // simdjson also calls positive integers signed when they fit 64 signed bits, so the sign in
      // the token decides: 5 becomes unsigned, -5 signed.
      case simdjson::ondemand::number_type::signed_integer:
        if (token.starts_with('-')) {
          n.kind = Kind::signed_integer;
          n.i = number.get_int64();
        } else {
          n.kind = Kind::unsigned_integer;
          n.u = static_cast<std::uint64_t>(number.get_int64());
        }
        return n;
      default:
        n.d = number.get_double();
        return n;
    }
  }
  // Only NUMBER_ERROR gets a second look; other errors are not about the number's size or form.
  if (read.error() != simdjson::NUMBER_ERROR) json_read::fail(read.error());
  // The grammar is checked before strtod, which would also take forms that JSON forbids, such as
  // "0x10" or "1.".
  if (!is_number_text(token)) json_read::fail(simdjson::NUMBER_ERROR);
  n.d = std::strtod(std::string(token).c_str(), nullptr);
  // nlohmann-json refuses what overflows a double.
  if (std::isinf(n.d)) json_read::fail(simdjson::NUMBER_ERROR);
  return n;
}

}  // namespace

std::expected<std::shared_ptr<JsonDocument>, std::string> JsonDocument::open(std::string text) {
  // The constructor is private, so make_shared could not call it.
  std::shared_ptr<JsonDocument> document(new JsonDocument());
  // The text moves in before indexing because the index refers to the document's own copy.
  document->text_ = std::move(text);
  if (auto refused = document->index()) return std::unexpected(std::move(*refused));
  return document;
}

std::expected<std::shared_ptr<JsonDocument>, std::string> JsonDocument::open_up_to_fault(std::string text) {
  std::shared_ptr<JsonDocument> document(new JsonDocument());
  document->text_ = std::move(text);
  auto refused = document->index();
  if (!refused) return document;
  auto fault = first_indexing_fault(document->text_);
  // The refusal had another cause than the three faults searched for, so there is no place to cut
  // at.
  if (!fault) return std::unexpected(std::move(*refused));
  // The offset counts from the start of text_, byte-order mark included, so it can be used as the
  // new size. The shorter text then needs an index of its own.
  document->text_.resize(*fault);
  // When the part before the fault is refused as well, the reason given is still the first one,
  // which names the fault in the whole text.
  if (document->index()) return std::unexpected(std::move(*refused));
  document->fault_ = std::move(*refused);
  return document;
}

std::optional<std::string> JsonDocument::index() {
  // simdjson reads in blocks past the end of the text.
  text_.reserve(text_.size() + simdjson::SIMDJSON_PADDING);
  // The mark is left out of the view but stays in text_. Its 3 bytes come off the capacity too, so
  // the view claims no more padding than the string has allocated.
  std::size_t skip = text_.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  simdjson::padded_string_view view(text_.data() + skip, text_.size() - skip, text_.capacity() - skip);
  auto error = parser_.iterate(view).get(document_);
  if (error) return std::string(simdjson::error_message(error));
  started_ = false;
  return std::nullopt;
}

// A fresh index already stands at the start; only later calls rewind. Rewinding makes values and
// unescaped texts taken earlier unusable, so finish with them before calling another root reader.
void JsonDocument::start() {
  if (started_) document_.rewind();
  started_ = true;
}

// A scalar root cannot be handed out as a value and ends in Malformed here; to_json reads such a
// root from the document itself.
JsonValue JsonDocument::root() {
  start();
  return json_read::take(document_.get_value());
}

simdjson::ondemand::json_type JsonDocument::root_type() {
  start();
  return json_read::take(document_.type());
}

std::optional<JsonValue> JsonDocument::find(std::string_view key) {
  start();
  auto type = json_read::take(document_.type());
  // Checked first so that another kind of root answers nothing instead of throwing.
  if (type != simdjson::ondemand::json_type::object) return std::nullopt;
  auto object = json_read::take(document_.get_object());
  auto found = object.find_field_unordered(key);
  // Only a missing key is an ordinary answer; any other error means the text is faulty and is
  // thrown by `take`. What follows a found member is not checked here.
  if (found.error() == simdjson::NO_SUCH_FIELD) return std::nullopt;
  return json_read::take(std::move(found));
}

void JsonDocument::expect_end() {
  // simdjson answers an error for the location once all tokens are used up, so success means that
  // something is left. This holds only if the root has been read to its end.
  if (!document_.current_location().error()) json_read::fail(simdjson::TRAILING_CONTENT);
  if (fault_) throw Malformed(*fault_);
}

Json JsonDocument::to_json() {
  start();
  using simdjson::ondemand::json_type;
  switch (json_read::take(document_.type())) {
    case json_type::object:
    case json_type::array: {
      JsonValue value = json_read::take(document_.get_value());
      Json out = json_read::to_json(value);
      // Must come after the value is read, since it judges by where the parser stands.
      expect_end();
      return out;
    }
    case json_type::string: return Json(std::string(json_read::take(document_.get_string())));
    case json_type::boolean: return Json(json_read::take(document_.get_bool()));
    case json_type::null:
      // The type is told from the first letter alone; is_null checks the whole word, so "nul" is
      // refused.
      if (!json_read::take(document_.is_null())) json_read::fail(simdjson::N_ATOM_ERROR);
      return Json(nullptr);
    case json_type::number: {
      auto n = number_from(document_.get_number(), document_.raw_json_token());
      using Kind = json_read::Number::Kind;
      if (n.kind == Kind::unsigned_integer) return Json(n.u);
      if (n.kind == Kind::signed_integer) return Json(n.i);
      return Json(n.d);
    }
  }
  json_read::fail(simdjson::TAPE_ERROR);
}

namespace json_read {

void fail(simdjson::error_code code) { throw Malformed(simdjson::error_message(code)); }

simdjson::ondemand::json_type type_of(JsonValue& value) { return take(value.type()); }

// A false answer leaves the value unread, so the caller can go on to read it as another type; a
// true one has consumed it.
bool is_null(JsonValue& value) {
  if (type_of(value) != simdjson::ondemand::json_type::null) return false;
  if (!take(value.is_null())) fail(simdjson::N_ATOM_ERROR);
  return true;
}

Number read_number(JsonValue& value) { return number_from(value.get_number(), value.raw_json_token()); }

// Visits each member and element instead of letting simdjson step over the container, so that a
// bad number or literal deep inside is still found.
void skip(JsonValue& value, Outermost outermost) {
  using simdjson::ondemand::json_type;
  switch (type_of(value)) {
    case json_type::object:
      enter_container(value, outermost);
      for (auto member : take(value.get_object())) {
        auto field = take(std::move(member));
        // The key is not used; unescaping it is what finds a bad escape.
        take(field.unescaped_key());
        JsonValue inner = field.value();
        // `outermost` goes down unchanged because the depth comes from the parser, not from
        // counting calls.
        skip(inner, outermost);
      }
      return;
    case json_type::array:
      enter_container(value, outermost);
      for (auto element : take(value.get_array())) {
        JsonValue inner = take(std::move(element));
        skip(inner, outermost);
      }
      return;
    case json_type::string: string_of(value); return;
    case json_type::number: read_number(value); return;
    case json_type::boolean: take(value.get_bool()); return;
    case json_type::null: is_null(value); return;
  }
}

std::optional<std::string> lenient_text(JsonValue& value, Outermost outermost) {
  using simdjson::ondemand::json_type;
  switch (type_of(value)) {
    case json_type::string: {
      std::string_view text = string_of(value);
      if (text.empty()) return std::nullopt;
      return std::string(text);
    }
    case json_type::number: {
      auto n = read_number(value);
      if (n.kind == Number::Kind::unsigned_integer) return std::to_string(n.u);
      if (n.kind == Number::Kind::signed_integer) return std::to_string(n.i);
      return Json(n.d).dump();
    }
    case json_type::boolean: return std::string(take(value.get_bool()) ? "true" : "false");
    default: skip(value, outermost); return std::nullopt;
  }
}

std::optional<std::int64_t> lenient_integer(JsonValue& value, Outermost outermost) {
  using simdjson::ondemand::json_type;
  switch (type_of(value)) {
    case json_type::number: {
      auto n = read_number(value);
      // 18446744073709551615 comes out as -1.
      if (n.kind == Number::Kind::unsigned_integer) return static_cast<std::int64_t>(n.u);
      if (n.kind == Number::Kind::signed_integer) return n.i;
      // Tested before the cast, which is undefined for a double outside the integer's range. -2.9
      // gives -2, and 1e16 gives nothing.
      if (!std::isfinite(n.d) || std::fabs(n.d) > 9e15) return std::nullopt;
      return static_cast<std::int64_t>(n.d);
    }
    case json_type::boolean: return take(value.get_bool()) ? 1 : 0;
    case json_type::string: {
      std::string_view text = string_of(value);
      std::int64_t n = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      // Parsing has to reach the end: "12a" stops after 2 of 3 characters and is refused. "+5"
      // fails at once because from_chars takes no plus sign.
      if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
      return n;
    }
    default: skip(value, outermost); return std::nullopt;
  }
}

std::optional<double> lenient_number(JsonValue& value, Outermost outermost) {
  using simdjson::ondemand::json_type;
  switch (type_of(value)) {
    case json_type::number: {
      auto n = read_number(value);
      if (n.kind == Number::Kind::unsigned_integer) return static_cast<double>(n.u);
      if (n.kind == Number::Kind::signed_integer) return static_cast<double>(n.i);
      return n.d;
    }
    case json_type::string: {
      std::string_view text = string_of(value);
      while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
      // from_chars does not accept a plus sign, so " +4.5" is read as "4.5".
      if (text.starts_with('+')) text.remove_prefix(1);
      double d = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
      // from_chars accepts "inf" and "nan" as well, which the finite test turns away.
      if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(d))
        return std::nullopt;
      return d;
    }
    default: skip(value, outermost); return std::nullopt;
  }
}

Json to_json(JsonValue& value) {
  using simdjson::ondemand::json_type;
  switch (type_of(value)) {
    case json_type::object: {
      enter_container(value);
      Json out = Json::object();
      auto& members = out.get_ref<Json::object_t&>();
      for (auto member : take(value.get_object())) {
        auto field = take(std::move(member));
        // Copied because reading the value may reuse the buffer that holds the unescaped key.
        std::string key(take(field.unescaped_key()));
        JsonValue inner = field.value();
        // The first occurrence keeps the plain key and later ones share the marked key: for
        // {"a":1,"a":2,"a":3} "a" holds 1 and the marked "a" holds 3.
        auto [slot, fresh] = members.try_emplace(key);
        if (fresh) {
          slot->second = to_json(inner);
        } else {
          // A third occurrence keeps the mark; one is enough to see the repeat.
          members[std::string(kDuplicateKeyMark) + key] = to_json(inner);
        }
      }
      return out;
    }
    case json_type::array: {
      enter_container(value);
      Json out = Json::array();
      auto& elements = out.get_ref<Json::array_t&>();
      for (auto element : take(value.get_array())) {
        JsonValue inner = take(std::move(element));
        elements.push_back(to_json(inner));
      }
      return out;
    }
    case json_type::string: return Json(std::string(take(value.get_string())));
    case json_type::number: {
      auto n = read_number(value);
      if (n.kind == Number::Kind::unsigned_integer) return Json(n.u);
      if (n.kind == Number::Kind::signed_integer) return Json(n.i);
      return Json(n.d);
    }
    case json_type::boolean: return Json(take(value.get_bool()));
    case json_type::null: is_null(value); return Json(nullptr);
  }
  fail(simdjson::TAPE_ERROR);
}

namespace {

std::string describe_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::unsigned_integer: return "integer `" + std::to_string(n.u) + "`";
    case Number::Kind::signed_integer: return "integer `" + std::to_string(n.i) + "`";
    // dump gives the short form "4.0", where std::to_string would give "4.000000".
    default: return "floating point `" + Json(n.d).dump() + "`";
  }
}

}  // namespace

// Consumes the value, containers included, so a reader that refuses it leaves the parser ready for
// what follows.
std::string describe(JsonValue& value) {
  using simdjson::ondemand::json_type;
  switch (type_of(value)) {
    case json_type::object: skip(value); return "map";
    case json_type::array: skip(value); return "sequence";
    // dump puts the quotes and escapes back, so a quote or line break in the text cannot be
    // mistaken for part of the message.
    case json_type::string: return "string " + Json(std::string(take(value.get_string()))).dump();
    case json_type::number: return describe_number(read_number(value));
    case json_type::boolean: return take(value.get_bool()) ? "boolean `true`" : "boolean `false`";
    case json_type::null: is_null(value); return "null";
  }
  fail(simdjson::TAPE_ERROR);
}

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "byte array";
  }
}

// `found` is read by this call and cannot be read again afterwards.
std::string invalid_type(JsonValue& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

// For a number already read whose type fits but whose range does not: 300 for a u8 gives "invalid
// value: integer `300`, expected u8".
std::string invalid_value(const Number& found, std::string_view expected) {
  return "invalid value: " + describe_number(found) + ", expected " + std::string(expected);
}

}  // namespace json_read

// read_json wraps the text in an array, and to_json leaves that level out of its count, so the
// text itself may nest 64 levels.
std::expected<Json, std::string> parse_arguments(std::string_view text) { return read_json<Json>(text); }

}  // namespace zelmo::base
