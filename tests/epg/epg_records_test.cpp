/*
 * Checks how two kinds of record sent as JSON, ChannelMapping and EpgSourceRef, are read from
 * lists and with which exact words bad input is refused. Both come either as an object with named
 * fields or as an array with the values in field order. Each test passes its text through decode,
 * which first confirms that it is well-formed JSON, so that a refusal is about the shape or type
 * of the data.
 */
#include <gtest/gtest.h>

#include "base/json_read.hpp"
#include "epg/epg_records.hpp"

namespace zelmo::epg {
namespace {

template <class T>
std::expected<std::vector<T>, std::string> decode(std::string_view json) {
  // EXPECT is used because ASSERT returns without a value and does not compile in a function that
  // returns a result.
  EXPECT_TRUE(base::parse_arguments(json).has_value()) << json;
  return base::read_json<std::vector<T>>(json);
}

struct RejectCase {
  const char* json;
  const char* reason;
};

TEST(EpgRecordsTest, ChannelMappingRejectsWithExactReasons) {
  // The first missing field in field order is the one reported: {"stream_id":"s"} lacks two and
  // names epg_channel_id. A key in another spelling, such as epgChannelId, is skipped as unknown,
  // so its field counts as missing. An array that is too short names the length it needs, while
  // one that is too long only asks for fewer elements.
  const RejectCase cases[] = {
      {R"([{"epg_channel_id":"a","channel_name":"A"}])", "missing field `stream_id`"},
      {R"([{"stream_id":"s"}])", "missing field `epg_channel_id`"},
      {R"([{"epg_channel_id":"a","stream_id":5,"channel_name":"A"}])",
       "invalid type: integer `5`, expected a string"},
      {R"([{"epg_channel_id":null,"stream_id":"s","channel_name":"A"}])", "invalid type: null, expected a string"},
      {R"([{"epg_channel_id":"a","stream_id":"s","channel_name":"A","stream_id":"t"}])",
       "duplicate field `stream_id`"},
      {R"([{"epgChannelId":"a","stream_id":"s","channel_name":"A"}])", "missing field `epg_channel_id`"},
      {R"([7])", "invalid type: integer `7`, expected struct ChannelMapping"},
      {R"([["a","s"]])", "invalid length 2, expected struct ChannelMapping with 3 elements"},
      {R"([["a","s","A","x"]])", "invalid length 4, expected fewer elements in array"},
      {R"({"a":1})", "invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases) {
    auto result = decode<ChannelMapping>(c.json);
    // Stops here if the text was accepted, because error() may not be read on a result that holds
    // a value.
    ASSERT_FALSE(result.has_value()) << c.json;
    EXPECT_EQ(result.error(), c.reason) << c.json;
  }
}

TEST(EpgRecordsTest, ChannelMappingAcceptsBothFormsAndIgnoresUnknownKeys) {
  // The unknown key logo holds a nested object, which has to be skipped as a whole for the reader
  // to reach the next record.
  auto result = decode<ChannelMapping>(
      R"([{"epg_channel_id":"bbc1.uk","stream_id":"s1","channel_name":"BBC One","logo":{"x":[1,2]}},
          ["one_tv","src1_17","One TV"]])");
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(result->size(), 2u);
  EXPECT_EQ((*result)[0].epg_channel_id, "bbc1.uk");
  EXPECT_EQ((*result)[0].stream_id, "s1");
  EXPECT_EQ((*result)[0].channel_name, "BBC One");
  EXPECT_EQ((*result)[1].epg_channel_id, "one_tv");
  EXPECT_EQ((*result)[1].stream_id, "src1_17");
  EXPECT_EQ((*result)[1].channel_name, "One TV");

  // An empty list is a valid answer with no records, not an error.
  auto empty = decode<ChannelMapping>("[]");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(EpgRecordsTest, EpgSourceRefReadsEveryNumberAsTimeshift) {
  const std::pair<const char*, double> cases[] = {{"2", 2.0}, {"-1", -1.0}, {"1.5", 1.5}};
  for (const auto& [number, expected] : cases) {
    // The number is pasted in without quotes so that it is read just as written: 2 has no decimal
    // point and must still become 2.0.
    std::string json = std::string(R"([{"sourceId":"src1","sourceName":"One","advancedEpgMatching":true,)") +
                       R"("timeshiftHours":)" + number + R"(,"clearExisting":false}])";
    auto result = decode<EpgSourceRef>(json);
    ASSERT_TRUE(result.has_value()) << result.error();
    const EpgSourceRef& ref = result->front();
    EXPECT_EQ(ref.source_id, "src1");
    EXPECT_EQ(ref.source_name, "One");
    EXPECT_TRUE(ref.advanced_epg_matching);
    EXPECT_DOUBLE_EQ(ref.timeshift_hours, expected);
    EXPECT_FALSE(ref.clear_existing);
  }
  // The values follow the field order: id, name, matching, timeshift, clearing. The timeshift is
  // the integer 0 here.
  auto positional = decode<EpgSourceRef>(R"([["src2","Two",false,0,true]])");
  ASSERT_TRUE(positional.has_value()) << positional.error();
  EXPECT_EQ(positional->front().source_id, "src2");
  EXPECT_TRUE(positional->front().clear_existing);
}

TEST(EpgRecordsTest, EpgSourceRefRejectsWithExactReasons) {
  // No value is converted to fit: null and "1" are no timeshift, and 1 is no boolean. Field names
  // are matched by case, so "sourceid" is ignored and sourceId is reported as missing. Four values
  // are too few for the five fields and six are too many.
  const RejectCase cases[] = {
      {R"([{"sourceId":"s","sourceName":"n","advancedEpgMatching":false,"timeshiftHours":null,"clearExisting":false}])",
       "invalid type: null, expected f64"},
      {R"([{"sourceId":"s","sourceName":"n","advancedEpgMatching":false,"timeshiftHours":"1","clearExisting":false}])",
       "invalid type: string \"1\", expected f64"},
      {R"([{"sourceId":"s","sourceName":"n","advancedEpgMatching":false,"timeshiftHours":0}])",
       "missing field `clearExisting`"},
      {R"([{"sourceid":"s","sourceName":"n","advancedEpgMatching":false,"timeshiftHours":0,"clearExisting":false}])",
       "missing field `sourceId`"},
      {R"([{"sourceId":"s","sourceName":"n","advancedEpgMatching":1,"timeshiftHours":0,"clearExisting":false}])",
       "invalid type: integer `1`, expected a boolean"},
      {R"(["s"])", "invalid type: string \"s\", expected struct EpgSourceRef"},
      {R"([["s","n",false,0]])", "invalid length 4, expected struct EpgSourceRef with 5 elements"},
      {R"([["s","n",false,0,false,1]])", "invalid length 6, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    auto result = decode<EpgSourceRef>(c.json);
    ASSERT_FALSE(result.has_value()) << c.json;
    EXPECT_EQ(result.error(), c.reason) << c.json;
  }
}

}  // namespace
}  // namespace zelmo::epg
