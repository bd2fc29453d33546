// The argument parser builds exactly the document the JSON library would, and
// keeps repeated keys visible.

#include <gtest/gtest.h>

#include "base/json_read.hpp"

namespace zelmo::base {
namespace {

TEST(ParseArguments, SameDocumentAsTheJsonLibrary) {
  const char* texts[] = {
      R"({})",
      R"({"a":1,"b":-2,"c":1.5,"d":-0.0,"e":1e3,"f":2.5E-3,"g":18446744073709551615,"h":-9223372036854775808})",
      R"({"big":18446744073709551616,"tiny":1e-400,"huge":1e400})",
      R"({"s":"plain","e":"q\"b\\s\/n\nt\tu\u00e9\ud83d\ude00","empty":""})",
      R"( { "nested" : [ 1 , [ ] , { } , [ { "x" : null } ] ] , "t" : true , "f" : false } )",
      R"([1,"two",{"three":3}])",
      "\xEF\xBB\xBF{\"bom\":1}",
      R"("just text")",
      R"(42)",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto ours = parse_arguments(text);
    auto library = Json::parse(text, nullptr, false);
    if (library.is_discarded()) {
      EXPECT_FALSE(ours.has_value());
      continue;
    }
    ASSERT_TRUE(ours.has_value()) << ours.error();
    EXPECT_EQ(ours->dump(), library.dump());
  }
}

TEST(ParseArguments, RefusesWhatTheJsonLibraryRefuses) {
  for (const char* text : {"", "{", R"({"a":})", R"({"a":1,})", R"([1,2)", R"({"a" 1})", R"("\x")", "01",
                           R"({"a":tru})", "nul", R"(["\ud800"])", "{}{}"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_arguments(text).has_value());
    EXPECT_TRUE(Json::parse(text, nullptr, false).is_discarded());
  }
}

TEST(ParseArguments, RepeatedKeysStayVisible) {
  auto parsed = parse_arguments(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ((*parsed)["a"], 1);
  EXPECT_EQ((*parsed)[std::string(json_read::kDuplicateKeyMark) + "a"], 3);
  EXPECT_EQ(parsed->size(), 3u);
}

std::string nested_arrays(std::size_t levels, std::string_view inner = "") {
  return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

struct Named {
  std::string name;
  static const RecordReader<Named>& json_reader() {
    static const RecordReader<Named> reader = RecordReader<Named>("Named").field("name", &Named::name);
    return reader;
  }
};

// The readers step into values by recursion: past the depth bound a text is
// refused as a whole, wherever the deep value stands, and at the bound it is
// read as before.
TEST(JsonRead, RefusesValuesNestedPastTheDepthBound) {
  const std::string too_deep = "JSON nested deeper than 64 levels";
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  };
  const Case documents[] = {
      {"at the bound", nested_arrays(64), false},
      {"one level deeper", nested_arrays(65), true},
      {"objects one level deeper", nested_arrays(64, R"({"a":1})"), true},
      {"deep enough to overflow any stack", nested_arrays(200'000), true},
  };
  for (const auto& c : documents) {
    SCOPED_TRACE(c.name);
    auto read = read_json<Json>(c.text);
    if (c.refused) {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error(), too_deep);
    } else {
      ASSERT_TRUE(read.has_value()) << read.error();
      EXPECT_EQ(read->dump(), c.text);
    }
  }

  // Stepped over: a field no record reads, an element after a refused one,
  // and a value described in a reason.
  const Case records[] = {
      {"unknown field at the bound", R"({"name":"n","x":)" + nested_arrays(63) + "}", false},
      {"unknown field one level deeper", R"({"name":"n","x":)" + nested_arrays(64) + "}", true},
      {"after a refused element", R"([{"name":1},{"name":"n","x":)" + nested_arrays(200'000) + "}]", true},
      {"described in the reason", R"({"name":)" + nested_arrays(200'000) + "}", true},
  };
  for (const auto& c : records) {
    SCOPED_TRACE(c.name);
    auto reason = [](const auto& read) { return read ? std::string() : read.error(); };
    const std::string error = c.text.starts_with('[') ? reason(read_json<std::vector<Named>>(c.text))
                                                      : reason(read_json<Named>(c.text));
    EXPECT_EQ(error, c.refused ? too_deep : "");
  }
}

// A provider's answer is indexed as it came, without an envelope around it:
// its outermost level is the first of the 64.
TEST(JsonRead, CountsTheOutermostLevelOfATextReadAsItCame) {
  struct Case {
    const char* name;
    std::string text;
    json_read::Outermost outermost;
    bool refused;
  };
  const Case cases[] = {
      {"at the bound", nested_arrays(64), json_read::Outermost::counted, false},
      {"one level deeper", nested_arrays(65), json_read::Outermost::counted, true},
      {"one level deeper inside an envelope", nested_arrays(65), json_read::Outermost::envelope, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = JsonDocument::open(c.text);
    ASSERT_TRUE(document.has_value()) << document.error();
    try {
      JsonValue root = (*document)->root();
      json_read::skip(root, c.outermost);
      (*document)->expect_end();
      EXPECT_FALSE(c.refused);
    } catch (const NestedTooDeep& deep) {
      EXPECT_TRUE(c.refused);
      EXPECT_EQ(std::string(deep.what()), "JSON nested deeper than 64 levels");
    }
  }
}

// The lenient readers answer for each value what the Xtream sync has always
// stored for it.
TEST(JsonRead, LenientReadersTakeNumbersAsTextsAndTextsAsNumbers) {
  struct Case {
    const char* value;
    std::optional<std::string> text;
    std::optional<std::int64_t> integer;
    std::optional<double> number;
  };
  const auto none = std::nullopt;
  const Case cases[] = {
      {R"("abc")", "abc", none, none},
      {R"("")", none, none, none},
      {R"(" ")", " ", none, none},
      {R"("42")", "42", 42, 42},
      {R"("-17")", "-17", -17, -17},
      {R"("-0")", "-0", 0, -0.0},
      {R"("+5")", "+5", none, 5},
      {R"(" 42")", " 42", none, 42},
      {R"("42 ")", "42 ", none, none},
      {R"("12abc")", "12abc", none, none},
      {R"("9223372036854775808")", "9223372036854775808", none, 9223372036854775808.0},
      {R"("-9223372036854775808")", "-9223372036854775808", std::numeric_limits<std::int64_t>::min(),
       -9223372036854775808.0},
      {R"("4.5")", "4.5", none, 4.5},
      {R"(" +4.5")", " +4.5", none, 4.5},
      {R"("+-4")", "+-4", none, -4},
      {R"("4,5")", "4,5", none, none},
      {R"("1e3")", "1e3", none, 1000},
      {R"(".5")", ".5", none, 0.5},
      {R"("inf")", "inf", none, none},
      {R"("nan")", "nan", none, none},
      {R"("1e400")", "1e400", none, none},
      {R"("0x1A")", "0x1A", none, none},
      {R"("\u00e9t\u00e9 \"x\"")", "\xC3\xA9t\xC3\xA9 \"x\"", none, none},
      {"0", "0", 0, 0},
      {"-0", "0", 0, 0},
      {"-7", "-7", -7, -7},
      {"9223372036854775807", "9223372036854775807", std::numeric_limits<std::int64_t>::max(),
       9223372036854775807.0},
      // Past the signed range an integer wraps around.
      {"9223372036854775808", "9223372036854775808", std::numeric_limits<std::int64_t>::min(),
       9223372036854775808.0},
      {"18446744073709551615", "18446744073709551615", -1, 18446744073709551615.0},
      // Past 64 bits an integer is a double.
      {"18446744073709551616", "1.8446744073709552e+19", none, 18446744073709551616.0},
      {"-9223372036854775809", "-9.223372036854776e+18", none, -9223372036854775809.0},
      {"4.5", "4.5", 4, 4.5},
      {"-4.5", "-4.5", -4, -4.5},
      {"4.0", "4.0", 4, 4},
      {"1e2", "100.0", 100, 100},
      {"1e20", "1e+20", none, 1e20},
      {"1.5e-7", "1.5e-07", 0, 1.5e-7},
      {"9e15", "9e+15", 9'000'000'000'000'000, 9e15},
      {"9.5e15", "9.5e+15", none, 9.5e15},
      {"true", "true", 1, none},
      {"false", "false", 0, none},
      {"null", none, none, none},
      {"[]", none, none, none},
      {R"(["a",1])", none, none, none},
      {R"({"a":1})", none, none, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Each reader reads the value to its end, so the list's next element
    // is read after it.
    auto read = [&](auto reader) {
      using Answer = decltype(reader(std::declval<JsonValue&>()));
      auto answer = read_json_with(std::string("[") + c.value + ",true]", [&](JsonValue& list) {
        Answer value;
        bool first = true;
        for (auto element : json_read::take(list.get_array())) {
          JsonValue item = json_read::take(std::move(element));
          if (first) value = reader(item);
          else json_read::skip(item);
          first = false;
        }
        return std::expected<Answer, std::string>(std::move(value));
      });
      EXPECT_TRUE(answer.has_value()) << answer.error();
      return answer.value_or(Answer{});
    };
    EXPECT_EQ(read([](JsonValue& v) { return json_read::lenient_text(v); }), c.text);
    EXPECT_EQ(read([](JsonValue& v) { return json_read::lenient_integer(v); }), c.integer);
    auto number = read([](JsonValue& v) { return json_read::lenient_number(v); });
    EXPECT_EQ(number.has_value(), c.number.has_value());
    if (number && c.number) {
      EXPECT_EQ(*number, *c.number);
    }
  }
}

// A text with a fault that indexing finds is read up to the fault: what
// stands before it, then the fault, where it stands.
TEST(JsonDocumentUpToFault, ReadsWhatStandsBeforeTheFault) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> read;  // the elements read before the reader stopped
    std::string error;              // what stopped it
  } cases[] = {
      {"no fault", R"(["a","b"])", {"a", "b"}, ""},
      {"a string left open", R"(["a","b","c)", {"a", "b"}, "*"},
      {"a control character in a string", "[\"a\",\"\xC3\xA9\\\"\",\"c\x01\",\"d\"]", {"a", "\xC3\xA9\""}, "*"},
      {"bytes that are not UTF-8", "[\"a\",\xC3\x28]", {"a"}, "*"},
      {"after the root", "[\"a\"] \"\x01\"", {"a"},
       "Within strings, some characters must be escaped, we found unescaped characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = JsonDocument::open_up_to_fault(c.text);
    ASSERT_TRUE(document.has_value()) << document.error();
    std::vector<std::string> read;
    std::string error;
    try {
      JsonValue root = (*document)->root();
      for (auto element : json_read::take(root.get_array())) {
        JsonValue value = json_read::take(std::move(element));
        read.push_back(*json_read::lenient_text(value));
      }
      (*document)->expect_end();
    } catch (const Malformed& malformed) {
      error = malformed.what();
    }
    EXPECT_EQ(read, c.read);
    if (c.error == "*") {
      EXPECT_FALSE(error.empty());
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
  // Nothing before the fault: refused as `open` refuses it.
  for (std::string text : {std::string("\"\x01\""), std::string("  \xFF")}) {
    auto whole = JsonDocument::open(text);
    auto up_to_fault = JsonDocument::open_up_to_fault(text);
    ASSERT_FALSE(whole.has_value());
    ASSERT_FALSE(up_to_fault.has_value());
    EXPECT_EQ(up_to_fault.error(), whole.error());
  }
}

}  // namespace
}  // namespace zelmo::base
