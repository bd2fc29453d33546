// The play request of the embedded Jellyfin client as the desktop decodes
// it, and the object of `jellyfin:play` made from it.

#include <gtest/gtest.h>

#include "jellyfin/play_payload.hpp"

namespace zelmo::jellyfin {
namespace play_payload_test {

using Json = nlohmann::json;

// The innermost pair is an empty array, so nested(2) gives "[[]]" and the text adds exactly
// `levels` levels wherever it is inserted.
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Rows with an error text pin the wording exactly. In the last row 27 * 5 = 135 blanks follow the
// single element, and the length reported is still 1, since blanks are not elements.
TEST(PlayPayload, DecodesOrRefusesAsTheReaderWordsIt) {
  struct Case {
    std::string text;
    std::string error;  // empty: decodes
  } cases[] = {
      {R"({"url":"u"})", ""},
      {R"({"title":"t"})", "missing field `url`"},
      {R"({"url":null})", "invalid type: null, expected a string"},
      {R"({"url":"u","episode_index":3.0})", "invalid type: floating point `3.0`, expected i64"},
      {R"({"url":"u","episode_index":3})", ""},
      {R"({"url":"u","position_ticks":-5})", "invalid value: integer `-5`, expected u64"},
      {R"({"url":"u","position_ticks":18446744073709551615})", ""},
      {R"({"url":"u","position_ticks":1e3})", "invalid type: floating point `1000.0`, expected u64"},
      {R"({"URL":"u","itemId":"i"})", "missing field `url`"},
      {R"({"url":"u","url":"v"})", "duplicate field `url`"},
      {R"({"url":"u","chapters":"x"})", "invalid type: string \"x\", expected a sequence"},
      {R"({"url":"u"} x)", "TRAILING"},
      {R"({"url":"u"}  )", ""},
      {R"("u")", "invalid type: string \"u\", expected struct PlayPayload"},
      {"[\"u\"" + std::string(27 * 5, ' ') + "]", "invalid length 1, expected struct PlayPayload with 28 elements"},
  };
  for (const Case& c : cases) {
    auto decoded = parse_play_payload_json(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(decoded.has_value()) << c.text << ": " << decoded.error();
    } else if (c.error == "TRAILING") {
      // Only the refusal is checked for text after the object; its wording is left open.
      EXPECT_FALSE(decoded.has_value()) << c.text;
    } else {
      // Ends the test before error() is read from a request that decoded after all.
      ASSERT_FALSE(decoded.has_value()) << c.text;
      EXPECT_EQ(decoded.error(), c.error) << c.text;
    }
  }
}

TEST(PlayPayload, TheArrayFormHoldsTheTwentyEightFieldsInOrder) {
  // In the array form the position alone names the field: index 0 is the URL, 1 position_ticks, 2
  // the title and 5 subtitle_stream_id. The rest is filled with null up to 28 entries.
  Json fields = Json::array({"http://h/Videos/x/stream", 5, "Title"});
  while (fields.size() < 28) fields.push_back(nullptr);
  fields[5] = -1;
  auto decoded = parse_play_payload_json(fields.dump());
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(decoded->position_ticks, 5u);
  EXPECT_EQ(decoded->title, "Title");
  EXPECT_EQ(decoded->subtitle_stream_id, -1);
  // A 29th element is refused even though it is null and carries nothing.
  fields.push_back(nullptr);
  EXPECT_EQ(parse_play_payload_json(fields.dump()).error(), "invalid length 29, expected fewer elements in array");
}

TEST(PlayPayload, NestedValuesGoDownToTheHundredAndTwentySeventhLevel) {
  // The request's object is the first level; a list field opens the second.
  auto at = [](std::size_t levels) { return R"({"url":"u","chapters":)" + nested(levels - 1) + "}"; };
  // The object is level 1 and nested(126) adds 126 more, which gives 127, the deepest text
  // accepted.
  EXPECT_TRUE(parse_play_payload_json(at(127)).has_value());
  EXPECT_EQ(parse_play_payload_json(at(128)).error(), "JSON nested deeper than 127 levels");
  // Far deeper is refused as well, without a level of recursion for each.
  EXPECT_EQ(parse_play_payload_json(at(200000)).error(), "JSON nested deeper than 127 levels");
  // Inside a list the elements count their own levels.
  EXPECT_EQ(parse_play_payload_json(R"({"url":"u","diags":[)" + nested(126) + "]}").error(),
            "JSON nested deeper than 127 levels");
  // The object and the list take two levels, so 125 more reach 127 and pass, while the 126 above
  // reach 128.
  EXPECT_TRUE(parse_play_payload_json(R"({"url":"u","diags":[)" + nested(125) + "]}").has_value());
  // An object inside the request counts like a list: 2 + 126 = 128 levels.
  EXPECT_EQ(parse_play_payload_json(R"({"url":"u","play_queue":{"a":)" + nested(126) + "}}").error(),
            "JSON nested deeper than 127 levels");
}

TEST(PlayPayload, TheEventObjectHasItsTwentySixKeys) {
  auto only_url = parse_play_payload_json(R"({"url":"u"})");
  ASSERT_TRUE(only_url.has_value());
  Json event = play_event_object(*only_url);
  // Two of the 28 fields, diags and position_ticks, have no key here, which leaves 26. A field the
  // request left out keeps its key with a null value.
  EXPECT_EQ(event.size(), 26u);
  EXPECT_EQ(event["url"], "u");
  EXPECT_EQ(event["title"], "");
  std::size_t nulls = 0;
  for (const auto& [key, value] : event.items()) nulls += value.is_null();
  // 26 keys less `url` and `title`; a missing title becomes an empty string, not null.
  EXPECT_EQ(nulls, 24u);

  auto full = parse_play_payload_json(
      R"({"url":"u","title":"T","subtitle_stream_id":-1,"play_queue":{"items":[{"id":"a"}],"index":0},)"
      R"("diags":[{"kind":"a"},{"kind":"b"}],"position_ticks":9,"chapters":[],"series_provider_ids":{"Tvdb":"1"}})");
  ASSERT_TRUE(full.has_value()) << full.error();
  event = play_event_object(*full);
  EXPECT_EQ(event.size(), 26u);
  EXPECT_EQ(event["subtitleStreamId"], -1);
  // The field play_queue goes out under the key `queue`, its content unchanged.
  EXPECT_EQ(event["queue"], Json::parse(R"({"items":[{"id":"a"}],"index":0})"));
  EXPECT_EQ(event["chapters"], Json::array());
  EXPECT_EQ(event["seriesProviderIds"], Json::parse(R"({"Tvdb":"1"})"));
  EXPECT_FALSE(event.contains("diags"));
  EXPECT_FALSE(event.contains("positionTicks"));
}

}  // namespace play_payload_test
}  // namespace zelmo::jellyfin
