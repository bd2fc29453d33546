// Provider lists are read one object at a time as the text goes: every
// object before a fault is handed over, whatever the fault, and the values
// of an object are read as leniently as panels send them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/xtream_client.hpp"

namespace zelmo::sync {
namespace xtream_lists_test {

const std::string kNotXtream = "The provider's answer is not valid Xtream data";

struct Item {
  std::optional<std::string> a;
  std::optional<std::int64_t> n;
  std::optional<std::vector<std::string>> ids;
  std::optional<std::string> first;
};

const XtreamItemReader<Item>& reader() {
  static const auto items = XtreamItemReader<Item>()
                                .field<&Item::a>("a")
                                .field<&Item::n>("n")
                                .field<&Item::ids>("ids")
                                .field<&Item::first, &xtream_first_text>("first");
  return items;
}

// The `a` of every object handed over ("-" for none), and the error.
struct Listed {
  std::vector<std::string> handed;
  std::string error;
};

Listed list(std::string body) {
  Listed listed;
  auto count = for_each_list_item(std::move(body), reader(),
                                  [&](Item&& item) { listed.handed.push_back(item.a.value_or("-")); });
  if (!count) listed.error = count.error();
  else EXPECT_EQ(*count, listed.handed.size());
  return listed;
}

using Handed = std::vector<std::string>;

TEST(XtreamLists, HandOverTheObjectsOfAnArrayOrAnObject) {
  struct Case {
    const char* body;
    Handed handed;
    std::string error;
  } cases[] = {
      {R"([{"a":1},{"a":"two"}])", {"1", "two"}, ""},
      {R"({"x":{"a":1},"y":{"a":2}})", {"1", "2"}, ""},
      {R"([{"a":1},5,"s",null,[{"a":9}],{"a":2}])", {"1", "2"}, ""},
      {R"({"x":{"a":1},"y":[{"a":3}],"z":7})", {"1"}, ""},
      {R"([{"b":1},{}])", {"-", "-"}, ""},
      {"[]", {}, ""},
      {"{}", {}, ""},
      {"\xEF\xBB\xBF[{\"a\":1}]", {"1"}, ""},
      {R"("busy")", {}, kNotXtream},
      {"null", {}, kNotXtream},
      {"5", {}, kNotXtream},
      {"<html>busy</html>", {}, kNotXtream},
      {"", {}, kNotXtream},
      {"  \n", {}, kNotXtream},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto listed = list(c.body);
    EXPECT_EQ(listed.handed, c.handed);
    EXPECT_EQ(listed.error, c.error);
  }
}

// What comes before a fault is handed over as a parse front to back hands
// it, also for the faults simdjson finds before it reads anything: bytes
// that are not UTF-8, control characters in strings, a string left open.
TEST(XtreamLists, HandOverTheObjectsBeforeAFault) {
  struct Case {
    const char* name;
    std::string body;
    Handed handed;
  } cases[] = {
      {"missing comma", R"([{"a":1} {"a":2}])", {"1"}},
      {"bad literal", R"([{"a":1},{"a":tru},{"a":3}])", {"1"}},
      {"number too large", R"([{"a":1},{"a":1e400},{"a":3}])", {"1"}},
      {"leading zero", R"([{"a":1},{"a":01},{"a":3}])", {"1"}},
      {"lone surrogate", R"([{"a":1},{"a":"\ud800"},{"a":3}])", {"1"}},
      {"missing colon", R"([{"a":1},{"a" 2},{"a":3}])", {"1"}},
      {"trailing comma in an object", R"([{"a":1},{"a":2,},{"a":3}])", {"1"}},
      {"cut after an element", R"([{"a":1},{"a":2},)", {"1", "2"}},
      {"cut after an object", R"([{"a":1},{"a":2})", {"1", "2"}},
      {"cut in a number", R"([{"a":1},{"a":2)", {"1"}},
      {"text after the list", R"([{"a":1},{"a":2}] x)", {"1", "2"}},
      {"string left open", R"([{"a":1},{"a":2},{"a":"x)", {"1", "2"}},
      {"control character in a string", "[{\"a\":1},{\"a\":\"x\x01y\"},{\"a\":3}]", {"1"}},
      {"control character deeper in an object", "[{\"a\":1,\"b\":{\"c\":\"\x01\"}},{\"a\":2}]", {}},
      {"not UTF-8 in a string", "[{\"a\":1},{\"a\":\"\xC3\x28\"},{\"a\":3}]", {"1"}},
      {"not UTF-8 between objects", "[{\"a\":1},\xFF,{\"a\":3}]", {"1"}},
      {"escaped quotes before the fault", "[{\"a\":\"q\\\"x\"},{\"a\":\"b\\\\\"},{\"a\":\"\x01\"}]", {"q\"x", "b\\"}},
      {"a string left open after the list", R"([{"a":1},{"a":2}] ")", {"1", "2"}},
      {"control character after the list", "[{\"a\":1},{\"a\":2}] \"\x01\"", {"1", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto listed = list(c.body);
    EXPECT_EQ(listed.handed, c.handed);
    EXPECT_EQ(listed.error, kNotXtream);
  }
}

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The list itself is the first of the 64 levels an answer may nest.
TEST(XtreamLists, RefuseAnswersNestedPastTheBound) {
  auto at_bound = list(R"([{"a":1},{"a":2,"deep":)" + nested(62) + "}]");
  EXPECT_EQ(at_bound.handed, (Handed{"1", "2"}));
  EXPECT_EQ(at_bound.error, "");
  auto deeper = list(R"([{"a":1},{"a":2,"deep":)" + nested(63) + R"(},{"a":3}])");
  EXPECT_EQ(deeper.handed, Handed{"1"});
  EXPECT_EQ(deeper.error, "JSON nested deeper than 64 levels");
  auto stray = list(R"([{"a":1},)" + nested(64) + "]");
  EXPECT_EQ(stray.error, "JSON nested deeper than 64 levels");
}

TEST(XtreamLists, ReadTheValuesOfAnObjectLeniently) {
  std::vector<Item> items;
  auto count = for_each_list_item(
      R"([
        {"a":"x","a":null,"n":"7","ids":[1,"2","",null,{"k":3},true],"first":["","http://b/1.jpg","x"]},
        {"\u0061":2.50,"n":7.9,"ids":"3","first":"one"},
        {"n":true,"ids":[],"first":[5,""]},
        {"a":false,"ids":[4],"ids":{},"first":null,"n":{"n":1}}
      ])",
      reader(), [&](Item&& item) { items.push_back(std::move(item)); });
  ASSERT_TRUE(count.has_value()) << count.error();
  ASSERT_EQ(items.size(), 4u);
  // A key given twice keeps its last value.
  EXPECT_EQ(items[0].a, std::nullopt);
  EXPECT_EQ(items[0].n, 7);
  EXPECT_EQ(items[0].ids, (std::vector<std::string>{"1", "2", "true"}));
  EXPECT_EQ(items[0].first, "http://b/1.jpg");
  EXPECT_EQ(items[1].a, "2.5");
  EXPECT_EQ(items[1].n, 7);
  EXPECT_EQ(items[1].ids, std::nullopt);
  EXPECT_EQ(items[1].first, "one");
  EXPECT_EQ(items[2].n, 1);
  EXPECT_EQ(items[2].ids, std::vector<std::string>{});
  EXPECT_EQ(items[2].first, std::nullopt);
  EXPECT_EQ(items[3].a, "false");
  EXPECT_EQ(items[3].ids, std::nullopt);
  EXPECT_EQ(items[3].first, std::nullopt);
  EXPECT_EQ(items[3].n, std::nullopt);
}

}  // namespace xtream_lists_test
}  // namespace zelmo::sync
