// The ten bulk commands through the dispatcher: the missing DVR state before
// set-up, argument failures in the invalid-args frame, and the answers.

#include <gtest/gtest.h>

#include "dvr/dvr_state.hpp"
#include "store/library_database.hpp"
#include "store/bulk_commands.hpp"
#include "store/library_schema.hpp"
#include "support/temp_folder.hpp"
#include "support/command_harness.hpp"
#include "webview/page_bridge.hpp"

namespace zelmo::store {
namespace {

// Calls the bulk commands by name and compares their answers, along two routes. Small calls pass
// arguments that are already parsed; large ones pass a bridge frame padded with 1 << 20 =
// 1,048,576 bytes, whose arguments are still text when the command begins. Both routes must give
// the same failure texts. The fixture registers the commands but opens no database, so a test that
// expects anything beyond the missing-state answer calls start() first.
constexpr std::size_t kLargeFrameBytes = 1 << 20;

// The test framework builds a new object for each test, so the folder, the harness and the
// database behind it are not shared, and rows written by one test are not seen by another.
class BulkCommands : public ::testing::Test {
 protected:
  // Only registers the commands. The library state stays absent until start(), which the first
  // test relies on.
  BulkCommands() { register_store_commands(harness_.table); }

  commands::CommandResult call(const std::string& name, std::string_view args) {
    // The parse result is dereferenced without a check, so `args` has to be well-formed JSON.
    return harness_.call(name, *base::parse_arguments(args));
  }

  // The call as the bridge hands over a large frame (a megabyte of padding):
  // the arguments stay text until the command reads them.
  commands::CommandResult call_large(const std::string& name, std::string_view args) {
    // The name goes in unescaped, and the padding is the first member of the arguments, so a
    // reader has to pass over it before it meets a real parameter.
    std::string frame = R"({"id":1,"cmd":")" + name + R"(","args":{"pad":")" +
                        std::string(kLargeFrameBytes, 'x') + "\"";
    // The outer braces of `args` are cut off and the rest is joined after the padding:
    // {"streamIds":[1]} becomes ,"streamIds":[1]. The text must therefore begin and end exactly
    // with its braces. An empty object adds nothing, since a comma with no member after it would
    // break the frame.
    if (args != "{}") frame += "," + std::string(args.substr(1, args.size() - 2));
    frame += "}}";
    auto request = webview::parse_bridge_request(std::move(frame));
    // A frame the bridge refuses comes back as a failed call, so callers handle one kind of
    // answer.
    if (!request) return std::unexpected(request.error());
    // Guards the purpose of the helper: if the bridge had already read the arguments, the large
    // route would test the same thing as the small one. It is EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    EXPECT_TRUE(request->invocation.args.pending()) << "arguments read before the command";
    return harness_.dispatch_and_wait(request->invocation);
  }

  // The order matters: the library state is looked up only after the DVR database has started, and
  // the tables are then created through a connection taken from that state.
  void start() {
    auto started = dvr::start_dvr_database(harness_.app, folder_.path());
    ASSERT_TRUE(started.has_value()) << started.error();
    auto connection = harness_.states.try_get<store::LibraryDatabase>()->database.get_connection();
    zelmo::testing::create_library_tables(**connection);
  }

  // Declared before the harness and so destroyed after it: the folder outlives the harness and the
  // states it holds.
  zelmo::testing::TempFolder folder_;
  zelmo::testing::CommandHarness harness_;
};

TEST_F(BulkCommands, NeedTheLibraryDatabaseFirst) {
  for (const char* name : {"bulk_upsert_channels", "bulk_upsert_categories", "bulk_replace_programs", "bulk_insert",
                           "bulk_upsert_movies", "bulk_upsert_series", "bulk_delete_channels",
                           "bulk_delete_categories", "update_source_meta", "bulk_upsert_channel_metadata"}) {
    SCOPED_TRACE(name);
    // Every command gets the same arguments, whether or not it takes channels. Even for the
    // channel command, which would refuse the null name, the missing state is what gets reported.
    auto answer = call(name, R"({"channels":[{"stream_id":"a_1","source_id":"a","name":null}]})");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), std::string("state not managed for field `state` on command `") + name +
                                  "`. You must call `.manage()` before using this command");
  }
}

TEST_F(BulkCommands, AnswerByTheRules) {
  start();
  // At most one of the two optionals is set. With both empty, the row expects the counts of a
  // write. A value holding JSON null is not the same as no value: it expects an answer that is
  // null.
  struct Case {
    const char* name;
    const char* command;
    const char* args;
    std::optional<nlohmann::json> value;
    std::optional<std::string> error;
  };
  // The rows run in order on one database. The delete row names "a_1" and "zz" and expects 1,
  // because an earlier row wrote "a_1" and nothing wrote "zz". The category list "oops" passes
  // decoding, where it is just a string, and fails only in the database; that is why its message
  // has the command's own prefix and not the invalid-args one.
  const Case cases[] = {
      {"a channel with a null name", "bulk_upsert_channels",
       R"({"channels":[{"stream_id":"a_1","source_id":"a","name":null}]})", {},
       "invalid args `channels` for command `bulk_upsert_channels`: invalid type: null, expected a string"},
      {"channels written", "bulk_upsert_channels",
       R"({"channels":[{"stream_id":"a_1","source_id":"a","name":"One","category_ids":"[\"c1\"]"}]})", {}, {}},
      {"programmes given as an object", "bulk_replace_programs", R"({"sourceId":"a","programs":{}})", {},
       "invalid args `programs` for command `bulk_replace_programs`: invalid type: map, expected a sequence"},
      {"missing source id", "bulk_replace_programs", R"({"programs":[]})", {},
       "invalid args `sourceId` for command `bulk_replace_programs`: command bulk_replace_programs missing "
       "required key sourceId"},
      {"request without operation", "bulk_insert",
       R"({"request":{"table":"t","primaryKey":"k","columns":["k"],"rows":[]}})", {},
       "invalid args `request` for command `bulk_insert`: missing field `operation`"},
      {"refused identifier", "bulk_insert",
       R"({"request":{"table":"a;b","primaryKey":"k","columns":["k"],"rows":[[1]],"operation":"insert"}})", {},
       "Bulk insert failed: Invalid SQL identifier: a;b"},
      {"writer's database error", "bulk_upsert_channels",
       R"({"channels":[{"stream_id":"a_2","source_id":"a","name":"Two","category_ids":"oops"}]})", {},
       "Bulk upsert channels failed: malformed JSON"},
      {"delete answers the number", "bulk_delete_channels", R"({"streamIds":["a_1","zz"]})", nlohmann::json(1), {}},
      {"category delete answers the number", "bulk_delete_categories", R"({"categoryIds":[]})", nlohmann::json(0), {}},
      {"source meta answers null", "update_source_meta", R"({"meta":{"source_id":"a","channel_count":3}})",
       nlohmann::json(nullptr), {}},
      {"series with a numeric rating", "bulk_upsert_series",
       R"({"series":[{"series_id":"s1","source_id":"a","name":"S","rating":8.5}]})", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = call(c.command, c.args);
    if (c.error) {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), *c.error);
    } else if (c.value) {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ(*answer, *c.value);
    } else {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      // The counts arrive as a string that holds JSON text, not as a JSON object.
      ASSERT_TRUE(answer->is_string());
      // The counts' JSON text, keys in their fixed order.
      std::string text = answer->get<std::string>();
      // The duration differs from run to run, so the comparison stops just before its value. One
      // insert and no update means the row must not have been written by an earlier case.
      EXPECT_TRUE(text.starts_with(R"({"inserted":1,"updated":0,"deleted":0,"duration_ms":)")) << text;
    }
  }
}

TEST_F(BulkCommands, LargeCallsAnswerAsSmallOnes) {
  start();
  // Each row fails while the arguments are decoded: a null or wrongly typed value, a missing key,
  // a short array, or an object in place of a list.
  const char* refused[][2] = {
      {"bulk_upsert_channels", R"({"channels":[{"stream_id":"a_1","source_id":"a","name":null}]})"},
      {"bulk_upsert_channels", R"({"channels":[["a_1","a"]]})"},
      {"bulk_upsert_channels", R"({"channels":{"stream_id":"a_1"}})"},
      {"bulk_replace_programs", R"({"programs":[]})"},
      {"bulk_replace_programs", R"({"sourceId":7,"programs":[]})"},
      {"bulk_insert", R"({"request":{"table":"t","primaryKey":"k","columns":["k"],"rows":[]}})"},
      {"bulk_delete_channels", R"({"streamIds":[1]})"},
      {"bulk_upsert_movies", R"({"movies":[{"stream_id":"m","source_id":"a","name":"M","tmdb_id":"603"}]})"},
  };
  for (const auto& [command, args] : refused) {
    SCOPED_TRACE(args);
    auto small = call(command, args);
    auto large = call_large(command, args);
    ASSERT_FALSE(small.has_value());
    ASSERT_FALSE(large.has_value());
    // The two answers are compared with each other and not with a literal, so the wording may
    // change as long as both routes change together.
    EXPECT_EQ(large.error(), small.error());
  }

  // Mixes the two forms a channel may take. The array gives its values in field order: stream id,
  // source id, category list, name. Both rows must count as new.
  auto written = call_large("bulk_upsert_channels",
                            R"({"channels":[{"stream_id":"a_1","source_id":"a","name":"One","category_ids":"[\"c1\"]"},
                                            ["a_2","a","[]","Two"]]})");
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_TRUE(written->get<std::string>().starts_with(R"({"inserted":2,"updated":0,)")) << *written;

  // The syntax error stands after the padding, in `[{]`. The same whole frame goes to the argument
  // parser and to the bridge, so the bridge's message can be checked as its prefix plus exactly
  // what the parser says.
  std::string broken = R"({"id":1,"cmd":"bulk_upsert_channels","args":{"pad":")" +
                       std::string(kLargeFrameBytes, 'x') + R"(","channels":[{]}})";
  auto expected = base::parse_arguments(broken);
  ASSERT_FALSE(expected.has_value());
  auto request = webview::parse_bridge_request(broken);
  ASSERT_FALSE(request.has_value());
  EXPECT_EQ(request.error(), "malformed bridge request: " + expected.error());
}

// A frame nested far past the depth bound, wherever the deep value stands,
// answers an error of its call, and the next call is answered as usual.
TEST_F(BulkCommands, DeepFramesAnswerAnErrorAndTheNextCallIsAnswered) {
  start();
  // 200,000 opening brackets and as many closing ones: well-formed JSON, so depth is the only
  // reason to refuse it.
  const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
  const std::string refused = "malformed bridge request: JSON nested deeper than 64 levels";
  const std::string placements[] = {
      // a row of the generic insert, read into a document
      R"({"id":1,"cmd":"bulk_insert","args":{"request":{"table":"t","primaryKey":"k","columns":["k"],"rows":[)" +
          deep + R"(],"operation":"insert"}}})",
      // a member of the arguments no parameter reads
      R"({"id":1,"cmd":"bulk_insert","args":{"extra":)" + deep + "}}",
      // a member of the frame beside the arguments
      R"({"id":1,"cmd":"bulk_insert","extra":)" + deep + R"(,"args":{}})",
  };
  for (const auto& frame : placements) {
    // Cut to 80 characters, as the full frame holds 400,000 brackets.
    SCOPED_TRACE(frame.substr(0, 80));
    auto request = webview::parse_bridge_request(frame);
    // The refusal may come from the bridge or from the command once it reads its arguments. Both
    // end up in the same variable and must carry the same text.
    commands::CommandResult answer =
        request ? harness_.dispatch_and_wait(request->invocation) : std::unexpected(request.error());
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), refused);
  }

  // Uses the same harness and database as the refused frames, which shows that they left the
  // dispatcher working.
  auto written = call_large("bulk_upsert_channels",
                            R"({"channels":[{"stream_id":"a_1","source_id":"a","name":"One","category_ids":"[]"}]})");
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_TRUE(written->get<std::string>().starts_with(R"({"inserted":1,)")) << *written;
}

}  // namespace
}  // namespace zelmo::store
