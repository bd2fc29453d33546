#pragma once
// The bounds on a JSON text from outside the program (the page, providers,
// services, devices, files the page may write): how deep it nests and how
// large it is. A text past either is an error of the call that read it,
// worded "JSON nested deeper than 64 levels" / "JSON larger than 16 MB".
//
// Why a bound on depth at all: nlohmann-json's parser keeps its nesting on
// the heap, but its writer, its comparisons and our own readers that step
// over a value recurse once per level, so a text of a few hundred kilobytes
// of brackets overflows the stack. Real data of every source nests fewer
// than a dozen levels.
//
// `parse_json` is the one checked parse for nlohmann-json documents; the
// simdjson readers (`base/json_read.hpp`) apply the same depth as they step
// into a value.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelmo::base {

inline constexpr std::size_t kMaxJsonDepth = 64;

// "JSON nested deeper than N levels"
std::string json_too_deep(std::size_t max_depth = kMaxJsonDepth);
// "JSON larger than N MB" (KB, or bytes, for a bound that is not a whole
// number of megabytes)
std::string json_too_large(std::size_t max_bytes);

struct JsonLimits {
  std::size_t max_bytes;
  std::size_t max_depth = kMaxJsonDepth;
};

struct JsonRefusal {
  enum class Kind { malformed, too_deep, too_large };
  Kind kind;
  // The parser's reason for a malformed text, else the bound's text above.
  std::string reason;
};

namespace json_limits_detail {
struct TooDeep {};
}  // namespace json_limits_detail

// Exactly one JSON value (white space around it allowed). `each` is
// nlohmann-json's parser callback (`bool(int depth, parse_event_t, J&)`),
// for a reader that keeps only part of the document; by default the whole
// document is kept. The depth is checked as each object or array opens, so a
// deep text stops there, before more of it is built.
template <class J = nlohmann::json, class Each>
std::expected<J, JsonRefusal> parse_json(std::string_view text, JsonLimits limits, Each&& each) {
  if (text.size() > limits.max_bytes)
    return std::unexpected(JsonRefusal{JsonRefusal::Kind::too_large, json_too_large(limits.max_bytes)});
  // nlohmann-json hands the depth of the container an event belongs to: 0
  // for the root's own opening.
  const int deepest = static_cast<int>(limits.max_depth) - 1;
  typename J::parser_callback_t callback = [&](int depth, typename J::parse_event_t event, J& parsed) -> bool {
    using Event = typename J::parse_event_t;
    if ((event == Event::object_start || event == Event::array_start) && depth > deepest)
      throw json_limits_detail::TooDeep{};
    return each(depth, event, parsed);
  };
  try {
    return J::parse(text.data(), text.data() + text.size(), callback);
  } catch (const json_limits_detail::TooDeep&) {
    return std::unexpected(JsonRefusal{JsonRefusal::Kind::too_deep, json_too_deep(limits.max_depth)});
  } catch (const typename J::exception& error) {
    return std::unexpected(JsonRefusal{JsonRefusal::Kind::malformed, error.what()});
  }
}

template <class J = nlohmann::json>
std::expected<J, JsonRefusal> parse_json(std::string_view text, JsonLimits limits) {
  return parse_json<J>(text, limits, [](int, typename J::parse_event_t, J&) { return true; });
}

// The refusal's text, with `malformed` in place of the parser's own reason
// for a text that is not JSON: the callers word that case themselves.
inline std::string refusal_text(const JsonRefusal& refusal, std::string_view malformed) {
  return refusal.kind == JsonRefusal::Kind::malformed ? std::string(malformed) : refusal.reason;
}

}  // namespace zelmo::base
