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

}  // namespace
}  // namespace zelmo::base
