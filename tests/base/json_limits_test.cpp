// The one checked parse of JSON from outside: its bounds on depth and size,
// at the bound and one past it, and the texts of its refusals.

#include <gtest/gtest.h>

#include "base/json_limits.hpp"

namespace zelmo::base {
namespace json_limits_test {

std::string nested(std::size_t levels, char open, char close, std::string_view inner = "") {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += open == '{' ? std::string("{\"k\":") : std::string(1, open);
  text += inner.empty() ? (open == '{' ? "1" : "") : std::string(inner);
  text.append(levels, close);
  return text;
}

TEST(CheckedParse, KeepsToItsBoundsAndSaysWhichOneATextPassed) {
  using Kind = JsonRefusal::Kind;
  struct Case {
    const char* name;
    std::string text;
    JsonLimits limits;
    std::optional<Kind> refused;
  };
  const std::size_t big = 1 << 20;
  const Case cases[] = {
      {"arrays at the depth bound", nested(64, '[', ']'), {big}, {}},
      {"arrays one level deeper", nested(65, '[', ']'), {big}, Kind::too_deep},
      {"objects at the depth bound", nested(64, '{', '}'), {big}, {}},
      {"objects one level deeper", nested(65, '{', '}'), {big}, Kind::too_deep},
      {"mixed one level deeper", nested(32, '[', ']', nested(33, '{', '}')), {big}, Kind::too_deep},
      {"a depth of its own", nested(128, '[', ']'), {big, 128}, {}},
      {"past a depth of its own", nested(129, '[', ']'), {big, 128}, Kind::too_deep},
      {"deep enough to overflow any stack", nested(200'000, '[', ']'), {big}, Kind::too_deep},
      {"deep and broken after the bound", nested(70, '[', ']').substr(0, 100), {big}, Kind::too_deep},
      {"a scalar root", "\"text\"", {6}, {}},
      {"at the size bound", "[1, 2]", {6}, {}},
      {"one byte past the size bound", "[1, 2] ", {6}, Kind::too_large},
      {"not JSON", "[1, 2", {big}, Kind::malformed},
      {"text after the value", "{} {}", {big}, Kind::malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_json(c.text, c.limits);
    if (!c.refused) {
      ASSERT_TRUE(parsed.has_value()) << parsed.error().reason;
      EXPECT_EQ(parsed->dump(), nlohmann::json::parse(c.text).dump());
      continue;
    }
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().kind, *c.refused);
    if (*c.refused == Kind::too_deep) {
      EXPECT_EQ(parsed.error().reason, json_too_deep(c.limits.max_depth));
    } else if (*c.refused == Kind::too_large) {
      EXPECT_EQ(parsed.error().reason, "JSON larger than 6 bytes");
    }
  }
}

TEST(CheckedParse, RefusalTexts) {
  EXPECT_EQ(json_too_deep(), "JSON nested deeper than 64 levels");
  EXPECT_EQ(json_too_large(16 * 1024 * 1024), "JSON larger than 16 MB");
  EXPECT_EQ(json_too_large(64 * 1024), "JSON larger than 64 KB");
  EXPECT_EQ(json_too_large(1000), "JSON larger than 1000 bytes");
  EXPECT_EQ(refusal_text({JsonRefusal::Kind::malformed, "parse error at byte 3"}, "not valid JSON"), "not valid JSON");
  EXPECT_EQ(refusal_text({JsonRefusal::Kind::too_deep, json_too_deep()}, "not valid JSON"), json_too_deep());
}

// A reader that keeps part of the document sees the same bound; what it
// drops is its own choice.
TEST(CheckedParse, AReaderOfItemsKeepsTheDepthBound) {
  std::vector<std::string> items;
  auto each = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (depth == 1 && event == nlohmann::json::parse_event_t::object_end) {
      items.push_back(parsed.dump());
      return false;
    }
    return true;
  };
  auto kept = parse_json(R"([{"a":1},{"b":[2]}])", {1024}, each);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(items, (std::vector<std::string>{R"({"a":1})", R"({"b":[2]})"}));
  items.clear();
  auto deep = parse_json("[{\"a\":1},{\"b\":" + nested(100, '[', ']') + "}]", {1 << 20}, each);
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().reason, "JSON nested deeper than 64 levels");
}

}  // namespace json_limits_test
}  // namespace zelmo::base
