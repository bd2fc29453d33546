// A guide's replace across calls, through the dispatcher as the page makes
// it: begin, chunks of positional rows, commit; and every way it ends early
// leaves the stored guide as it was and the database free for the next write.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dvr/dvr_state.hpp"
#include "store/bulk_commands.hpp"
#include "store/library_database.hpp"
#include "store/library_schema.hpp"
#include "support/command_harness.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::store::chunked_writes_test {
namespace {

using nlohmann::json;

struct SilentSink : commands::EventSink {
  void deliver(const std::string&, const nlohmann::json&) override {}
};

class ChunkedReplace : public ::testing::Test {
 public:  // the cases below reach the fixture from their lambdas
  void SetUp() override {
    register_store_commands(harness_.table);
    auto started = dvr::start_dvr_database(harness_.app, folder_.path());
    ASSERT_TRUE(started.has_value()) << started.error();
    auto connection = database().get_connection();
    zelmo::testing::create_library_tables(**connection);
    sink_ = harness_.events.attach("main", std::make_shared<SilentSink>());
    // The stored guide: two programmes of source a, one of source b.
    auto stored = call("bulk_replace_programs", json{{"sourceId", "a"},
                                                     {"programs", json::array({program("a_old1", "a"),
                                                                               program("a_old2", "a")})}});
    ASSERT_TRUE(stored.has_value()) << stored.error();
    stored = call("bulk_replace_programs", json{{"sourceId", "b"}, {"programs", json::array({program("b_1", "b")})}});
    ASSERT_TRUE(stored.has_value()) << stored.error();
  }

  const DvrDatabase& database() { return harness_.states.try_get<LibraryDatabase>()->database; }

  static json program(const std::string& id, const std::string& source) {
    return json{{"id", id},       {"stream_id", source + "_1"},          {"title", "Title " + id},
                {"start", "2026-01-05T00:00:00Z"}, {"end", "2026-01-05T01:00:00Z"}, {"source_id", source}};
  }

  // A programme of source a in the positional form, in the column order the
  // begin answered.
  static json row(const std::string& id, const json& title = nullptr) {
    return json::array({id, "a_1", title.is_null() ? json("Title " + id) : title, nullptr, "About " + id,
                        "2026-01-05T02:00:00Z", "2026-01-05T03:00:00Z", "a"});
  }

  std::future<commands::CommandResult> send(const std::string& name, json args) {
    auto promise = std::make_shared<std::promise<commands::CommandResult>>();
    auto answer = promise->get_future();
    commands::Invocation invocation;
    invocation.command = name;
    invocation.args = args;
    invocation.event_sink = sink_;
    invocation.responder = commands::Responder([promise](commands::CommandResult r) { promise->set_value(std::move(r)); });
    EXPECT_TRUE(harness_.dispatcher.dispatch(invocation)) << name;
    return answer;
  }

  commands::CommandResult call(const std::string& name, json args) { return send(name, std::move(args)).get(); }

  std::uint64_t begin(std::uint64_t rows) {
    auto begun = call("bulk_replace_programs_begin", json{{"sourceId", "a"}, {"rows", rows}});
    EXPECT_TRUE(begun.has_value()) << begun.error();
    if (!begun) return 0;
    EXPECT_EQ((*begun)["columns"],
              json::array({"id", "stream_id", "title", "subtitle", "description", "start", "end", "source_id"}));
    return (*begun)["replaceId"].get<std::uint64_t>();
  }

  commands::CommandResult chunk(std::uint64_t id, std::uint64_t index, json rows) {
    return call("bulk_replace_programs_chunk", json{{"replaceId", id}, {"index", index}, {"rows", std::move(rows)}});
  }

  // The stored guide as "id:title", read on a connection of its own.
  std::vector<std::string> guide() {
    auto connection = database().get_connection();
    auto statement = connection.value()->prepare("SELECT id, title FROM programs ORDER BY id");
    std::vector<std::string> rows;
    while (statement.value().step().value())
      rows.push_back(statement->column_text(0) + ":" + statement->column_text(1));
    return rows;
  }

  const std::vector<std::string> stored_guide_ = {"a_old1:Title a_old1", "a_old2:Title a_old2", "b_1:Title b_1"};
  zelmo::testing::TempFolder folder_;
  zelmo::testing::CommandHarness harness_;
  commands::EventHub::SinkId sink_ = 0;
};

TEST_F(ChunkedReplace, WritesChunksInTheirOrderUnseenUntilTheCommit) {
  const auto id = begin(3);
  // Chunk 1 reaches the desktop first: it waits for chunk 0.
  auto second = send("bulk_replace_programs_chunk",
                     json{{"replaceId", id}, {"index", 1}, {"rows", json::array({row("a_new3"), row("a_new1", "Again")})}});
  auto first = chunk(id, 0, json::array({row("a_new1"), row("a_new2")}));
  ASSERT_TRUE(first.has_value()) << first.error();
  auto second_answer = second.get();
  ASSERT_TRUE(second_answer.has_value()) << second_answer.error();
  EXPECT_EQ(guide(), stored_guide_) << "the replace is seen before its commit";

  auto committed = call("bulk_replace_programs_commit", json{{"replaceId", id}, {"chunks", 2}});
  ASSERT_TRUE(committed.has_value()) << committed.error();
  // Of two equal ids the first one sent stays.
  EXPECT_TRUE(committed->get<std::string>().starts_with(R"({"inserted":3,"updated":0,"deleted":2,)"))
      << committed->dump();
  EXPECT_EQ(guide(), (std::vector<std::string>{"a_new1:Title a_new1", "a_new2:Title a_new2", "a_new3:Title a_new3",
                                               "b_1:Title b_1"}));
  auto again = chunk(id, 2, json::array({row("a_late")}));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "Bulk replace programs failed: no bulk write " + std::to_string(id) +
                               " is open (it was committed or rolled back)");
}

TEST_F(ChunkedReplace, EndingEarlyKeepsTheStoredGuide) {
  struct Case {
    const char* name;
    // What happens after chunk 0 was written; answers the failing call's answer.
    std::function<commands::CommandResult(ChunkedReplace&, std::uint64_t)> end;
    std::string error;  // what the failing call answers
  };
  const Case cases[] = {
      {"the page goes away",
       [](ChunkedReplace& t, std::uint64_t id) {
         t.harness_.events.detach(t.sink_);
         return t.chunk(id, 1, json::array({row("a_new2")}));
       },
       "no bulk write 1 is open (it was committed or rolled back)"},
      {"a chunk comes twice",
       [](ChunkedReplace& t, std::uint64_t id) { return t.chunk(id, 0, json::array({row("a_new2")})); },
       "the write was rolled back: chunk 0 came out of order (expected 1)"},
      {"a chunk skips far ahead",
       [](ChunkedReplace& t, std::uint64_t id) { return t.chunk(id, 9, json::array({row("a_new2")})); },
       "the write was rolled back: chunk 9 came out of order (expected 1)"},
      {"a chunk's rows are refused",
       [](ChunkedReplace& t, std::uint64_t id) { return t.chunk(id, 1, json::array({row("a_new2", 42)})); },
       "the write was rolled back: chunk 1 was refused: invalid type: integer `42`, expected a string"},
      {"the page gives it up",
       [](ChunkedReplace& t, std::uint64_t id) {
         EXPECT_TRUE(t.call("bulk_replace_programs_abort", json{{"replaceId", id}}).has_value());
         return t.chunk(id, 1, json::array({row("a_new2")}));
       },
       "no bulk write 1 is open (it was committed or rolled back)"},
      {"the commit counts other chunks",
       [](ChunkedReplace& t, std::uint64_t id) {
         return t.call("bulk_replace_programs_commit", json{{"replaceId", id}, {"chunks", 2}});
       },
       "the write was rolled back: 1 chunks were written of 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case on a fresh page, as a reloaded one would be.
    sink_ = harness_.events.attach("main", std::make_shared<SilentSink>());
    const auto id = begin(2);
    ASSERT_TRUE(chunk(id, 0, json::array({row("a_new1")})).has_value());
    auto answer = c.end(*this, id);
    ASSERT_FALSE(answer.has_value());
    std::string error = c.error;
    if (auto at = error.find("write 1 "); at != std::string::npos) error.replace(at, 8, "write " + std::to_string(id) + " ");
    EXPECT_EQ(answer.error(), "Bulk replace programs failed: " + error);
    EXPECT_EQ(guide(), stored_guide_);
    // The transaction is gone with it: the next write does not wait for it.
    auto next = call("bulk_replace_programs", json{{"sourceId", "c"}, {"programs", json::array({program("c_1", "c")})}});
    ASSERT_TRUE(next.has_value()) << next.error();
    ASSERT_TRUE(call("bulk_replace_programs", json{{"sourceId", "c"}, {"programs", json::array()}}).has_value());
  }
}

TEST_F(ChunkedReplace, NeedsAPageThatIsStillThere) {
  harness_.events.detach(sink_);
  auto begun = call("bulk_replace_programs_begin", json{{"sourceId", "a"}, {"rows", 1}});
  ASSERT_FALSE(begun.has_value());
  EXPECT_EQ(begun.error(), "Bulk replace programs failed: the calling web view is gone");
  auto next = call("bulk_replace_programs", json{{"sourceId", "c"}, {"programs", json::array({program("c_1", "c")})}});
  ASSERT_TRUE(next.has_value()) << next.error();
}

}  // namespace
}  // namespace zelmo::store::chunked_writes_test
