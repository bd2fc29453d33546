#include "base/json_read.hpp"

#include "base/json_text.hpp"

namespace zelmo::base {
namespace json_read {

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

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const Json& found, std::string_view expected) {
  return "invalid value: " + describe(found) + ", expected " + std::string(expected);
}

}  // namespace json_read

namespace {

// Builds the document like nlohmann's own DOM parser, except that a key that
// repeats inside one object is stored under a marked name.
class ArgumentsSax : public nlohmann::json_sax<Json> {
 public:
  explicit ArgumentsSax(Json& root) : root_(root) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t& v) override { return put(Json::binary(std::move(v))); }

  bool start_object(std::size_t) override {
    stack_.push_back(place(Json::object()));
    return true;
  }
  bool key(string_t& key) override {
    Json& object = *stack_.back();
    if (object.contains(key)) {
      std::string marked(json_read::kDuplicateKeyMark);
      marked += key;
      // A third occurrence keeps the mark; one is enough to refuse the record.
      pending_key_ = std::move(marked);
    } else {
      pending_key_ = std::move(key);
    }
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    stack_.push_back(place(Json::array()));
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = ex.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  bool put(Json&& value) {
    place(std::move(value));
    return true;
  }
  Json* place(Json&& value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& slot = parent[pending_key_];
    slot = std::move(value);
    return &slot;
  }

  Json& root_;
  std::vector<Json*> stack_;
  std::string pending_key_;
  std::string error_;
};

// Builds the same document as ArgumentsSax straight from the text, without
// nlohmann's lexer (which copies every character it reads into a buffer kept
// for error messages): a sync hands over calls of a hundred megabytes. It
// accepts only what nlohmann accepts; anything it is not sure of (an error, a
// byte-order mark, a number out of range, very deep nesting) makes it give up
// so that the SAX parser decides, with its own wording of the error.
class FastArguments {
 public:
  explicit FastArguments(std::string_view text) : in_(text) {}

  bool parse(Json& root) {
    in_.skip_space();
    if (!value(root, 0)) return false;
    in_.skip_space();
    return in_.at_end();
  }

 private:
  bool value(Json& out, int depth) {
    switch (in_.peek()) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': {
        std::string text;
        if (!in_.string(text)) return false;
        out = Json(std::move(text));
        return true;
      }
      case 't': return literal("true", Json(true), out);
      case 'f': return literal("false", Json(false), out);
      case 'n': return literal("null", Json(nullptr), out);
      default: return in_.number(out);
    }
  }

  bool literal(std::string_view word, Json&& made, Json& out) {
    if (!in_.literal(word)) return false;
    out = std::move(made);
    return true;
  }

  bool object(Json& out, int depth) {
    if (depth > json_text::kMaxDepth) return false;
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    return json_text::read_object(in_, [&](const std::string& key) {
      auto [slot, fresh] = members.try_emplace(key);
      if (fresh) return value(slot->second, depth);
      std::string marked(json_read::kDuplicateKeyMark);
      marked += key;
      return value(members[marked], depth);
    });
  }

  bool array(Json& out, int depth) {
    if (depth > json_text::kMaxDepth) return false;
    out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    return json_text::read_array(in_, [&] { return value(elements.emplace_back(), depth); });
  }

  json_text::Cursor in_;
};

}  // namespace

std::expected<Json, std::string> parse_arguments(std::string_view text) {
  {
    Json fast;
    if (FastArguments(text).parse(fast)) return fast;
  }
  Json root;
  ArgumentsSax sax(root);
  if (!Json::sax_parse(text.begin(), text.end(), &sax)) {
    auto message = sax.error();
    if (message.empty()) message = "invalid JSON";
    return std::unexpected(message);
  }
  return root;
}

}  // namespace zelmo::base
