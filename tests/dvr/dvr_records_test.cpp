// The DVR's records: a schedule request read from the interface's JSON in
// both forms, the schedule row's JSON form and the status words.

#include <gtest/gtest.h>

#include "base/json_read.hpp"
#include "dvr/dvr_records.hpp"

namespace zelmo::dvr {
namespace {

// Checks the DVR's records as text that other code depends on, with no database involved. JSON
// texts go through `read_json<ScheduleRequest>` and must give either a whole record or one exact
// refusal message. The other direction goes through `to_json`, compared as dumped text, and the
// status words are sent through `to_text` and back through their parsers. The tests share no
// state, so a changed key, message or word fails on its own.
TEST(DvrRecordsTest, ScheduleRequestReadsBothFormsWithExactRefusals) {
  // The optional members stay unset here, which is what the reader must produce both for a key
  // that is left out and for one given as null.
  ScheduleRequest required{.source_id = "src",
                           .channel_id = "src_42",
                           .channel_name = "News",
                           .program_title = "Late",
                           .scheduled_start = 1000,
                           .scheduled_end = 2000};
  // Adds the five optional values to the same base, so both records differ in nothing else. The -5
  // is deliberate: a negative padding is read as it stands, not refused.
  ScheduleRequest full = required;
  full.start_padding_sec = 0;
  full.end_padding_sec = -5;
  full.series_match_title = "Late";
  full.recurrence = "every:3";
  full.stream_url = "http://127.0.0.1/x.ts";

  // `read` decides how a case is judged: with a record the parse must succeed and equal it,
  // without one the parse must fail with exactly `refusal`. That is why the accepted cases can
  // leave `refusal` null.
  struct Case {
    const char* name;
    const char* json;
    std::optional<ScheduleRequest> read;
    const char* refusal;
  };
  // The array form depends on position, in the same order as the keys of the first object. Six
  // values are enough and eleven are the most: five fail with a message that still names 11
  // elements, twelve are refused as too many. The padding 4294967296 is 2 to the power of 32,
  // beyond the i32 maximum of 2147483647. An unknown key such as `extra` is ignored, but a
  // repeated known key is refused.
  const Case cases[] = {
      {"object form", R"({"source_id":"src","channel_id":"src_42","channel_name":"News","program_title":"Late",
         "scheduled_start":1000,"scheduled_end":2000,"start_padding_sec":0,"end_padding_sec":-5,
         "series_match_title":"Late","recurrence":"every:3","stream_url":"http://127.0.0.1/x.ts","extra":[1]})",
       full, nullptr},
      {"object without paddings and with null optionals",
       R"({"source_id":"src","channel_id":"src_42","channel_name":"News","program_title":"Late",
         "scheduled_start":1000,"scheduled_end":2000,"recurrence":null})",
       required, nullptr},
      {"array of the six required values", R"(["src","src_42","News","Late",1000,2000])", required, nullptr},
      {"array of all eleven", R"(["src","src_42","News","Late",1000,2000,0,-5,"Late","every:3","http://127.0.0.1/x.ts"])",
       full, nullptr},
      {"array of five", R"(["src","src_42","News","Late",1000])", std::nullopt,
       "invalid length 5, expected struct ScheduleRequest with 11 elements"},
      {"array of twelve", R"(["src","src_42","News","Late",1000,2000,0,-5,null,null,null,1])", std::nullopt,
       "invalid length 12, expected fewer elements in array"},
      {"start with a fraction",
       R"({"source_id":"src","channel_id":"src_42","channel_name":"News","program_title":"Late",
         "scheduled_start":1.5,"scheduled_end":2000})",
       std::nullopt, "invalid type: floating point `1.5`, expected i64"},
      {"channel id as a number",
       R"({"source_id":"src","channel_id":42,"channel_name":"News","program_title":"Late",
         "scheduled_start":1000,"scheduled_end":2000})",
       std::nullopt, "invalid type: integer `42`, expected a string"},
      {"padding out of range",
       R"({"source_id":"src","channel_id":"src_42","channel_name":"News","program_title":"Late",
         "scheduled_start":1000,"scheduled_end":2000,"start_padding_sec":4294967296})",
       std::nullopt, "invalid value: integer `4294967296`, expected i32"},
      {"key given twice",
       R"({"source_id":"src","channel_id":"src_42","channel_name":"News","program_title":"Late",
         "scheduled_start":1000,"scheduled_end":2000,"channel_id":"src_43"})",
       std::nullopt, "duplicate field `channel_id`"},
      {"missing title and end: the first in field order is named",
       R"({"source_id":"src","channel_id":"src_42","channel_name":"News","scheduled_start":1000})", std::nullopt,
       "missing field `program_title`"},
      {"not a record", R"("src")", std::nullopt, R"(invalid type: string "src", expected struct ScheduleRequest)"},
  };
  for (const auto& c : cases) {
    auto read = base::read_json<ScheduleRequest>(c.json);
    // The ASSERT in each branch guards the access after it, to the value or to the error. A failed
    // ASSERT leaves the test, so the cases after it do not run.
    if (c.read) {
      ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error();
      EXPECT_EQ(*read, *c.read) << c.name;
    } else {
      ASSERT_FALSE(read.has_value()) << c.name;
      EXPECT_EQ(read.error(), c.refusal) << c.name;
    }
  }
}

TEST(DvrRecordsTest, ScheduleJsonKeepsTheKeyOrderAndShowsAbsentValuesAsNull) {
  // `series_match_title`, `recurrence`, `started_at` and `stream_url` are left out on purpose, so
  // that the dump below has to show them as null and not drop their keys.
  DvrSchedule schedule{.id = 7,
                       .source_id = "src",
                       .channel_id = "src_42",
                       .channel_name = "News",
                       .program_title = "Late",
                       .scheduled_start = 1000,
                       .scheduled_end = 2000,
                       .start_padding_sec = 60,
                       .end_padding_sec = 300,
                       .status = ScheduleStatus::recording,
                       .created_at = 900};
  // Comparing the dumped text checks the key order too, which a lookup by key would not notice.
  // The adjacent raw strings join into one line without spaces.
  EXPECT_EQ(schedule.to_json().dump(),
            R"({"id":7,"source_id":"src","channel_id":"src_42","channel_name":"News","program_title":"Late",)"
            R"("scheduled_start":1000,"scheduled_end":2000,"start_padding_sec":60,"end_padding_sec":300,)"
            R"("status":"recording","series_match_title":null,"recurrence":null,"created_at":900,)"
            R"("started_at":null,"stream_url":null})");
  schedule.recurrence = "weekly";
  schedule.started_at = 950;
  schedule.status = ScheduleStatus::canceled;
  auto json = schedule.to_json();
  EXPECT_EQ(json["recurrence"], "weekly");
  EXPECT_EQ(json["started_at"], 950);
  EXPECT_EQ(json["status"], "canceled");
}

TEST(DvrRecordsTest, StatusWordsParseExactly) {
  // The comparison holds when the parser returns a value equal to `status`, so a refused word
  // fails as well. The lists are written by hand: a new enumerator is tested once it is added
  // here.
  for (auto status : {ScheduleStatus::scheduled, ScheduleStatus::recording, ScheduleStatus::completed,
                      ScheduleStatus::failed, ScheduleStatus::canceled})
    EXPECT_EQ(parse_schedule_status(to_text(status)), status);
  for (auto status :
       {RecordingStatus::recording, RecordingStatus::completed, RecordingStatus::failed, RecordingStatus::partial})
    EXPECT_EQ(parse_recording_status(to_text(status)), status);
  // Case matters, and the refused word is repeated unchanged in the message.
  EXPECT_EQ(parse_schedule_status("Recording").error(), "Unknown schedule status: Recording");
  EXPECT_EQ(parse_recording_status("weird").error(), "Unknown recording status: weird");
  EXPECT_EQ(parse_recording_status("").error(), "Unknown recording status: ");
}

}  // namespace
}  // namespace zelmo::dvr
