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

}  // namespace
}  // namespace zelmo::base
