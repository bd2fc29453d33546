// Decoding of the bulk-write records and the lenient value readers, with the
// exact failure texts that reach the interface.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json_read.hpp"
#include "store/bulk_records.hpp"
#include "store/lenient_values.hpp"

namespace zelmo::store {
namespace {

// Checks how JSON text becomes bulk-write records, and which message comes out when it does not.
// Each text first passes the general argument parser here and is handed back unchanged, so a
// failure that follows is about the shape or type of a value and not about JSON syntax. The table
// test reduces every read to a short string, which lets records and single lenient values share
// one comparison. The second test decodes records that succeed and looks at their fields, which
// the table reports only as "ok".
std::string parse(std::string_view text) {
  auto parsed = base::parse_arguments(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return std::string(text);
}

// The failure text of decoding `json` as T, or "ok".
template <class T>
std::string outcome(std::string_view json) {
  // The decoded value is dropped; only whether it could be read, and the reason if not, reaches
  // the table.
  auto read = base::read_json<T>(json);
  return read ? "ok" : read.error();
}

// Folds three outcomes into one text: the reason, "none" for a null, or the number in decimal. The
// outer result tells whether reading worked and the optional inside it tells whether there was a
// value, hence the double dereference.
std::string lenient_integer(std::string_view json) {
  auto read = base::read_json_with(json, decode_lenient_integer);
  if (!read) return read.error();
  return *read ? std::to_string(**read) : "none";
}

// The "text " prefix keeps a present but empty string apart from no value: "" gives "text " while
// null gives "none".
std::string lenient_text(std::string_view json) {
  auto read = base::read_json_with(json, decode_lenient_text);
  if (!read) return read.error();
  return *read ? "text " + **read : "none";
}

// `decode` is a std::function so that the plain helpers and the instances of the outcome template
// fit in one table. `json` owns its text because some rows build it at run time.
struct Case {
  const char* name;
  std::function<std::string(std::string_view)> decode;
  std::string json;
  const char* expected;
};

TEST(BulkRecords, DecodeWithExactTexts) {
  using Channels = std::vector<BulkChannel>;
  using Programs = std::vector<BulkProgram>;
  // The three keys a channel cannot do without, with no braces, so that a case can add one member
  // and fail on that member alone.
  const std::string channel = R"("stream_id":"s1_9","source_id":"s1","name":"One")";
  // One channel object with `extra` after its required keys.
  auto with = [&](std::string extra) { return "[{" + channel + "," + extra + "}]"; };
  // Lenient integers can fail at two points. 18446744073709551615 is 2^64 - 1, too big for a
  // signed 64-bit value, and gives "expected integer"; 4294967297 is 2^32 + 1, which passes that
  // step and is then refused as an i32. For short arrays, the length in the message is the
  // position of the first element that may not be left out, not the number given: the programme
  // with four values reports 5, because the description at position 4 may be missing but the start
  // at position 5 may not. Likewise seven metadata values report 10.
  const Case cases[] = {
      // Lenient integers.
      {"lenient integer null", lenient_integer, "null", "none"},
      {"lenient integer true", lenient_integer, "true", "1"},
      {"lenient integer false", lenient_integer, "false", "0"},
      {"lenient integer 7", lenient_integer, "7", "7"},
      {"lenient integer -7", lenient_integer, "-7", "-7"},
      {"lenient integer 1.0", lenient_integer, "1.0", "expected integer"},
      {"lenient integer 1e3", lenient_integer, "1e3", "expected integer"},
      {"lenient integer at the unsigned limit", lenient_integer, "18446744073709551615", "expected integer"},
      {"lenient integer beyond 64 bits", lenient_integer, "18446744073709551616", "expected integer"},
      {"lenient integer beyond 32 bits", lenient_integer, "4294967297",
       "invalid value: integer `4294967297`, expected i32"},
      {"lenient integer below 32 bits", lenient_integer, "-2147483649",
       "invalid value: integer `-2147483649`, expected i32"},
      {"lenient integer at the 32-bit edges", lenient_integer, "-2147483648", "-2147483648"},
      {"lenient integer string", lenient_integer, R"("7")", "expected boolean or integer"},
      {"lenient integer array", lenient_integer, "[]", "expected boolean or integer"},
      {"lenient integer object", lenient_integer, "{}", "expected boolean or integer"},
      // Lenient texts.
      {"lenient text null", lenient_text, "null", "none"},
      {"lenient text 2021", lenient_text, "2021", "text 2021"},
      {"lenient text 2021.0", lenient_text, "2021.0", "text 2021.0"},
      {"lenient text -1", lenient_text, "-1", "text -1"},
      {"lenient text 7.5", lenient_text, "7.5", "text 7.5"},
      {"lenient text 1e3", lenient_text, "1e3", "text 1000.0"},
      {"lenient text string kept as is", lenient_text, R"("7.50")", "text 7.50"},
      {"lenient text empty string", lenient_text, R"("")", "text "},
      {"lenient text true", lenient_text, "true", "expected number or string"},
      {"lenient text array", lenient_text, "[1]", "expected number or string"},
      // Channels.
      {"channel array too short", outcome<Channels>, R"([["s1_9","s1",null]])",
       "invalid length 3, expected struct BulkChannel with 25 elements"},
      {"channel array of four is enough", outcome<Channels>, R"([["s1_9","s1",null,"One"]])", "ok"},
      {"channel array too long", outcome<Channels>,
       R"([["a","s","[]","n",1,0,1,null,null,null,null,null,0,null,null,null,null,null,0,0,null,null,null,null,null,"x"]])",
       "invalid length 26, expected fewer elements in array"},
      {"channel name null", outcome<Channels>, R"([{"stream_id":"s1_9","source_id":"s1","name":null}])",
       "invalid type: null, expected a string"},
      {"channel name missing", outcome<Channels>, R"([{"stream_id":"s1_9","source_id":"s1"}])",
       "missing field `name`"},
      {"first missing field in field order", outcome<Channels>, R"([{"name":"One"}])",
       "missing field `stream_id`"},
      {"keys are read in sorted order", outcome<Channels>,
       R"([{"name":null,"stream_id":"s1_9","source_id":"s1","is_adult":"yes"}])", "expected boolean or integer"},
      {"channel number as a string", outcome<Channels>, with(R"("channel_num":"5")"),
       "expected boolean or integer"},
      {"provider order with a fraction", outcome<Channels>, with(R"("provider_order":2.5)"),
       "invalid type: floating point `2.5`, expected i32"},
      {"provider order beyond 32 bits", outcome<Channels>,
       with(R"("provider_order":2147483648)"),
       "invalid value: integer `2147483648`, expected i32"},
      {"archive duration as a string", outcome<Channels>,
       with(R"("tv_archive_duration":"5")"),
       "invalid type: string \"5\", expected i32"},
      {"a field given twice (the last wins)", outcome<Channels>, with(R"("name":"Two")"), "ok"},
      {"a record that is neither object nor array", outcome<Channels>, R"(["s1_9"])",
       "invalid type: string \"s1_9\", expected struct BulkChannel"},
      {"channels given as null", outcome<Channels>, "null", "invalid type: null, expected a sequence"},
      {"empty channel list", outcome<Channels>, "[]", "ok"},
      // Programmes.
      {"programmes given as an object", outcome<Programs>, R"({"id":"p1"})",
       "invalid type: map, expected a sequence"},
      {"programme array stops before the start", outcome<Programs>, R"([["p1","s1_9","News","sub"]])",
       "invalid length 5, expected struct BulkProgram with 8 elements"},
      {"programme array complete", outcome<Programs>,
       R"([["p1","s1_9","News",null,null,"2024-01-01T10:00:00Z","2024-01-01T11:00:00Z","s1"]])", "ok"},
      // Other records.
      {"metadata array without its last field", outcome<std::vector<BulkChannelMetadata>>,
       R"([["s1_9","s1",1920,1080,25.0,"Stereo","1080p"]])",
       "invalid length 10, expected struct BulkChannelMetadata with 11 elements"},
      {"metadata width with a fraction", outcome<std::vector<BulkChannelMetadata>>,
       R"([{"stream_id":"s1_9","source_id":"s1","resolution_width":1920.5}])",
       "invalid type: floating point `1920.5`, expected i64"},
      {"category display order as a string", outcome<std::vector<BulkCategory>>,
       R"([{"category_id":"c1","source_id":"s1","category_name":"News","display_order":"2"}])",
       "invalid type: string \"2\", expected i32"},
      {"source meta count beyond 32 bits", outcome<SourceMetaUpdate>,
       R"({"source_id":"s1","channel_count":4294967296})", "invalid value: integer `4294967296`, expected i32"},
      {"source meta time shift as a string", outcome<SourceMetaUpdate>,
       R"({"source_id":"s1","epg_timeshift_hours":"2"})", "invalid type: string \"2\", expected f64"},
      {"insert request without operation", outcome<BulkInsertRequest>,
       R"({"table":"channels","primaryKey":"stream_id","columns":["stream_id"],"rows":[["a"]]})",
       "missing field `operation`"},
      {"insert request missing several fields names the first", outcome<BulkInsertRequest>,
       R"({"table":"channels","rows":[]})", "missing field `primaryKey`"},
      {"insert request row that is no array", outcome<BulkInsertRequest>,
       R"({"table":"t","primaryKey":"k","columns":["k"],"rows":[1],"operation":"insert"})",
       "invalid type: integer `1`, expected a sequence"},
      {"insert request array form too short", outcome<BulkInsertRequest>, R"(["t","k",["k"],[]])",
       "invalid length 4, expected struct BulkInsertRequest with 5 elements"},
      {"movie tmdb id 603", outcome<std::vector<BulkMovie>>,
       R"([{"stream_id":"m1","source_id":"s1","name":"M","tmdb_id":603}])", "ok"},
      {"movie tmdb id 603.0", outcome<std::vector<BulkMovie>>,
       R"([{"stream_id":"m1","source_id":"s1","name":"M","tmdb_id":603.0}])",
       "invalid type: floating point `603.0`, expected i64"},
      {"movie tmdb id as a string", outcome<std::vector<BulkMovie>>,
       R"([{"stream_id":"m1","source_id":"s1","name":"M","tmdb_id":"603"}])",
       "invalid type: string \"603\", expected i64"},
      {"movie year true", outcome<std::vector<BulkMovie>>,
       R"([{"stream_id":"m1","source_id":"s1","name":"M","year":true}])", "expected number or string"},
      {"movie array of three", outcome<std::vector<BulkMovie>>, R"([["m1","s1",null]])",
       "invalid length 3, expected struct BulkMovie with 23 elements"},
      {"movie given as a number", outcome<std::vector<BulkMovie>>, "[5]",
       "invalid type: integer `5`, expected struct BulkMovie"},
      {"series with a numeric rating", outcome<std::vector<BulkSeries>>,
       R"([{"series_id":"x1","source_id":"s1","name":"S","rating":7.5}])", "ok"},
      {"series rating true", outcome<std::vector<BulkSeries>>,
       R"([{"series_id":"x1","source_id":"s1","name":"S","rating":true}])", "expected number or string"},
      {"series array too long", outcome<std::vector<BulkSeries>>,
       R"([["x1","s1",null,"S",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]])",
       "invalid length 30, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The text passes through parse first, so a typing error in a row's JSON shows up as a failed
    // expectation there and not just as an odd reason.
    EXPECT_EQ(c.decode(parse(c.json)), c.expected);
  }
}

TEST(BulkRecords, DecodedValues) {
  // The object names "name" twice and the later one counts. "num" and "alias" are not keys of the
  // record and are passed over. The second channel is an array that ends after seven values, which
  // is allowed because everything after them is optional.
  auto channels = base::read_json<std::vector<BulkChannel>>(parse(
      R"([{"stream_id":"s1_9","name":"Zero","source_id":"s1","name":"One","is_favorite":true,"enabled":false,"tv_archive":1,
           "num":4,"alias":"mine","provider_order":3},
          ["s1_10","s1","[\"c1\"]","Two",null,0,1]])"));
  ASSERT_TRUE(channels.has_value()) << channels.error();
  // Both elements are taken by index below, so the size is asserted.
  ASSERT_EQ(channels->size(), 2u);
  const BulkChannel& one = (*channels)[0];
  EXPECT_EQ(one.name, "One");
  // A key that is not given leaves the optional empty; no empty list is put in its place.
  EXPECT_EQ(one.category_ids, std::nullopt);
  // The flags are stored as integers, so true becomes 1 and false becomes 0, while "tv_archive":1
  // is kept as given.
  EXPECT_EQ(one.is_favorite, 1);
  EXPECT_EQ(one.enabled, 0);
  EXPECT_EQ(one.tv_archive, 1);
  EXPECT_EQ(one.provider_order, 3);
  // Still empty although the object has "num":4, since only the record's own key fills the field.
  EXPECT_EQ(one.channel_num, std::nullopt);
  const BulkChannel& two = (*channels)[1];
  // The category list stays the JSON text it was sent as and is not parsed here.
  EXPECT_EQ(two.category_ids, "[\"c1\"]");
  EXPECT_EQ(two.is_favorite, 0);
  EXPECT_EQ(two.enabled, 1);
  // Fields past the end of the array are empty, just as keys missing from an object are.
  EXPECT_EQ(two.stream_type, std::nullopt);
  EXPECT_EQ(two.catchup_days, std::nullopt);

  // The source id is the only value this record needs, so an array of one element is complete.
  auto meta = base::read_json<SourceMetaUpdate>(parse(R"(["s1"])"));
  ASSERT_TRUE(meta.has_value()) << meta.error();
  EXPECT_EQ(meta->source_id, "s1");
  EXPECT_EQ(meta->epg_url, std::nullopt);
  EXPECT_EQ(meta->channel_count, std::nullopt);
  EXPECT_EQ(meta->epg_timeshift_hours, std::nullopt);

  auto metadata = base::read_json<std::vector<BulkChannelMetadata>>(
      parse(R"([{"stream_id":"s1_9","source_id":"s1","fps":5,"bitrate_kbps":4500}])"));
  ASSERT_TRUE(metadata.has_value()) << metadata.error();
  // A whole number is accepted for a floating-point field: 5 reads as 5.0. The reverse is refused,
  // as the table's width of 1920.5 shows.
  EXPECT_EQ((*metadata)[0].fps, 5.0);
  EXPECT_EQ((*metadata)[0].bitrate_kbps, 4500);

  // The key is "primaryKey" while the member is primary_key. The rows hold values of any kind,
  // since the columns are known only from the request.
  auto request = base::read_json<BulkInsertRequest>(parse(
      R"({"table":"channels","primaryKey":"stream_id","columns":["stream_id","tags"],
          "rows":[["a",[1,2]],["b",{"x":null}]],"operation":"REPLACE"})"));
  ASSERT_TRUE(request.has_value()) << request.error();
  EXPECT_EQ(request->primary_key, "stream_id");
  // The operation keeps the letter case it was sent in; decoding does not normalise it.
  EXPECT_EQ(request->operation, "REPLACE");
  ASSERT_EQ(request->rows.size(), 2u);
  // Nested values come through whole, so the row written out again equals the text that was sent.
  EXPECT_EQ(request->rows[1].dump(), R"(["b",{"x":null}])");

  auto movies = base::read_json<std::vector<BulkMovie>>(parse(
      R"([{"stream_id":"m1","source_id":"s1","name":"M","tmdb_id":603,"year":2021,"rating":7.5,"popularity":12}])"));
  ASSERT_TRUE(movies.has_value()) << movies.error();
  // The id is a strict integer, unlike the year and the rating beside it: 603 reads, while the
  // table refuses both 603.0 and "603".
  EXPECT_EQ((*movies)[0].tmdb_id, 603);
  // The year and the rating are lenient texts, so a number is stored as its written form: 2021
  // becomes "2021" and 7.5 becomes "7.5".
  EXPECT_EQ((*movies)[0].year, "2021");
  EXPECT_EQ((*movies)[0].rating, "7.5");
  // Popularity is a real number field, so 12 is stored as 12.0 and not as text.
  EXPECT_EQ((*movies)[0].popularity, 12.0);
  EXPECT_EQ((*movies)[0].title, std::nullopt);

  // The record's field is release_date; the column name is no key of it.
  auto series = base::read_json<std::vector<BulkSeries>>(parse(
      R"([{"series_id":"x1","source_id":"s1","name":"S","release_date":"2020-05-01","rating":8,
           "category_id":"7","category_ids":"[\"7\"]","_stalker_raw_id":"r9"},
          {"series_id":"x2","source_id":"s1","name":"T","releaseDate":"2021-01-01","year":2021.0}])"));
  ASSERT_TRUE(series.has_value()) << series.error();
  EXPECT_EQ((*series)[0].release_date, "2020-05-01");
  // A whole number gains no decimal point when it becomes text: 8 gives "8".
  EXPECT_EQ((*series)[0].rating, "8");
  EXPECT_EQ((*series)[0].category_id, "7");
  EXPECT_EQ((*series)[0].category_ids, "[\"7\"]");
  // The key in the JSON starts with an underscore and the member does not, so renaming either side
  // alone would leave the field empty.
  EXPECT_EQ((*series)[0].stalker_raw_id, "r9");
  // The second series spells the key "releaseDate", which is skipped like any unknown key: the
  // record still reads and the date is simply absent.
  EXPECT_EQ((*series)[1].release_date, std::nullopt);
  // The fraction is kept, so 2021.0 and 2021 end up as different texts.
  EXPECT_EQ((*series)[1].year, "2021.0");
}

}  // namespace
}  // namespace zelmo::store
