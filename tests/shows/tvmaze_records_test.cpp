// The show-information service's answers read strictly into their records,
// and the records written back for the interface: one table of answers
// (fixtures in the service's own shape, and small texts for the edge cases),
// then the writer's golden texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "store/record_json.hpp"
#include "shows/tvmaze_records.hpp"
#include "support/temp_folder.hpp"
#include "support/test_paths.hpp"

namespace zelmo::shows {
// This file's own namespace: the tests of a folder compile as one unit.
namespace tvmaze_records_test {

using store::to_compact_json;
using store::to_record_json;

// Runs the show-service readers and the record writers against each other. Most cases take one
// path: a body goes through one of three parsers, and what it yields is written back as JSON text
// or turned into an error text, so a single string comparison covers both outcomes. The later
// tests look where that comparison is too coarse: at single fields of the parsed records, at the
// exact key set of a search result, and at records built by hand that no JSON body could produce.
// Input bodies and golden texts come from the same fixture folder, and the tests share no state.
std::string fixture(const std::string& name) {
  return zelmo::testing::read_text((zelmo::testing::fixtures_dir() / "tvmaze" / name).string());
}

// Drops the final line break a golden file ends with.
std::string golden(const std::string& name) {
  // The writers' text is compared with no line break at its end, so every trailing line feed and
  // carriage return is dropped; a file ending in "\r\n" loses both characters. The emptiness check
  // comes first because back() may not be called on an empty string.
  std::string text = fixture(name);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Selects the parser and writer pair that read_back uses for a case.
enum class Answer { search, details, episodes };

// The answer read and written back as the interface would get it, or the
// reader's reason prefixed by "error: ".
std::string read_back(Answer answer, const std::string& body) {
  // Every enumerator returns from its own branch, so the empty text after the switch is reached
  // only by a value outside the enum. A new enumerator needs a branch here, or its cases would
  // compare against an empty string.
  switch (answer) {
    case Answer::search: {
      auto read = parse_tvmaze_search_json(body);
      // The prefix keeps the two outcomes apart: JSON text cannot begin with "error: ", so a
      // reason can never pass for a written record. The list of search results has a writer of its
      // own, while the other two answers share the general one.
      return read ? search_results_json(*read) : "error: " + read.error();
    }
    case Answer::details: {
      auto read = parse_tvmaze_show_details_json(body);
      return read ? to_compact_json(*read) : "error: " + read.error();
    }
    case Answer::episodes: {
      auto read = decode_tvmaze_episode_list(body);
      return read ? to_compact_json(*read) : "error: " + read.error();
    }
  }
  return {};
}

// The written form of a show that gave only an id and a name. Absent fields come out as null, with
// genres the exception as an empty list. Several cases compare this text whole, so adding,
// renaming or moving a field of the record means changing it here. It has 23 keys, the same number
// the array form of a show is told to have.
constexpr const char* kOnlyIdAndName =
    R"({"id":5,"name":"Tiny","url":null,"type":null,"language":null,"genres":[],"status":null,"runtime":null,)"
    R"("average_runtime":null,"premiered":null,"ended":null,"official_site":null,"schedule":null,"rating":null,)"
    R"("weight":null,"network":null,"web_channel":null,"dvd_country":null,"externals":null,"image":null,)"
    R"("summary":null,"updated":null,"_links":null})";

// One episode without the brackets of a list; the case that uses it adds them, because the parser
// takes only a list.
constexpr const char* kEpisodeObject =
    R"({"id":11,"name":"Pilot","season":1,"number":2,"airdate":"2026-03-01","airtime":"20:00","runtime":30,)"
    R"("summary":"<p>x</p>","airstamp":"2026-03-01T20:00:00-05:00"})";
// The same episode as bare values in field order, except that the id is the text "11" and not a
// number. The case built on it therefore expects a type failure at the first value; the array that
// does read has its own literal in the table.
constexpr const char* kEpisodeArray =
    R"(["11","Pilot",1,2,"2026-03-01","20:00",30,"<p>x</p>","2026-03-01T20:00:00-05:00"])";

// One row of the table. How `expected` is compared depends first on its own beginning and only
// then on `whole`. It is an owned string, like the body, because some rows read theirs from files
// or join them from pieces at run time.
struct Case {
  const char* name;
  Answer answer;
  std::string body;
  // The written-back text, or "error: " and the start of the reason.
  std::string expected;
  // Has no effect on rows that expect an error. A partial text matches anywhere in the output, so
  // the excerpts carry a neighbouring key or the closing comma to tie them to one place:
  // `"runtime":30,` cannot match a runtime of 300.
  bool whole = true;  // false: `expected` is a part of the text
};

TEST(TvMazeRecords, AnswersReadStrictlyIntoTheirRecords) {
  // Number cases turn on spelling as well as value. 3e1 equals 30 but is refused as a floating
  // point, while 7 in a float field is accepted and written as 7.0. 9223372036854775808 is one
  // more than the largest signed 64-bit value and fails; its negative is the smallest such value
  // and reads. Where both spellings of a key are present, the losing one is not even checked for
  // type: "average_runtime":"bad" beside "averageRuntime":3 gives 3. The fixture files are read
  // while this table is built, before the first case runs.
  const std::vector<Case> cases = {
      {"search fixture: network object, null and absent", Answer::search, fixture("search.json"),
       golden("search.golden.json")},
      {"network without a name fails the whole search", Answer::search,
       R"([{"score":1,"show":{"id":1,"name":"A"}},{"score":1,"show":{"id":2,"name":"B","network":{"id":4}}}])",
       "error: missing field `name`"},
      {"empty search", Answer::search, "[]", "[]"},
      {"an object where the list is expected", Answer::search, R"({"score":1,"show":{"id":1,"name":"A"}})",
       "error: invalid type: map, expected a sequence"},
      {"show with only id and name", Answer::details, R"({"id":5,"name":"Tiny"})", kOnlyIdAndName},
      {"show without id", Answer::details, R"({"name":"Tiny"})", "error: missing field `id`"},
      {"show without name", Answer::details, R"({"id":5})", "error: missing field `name`"},
      {"show name null", Answer::details, R"({"id":5,"name":null})", "error: invalid type: null, expected a string"},
      {"runtime with a fraction", Answer::details, R"({"id":5,"name":"Tiny","runtime":30.5})",
       "error: invalid type: floating point `30.5`, expected i64"},
      {"runtime written with an exponent", Answer::details, R"({"id":5,"name":"Tiny","runtime":3e1})",
       "error: invalid type: floating point"},
      {"runtime 30", Answer::details, R"({"id":5,"name":"Tiny","runtime":30})", R"("runtime":30,)", false},
      {"integer rating reads as a float", Answer::details, R"({"id":5,"name":"Tiny","rating":{"average":7}})",
       R"("rating":{"average":7.0},)", false},
      {"null genre", Answer::details, R"({"id":5,"name":"Tiny","genres":["Drama",null]})",
       "error: invalid type: null, expected a string"},
      {"genres null", Answer::details, R"({"id":5,"name":"Tiny","genres":null})", R"("genres":[],)", false},
      {"text as a number", Answer::details, R"({"id":5,"name":"Tiny","language":7})",
       "error: invalid type: integer `7`, expected a string"},
      {"id above the 64-bit range", Answer::details, R"({"id":9223372036854775808,"name":"Tiny"})",
       "error: invalid value: integer `9223372036854775808`, expected i64"},
      {"id at the 64-bit limits", Answer::details, R"({"id":-9223372036854775808,"name":"Tiny"})",
       R"({"id":-9223372036854775808,)", false},
      {"a key given twice", Answer::details, R"({"id":5,"name":"Tiny","name":"Other"})",
       "error: duplicate field `name`"},
      {"a key given twice inside a nested record", Answer::details,
       R"({"id":5,"name":"Tiny","image":{"medium":"a","medium":"b"}})", "error: duplicate field `medium`"},
      {"unknown keys of any kind are skipped", Answer::details,
       R"({"id":5,"extra":{"deep":[1,{"x":null}]},"name":"Tiny","more":[true]})", kOnlyIdAndName},
      {"second value after the body", Answer::details, R"({"id":5,"name":"Tiny"} {"id":6,"name":"Two"})",
       "error: "},
      {"second value after a comma", Answer::episodes, "[],[]", "error: "},
      {"trailing white space", Answer::details, "{\"id\":5,\"name\":\"Tiny\"} \t\r\n", kOnlyIdAndName},
      {"body cut off", Answer::details, R"({"id":5,"name":"Ti)", "error: "},
      {"the service's camelCase keys", Answer::details,
       R"({"id":5,"name":"Tiny","webChannel":{"name":"StreamNow","officialSite":"https://s.example/"},)"
       R"("officialSite":"https://t.example/","averageRuntime":44,"dvdCountry":"IE"})",
       R"("average_runtime":44,"premiered":null,"ended":null,"official_site":"https://t.example/",)", false},
      {"web channel read from webChannel", Answer::details,
       R"({"id":5,"name":"Tiny","webChannel":{"name":"StreamNow","officialSite":"https://s.example/"}})",
       R"("web_channel":{"id":null,"name":"StreamNow","country":null,"official_site":"https://s.example/"},)",
       false},
      {"camelCase wins over snake_case, whatever the order", Answer::details,
       R"({"id":5,"official_site":"snake","name":"Tiny","officialSite":"camel","average_runtime":"bad","averageRuntime":3})",
       R"("average_runtime":3,"premiered":null,"ended":null,"official_site":"camel",)", false},
      {"snake_case still read alone", Answer::details, R"({"id":5,"name":"Tiny","web_channel":{"name":"W"}})",
       R"("web_channel":{"id":null,"name":"W","country":null,"official_site":null},)", false},
      {"the service's DVD country record keeps its name", Answer::details,
       R"({"id":5,"name":"Tiny","dvdCountry":{"name":"Ireland","code":"IE","timezone":"Europe/Dublin"}})",
       R"("dvd_country":"Ireland",)", false},
      {"DVD country as a number", Answer::details, R"({"id":5,"name":"Tiny","dvdCountry":3})",
       "error: invalid type: integer `3`, expected a string"},
      {"show in array form is too short", Answer::details, R"([5,"Tiny"])",
       "error: invalid length 2, expected struct TvMazeShowDetails with 23 elements"},
      {"episode list fixture", Answer::episodes, fixture("episodes.json"), golden("episodes.golden.json")},
      {"episode as an object", Answer::episodes, std::string("[") + kEpisodeObject + "]",
       R"([{"id":11,"name":"Pilot","season":1,"number":2,"airdate":"2026-03-01","airtime":"20:00","runtime":30,)"
       R"("summary":"<p>x</p>","airstamp":"2026-03-01T20:00:00-05:00"}])"},
      {"episode as nine values in order", Answer::episodes,
       R"([[11,"Pilot",1,2,"2026-03-01","20:00",30,"<p>x</p>","2026-03-01T20:00:00-05:00"]])",
       R"([{"id":11,"name":"Pilot","season":1,"number":2,"airdate":"2026-03-01","airtime":"20:00","runtime":30,)"
       R"("summary":"<p>x</p>","airstamp":"2026-03-01T20:00:00-05:00"}])"},
      {"episode as eight values", Answer::episodes, R"([[11,"Pilot",1,2,"2026-03-01","20:00",30,"<p>x</p>"]])",
       "error: invalid length 8, expected struct TvMazeEpisode with 9 elements"},
      {"episode as ten values", Answer::episodes, R"([[11,null,null,null,null,null,null,null,null,null]])",
       "error: invalid length 10"},
      {"a text id in the array form", Answer::episodes, std::string("[") + kEpisodeArray + "]",
       "error: invalid type: string \"11\", expected i64"},
      {"one bad episode fails the list", Answer::episodes, R"([{"id":1},{"id":2,"season":"two"},{"id":3}])",
       "error: invalid type: string \"two\", expected i64"},
      {"episode without id", Answer::episodes, R"([{"name":"Pilot"}])", "error: missing field `id`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = read_back(c.answer, c.body);
    // Reasons are compared by their beginning. A row that says only "error: " accepts any failure,
    // which suits broken JSON whose exact message is not fixed here; "error: invalid length 10"
    // leaves the rest of the sentence open.
    if (c.expected.starts_with("error: ")) {
      EXPECT_TRUE(got.starts_with(c.expected)) << got;
    } else if (c.whole) {
      // A byte-for-byte comparison, so key order, spacing and the spelling of numbers all count.
      EXPECT_EQ(got, c.expected);
    } else {
      EXPECT_NE(got.find(c.expected), std::string::npos) << got;
    }
  }
}

TEST(TvMazeRecords, DetailsFixtureReadsTheServicesSpelling) {
  auto details = parse_tvmaze_show_details_json(fixture("show_details.json"));
  // Stops the test before the record is dereferenced and prints the parser's reason.
  ASSERT_TRUE(details.has_value()) << details.error();
  // These fields may be absent, and an empty optional is never equal to a plain value. A key that
  // was not picked up therefore fails the comparison without needing a check of its own.
  EXPECT_EQ(details->average_runtime, 61);
  EXPECT_EQ(details->official_site, "https://harbour.example/");
  // The nested record is reached through an arrow, which an empty optional does not allow, so its
  // presence has to be asserted first.
  ASSERT_TRUE(details->web_channel.has_value());
  EXPECT_EQ(details->web_channel->official_site, "https://streamnow.example/");
  ASSERT_TRUE(details->network.has_value());
  EXPECT_EQ(details->network->official_site, "https://nbc.example/");
  EXPECT_EQ(details->dvd_country, "Ireland");

  auto episodes = decode_tvmaze_episode_list(fixture("episodes.json"));
  ASSERT_TRUE(episodes.has_value()) << episodes.error();
  // The golden text covers two answers joined into one record: the show's details and its episode
  // list. A change to either fixture file can therefore call for a new golden file. The episode
  // fixture also serves the table above.
  ShowDetailsWithEpisodes both{*details, *episodes};
  EXPECT_EQ(show_details_json(both), golden("show_details.golden.json"));
}

TEST(TvMazeRecords, SearchResultsCarryExactlyTheSixShowKeys) {
  auto results = parse_tvmaze_search_json(fixture("search.json"));
  ASSERT_TRUE(results.has_value()) << results.error();
  // The indexes 0 to 2 used at the end of this test depend on this size.
  ASSERT_EQ(results->size(), 3u);
  for (const auto& result : *results) {
    // The result is turned into a JSON value and not into text, so that its members can be walked.
    auto written = to_record_json(result);
    std::vector<std::string> keys;
    for (const auto& [key, value] : written["show"].items()) keys.push_back(key);
    // The vectors compare in order as well as content, so the JSON value has to keep its keys as
    // they were written. A type that sorted them would put "image" before "name" and fail here.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "status", "network", "image", "summary"}));
  }
  // The network is cut down to its name in a search result. A result without one still has the
  // key, with null as its value.
  EXPECT_EQ(to_record_json((*results)[0])["show"]["network"].dump(), R"({"name":"Northern Broadcasting"})");
  EXPECT_TRUE(to_record_json((*results)[1])["show"]["network"].is_null());
  EXPECT_TRUE(to_record_json((*results)[2])["show"]["network"].is_null());
}

TEST(TvMazeRecords, WriterPutsEveryKeyInOrderAndNonFiniteFloatsAsNull) {
  std::vector<TvMazeShowResult> results(2);
  // JSON has no spelling for NaN or the infinities. These records are built by hand because no
  // JSON number could bring such a value in through the parser.
  results[0].score = std::numeric_limits<double>::quiet_NaN();
  // Members that are not named keep their defaults, and the expected text shows each of them
  // written as null and not left out.
  results[0].show = {.id = 1, .name = "A"};
  results[1].score = std::numeric_limits<double>::infinity();
  results[1].show = {.id = 2, .name = "B", .network = TvMazeNetwork{"N"}};
  EXPECT_EQ(search_results_json(results),
            R"([{"score":null,"show":{"id":1,"name":"A","status":null,"network":null,"image":null,"summary":null}},)"
            R"({"score":null,"show":{"id":2,"name":"B","status":null,"network":{"name":"N"},"image":null,"summary":null}}])");

  TvMazeShowDetails details{.id = 3, .name = "C"};
  // Negative infinity completes the three non-finite kinds and checks the rule one level down, in
  // a nested record.
  details.rating = TvMazeRating{-std::numeric_limits<double>::infinity()};
  EXPECT_NE(to_compact_json(details).find(R"("rating":{"average":null})"), std::string::npos);

  // Only a few members are set, so the expected text also fixes the record's defaults: reminder on
  // at 5 minutes, automatic switching off at 30 seconds. Changing a default in the record changes
  // the text below.
  WatchlistEpisode episode{.tvmaze_id = 7, .episode_id = 70, .show_name = "Seven"};
  episode.season = 2;
  episode.airstamp = "2026-03-11T01:00:00+00:00";
  TvMazeSyncResult sync{.synced_count = 4, .watchlist_added_count = 1, .episodes_to_add = {episode}};
  EXPECT_EQ(sync_result_json(sync),
            R"({"synced_count":4,"watchlist_added_count":1,"episodes_to_add":[{"tvmaze_id":7,"episode_id":70,)"
            R"("show_name":"Seven","episode_name":null,"season":2,"episode":null,"airdate":null,"airtime":null,)"
            R"("airstamp":"2026-03-11T01:00:00+00:00","runtime":null,"channel_id":null,"reminder_enabled":true,)"
            R"("reminder_minutes":5,"autoswitch_enabled":false,"autoswitch_seconds":30}]})");
  // An empty list is written as a list, not as null.
  EXPECT_EQ(watchlist_episodes_json({}), "[]");
}

}  // namespace tvmaze_records_test
}  // namespace zelmo::shows
