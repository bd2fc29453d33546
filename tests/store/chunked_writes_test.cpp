// A guide's replace and a sync's channels across calls, through the
// dispatcher as the page makes them: begin, chunks of positional rows,
// commit; and every way they end early leaves the stored rows as they were
// and the database free for the next write.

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
    // The stored channels: the user made a_1 a favourite, hid it, named and
    // ordered it; a_2 has a logo from the last sync.
    ASSERT_TRUE(call("bulk_upsert_categories",
                     json{{"categories", json::array({json{{"category_id", "c1"}, {"source_id", "a"},
                                                           {"category_name", "News"}}})}})
                    .has_value());
    stored = call("bulk_upsert_channels",
                  json{{"channels", json::array({json{{"stream_id", "a_1"}, {"source_id", "a"}, {"name", "One"},
                                                      {"category_ids", R"(["c1"])"}},
                                                 json{{"stream_id", "a_2"}, {"source_id", "a"}, {"name", "Two"},
                                                      {"stream_icon", "http://logo.example/2.png"}}})}});
    ASSERT_TRUE(stored.has_value()) << stored.error();
    exec("UPDATE channels SET is_favorite = 1, enabled = 0, alias = 'Mine', fav_order = 3, display_order = 7 "
         "WHERE stream_id = 'a_1'");
  }

  void exec(const std::string& sql) {
    auto connection = database().get_connection();
    auto done = connection.value()->exec(sql);
    ASSERT_TRUE(done.has_value()) << done.error().message;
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

  // A channel of source a in the positional form, in the column order the
  // begin answered: only the name, the category list and the logo given.
  static json channel_row(const std::string& id, const json& name, const json& categories = nullptr,
                          const json& icon = nullptr) {
    json row = json::array({id, "a", categories, name});
    row.insert(row.end(), 21, nullptr);
    row[8] = icon;
    return row;
  }

  std::uint64_t begin_channels(std::uint64_t rows) {
    auto begun = call("bulk_upsert_channels_begin", json{{"rows", rows}});
    EXPECT_TRUE(begun.has_value()) << begun.error();
    if (!begun) return 0;
    EXPECT_EQ((*begun)["columns"],
              json::array({"stream_id", "source_id", "category_ids", "name", "channel_num", "is_favorite", "enabled",
                           "stream_type", "stream_icon", "epg_channel_id", "added", "custom_sid", "tv_archive",
                           "direct_source", "direct_url", "xmltv_id", "series_no", "live", "provider_order",
                           "is_adult", "tv_archive_duration", "xtream_stream_id", "catchup_type", "catchup_source",
                           "catchup_days"}));
    return (*begun)["writeId"].get<std::uint64_t>();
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

  // The stored channels and their category links as
  // "id:name|favourite|enabled|alias|fav_order|display_order|icon|categories",
  // then "links:" and every stream_id/category_id pair.
  std::vector<std::string> channels() {
    auto connection = database().get_connection();
    auto statement = connection.value()->prepare(
        "SELECT stream_id || ':' || name || '|' || ifnull(is_favorite, 'NULL') || '|' || ifnull(enabled, 'NULL') "
        "|| '|' || ifnull(alias, 'NULL') || '|' || ifnull(fav_order, 'NULL') || '|' || ifnull(display_order, 'NULL') "
        "|| '|' || ifnull(stream_icon, 'NULL') || '|' || ifnull(category_ids, 'NULL') FROM channels "
        "UNION ALL SELECT 'links:' || stream_id || '/' || category_id FROM channel_categories ORDER BY 1");
    std::vector<std::string> rows;
    while (statement.value().step().value()) rows.push_back(statement->column_text(0));
    return rows;
  }

  const std::vector<std::string> stored_channels_ = {
      "a_1:One|1|0|Mine|3|7|NULL|[\"c1\"]", "a_2:Two|NULL|NULL|NULL|NULL|NULL|http://logo.example/2.png|NULL",
      "links:a_1/c1"};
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

// One of the writes that span calls, as the cases below drive it.
struct SpanningWrite {
  std::string name;    // the commands' common start
  std::string id_key;  // the write's id in their arguments
  std::string failed;  // what every failure answers first
  std::function<std::uint64_t(ChunkedReplace&)> begin;
  std::function<json(const json& title)> row;  // one row; `title` replaces a text when not null
  std::function<std::vector<std::string>(ChunkedReplace&)> stored;
  const std::vector<std::string> ChunkedReplace::*as_it_was;
};

TEST_F(ChunkedReplace, EndingEarlyKeepsTheStoredRows) {
  const SpanningWrite writes[] = {
      {"bulk_replace_programs", "replaceId", "Bulk replace programs failed: ",
       [](ChunkedReplace& t) { return t.begin(2); },
       [](const json& title) { return row("a_new", title); }, [](ChunkedReplace& t) { return t.guide(); },
       &ChunkedReplace::stored_guide_},
      {"bulk_upsert_channels", "writeId", "Bulk upsert channels failed: ",
       [](ChunkedReplace& t) { return t.begin_channels(2); },
       [](const json& name) { return channel_row("a_1", name.is_null() ? json("Renamed") : name, R"(["c9"])"); },
       [](ChunkedReplace& t) { return t.channels(); }, &ChunkedReplace::stored_channels_},
  };
  struct Case {
    const char* name;
    // What happens after chunk 0 was written; answers the failing call's answer.
    std::function<commands::CommandResult(ChunkedReplace&, const SpanningWrite&, std::uint64_t)> end;
    std::string error;  // what the failing call answers
  };
  auto chunk = [](ChunkedReplace& t, const SpanningWrite& w, std::uint64_t id, std::uint64_t index,
                  const json& title = nullptr) {
    return t.call(w.name + "_chunk", json{{w.id_key, id}, {"index", index}, {"rows", json::array({w.row(title)})}});
  };
  const Case cases[] = {
      {"the page goes away",
       [&](ChunkedReplace& t, const SpanningWrite& w, std::uint64_t id) {
         t.harness_.events.detach(t.sink_);
         return chunk(t, w, id, 1);
       },
       "no bulk write 1 is open (it was committed or rolled back)"},
      {"a chunk comes twice",
       [&](ChunkedReplace& t, const SpanningWrite& w, std::uint64_t id) { return chunk(t, w, id, 0); },
       "the write was rolled back: chunk 0 came out of order (expected 1)"},
      {"a chunk skips far ahead",
       [&](ChunkedReplace& t, const SpanningWrite& w, std::uint64_t id) { return chunk(t, w, id, 9); },
       "the write was rolled back: chunk 9 came out of order (expected 1)"},
      {"a chunk's rows are refused",
       [&](ChunkedReplace& t, const SpanningWrite& w, std::uint64_t id) { return chunk(t, w, id, 1, 42); },
       "the write was rolled back: chunk 1 was refused: invalid type: integer `42`, expected a string"},
      {"the page gives it up",
       [&](ChunkedReplace& t, const SpanningWrite& w, std::uint64_t id) {
         EXPECT_TRUE(t.call(w.name + "_abort", json{{w.id_key, id}}).has_value());
         return chunk(t, w, id, 1);
       },
       "no bulk write 1 is open (it was committed or rolled back)"},
      {"the commit counts other chunks",
       [](ChunkedReplace& t, const SpanningWrite& w, std::uint64_t id) {
         return t.call(w.name + "_commit", json{{w.id_key, id}, {"chunks", 2}});
       },
       "the write was rolled back: 1 chunks were written of 2"},
  };
  for (const auto& w : writes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(w.name + ": " + c.name);
      // Each case on a fresh page, as a reloaded one would be.
      sink_ = harness_.events.attach("main", std::make_shared<SilentSink>());
      const auto id = w.begin(*this);
      ASSERT_TRUE(chunk(*this, w, id, 0).has_value());
      auto answer = c.end(*this, w, id);
      ASSERT_FALSE(answer.has_value());
      std::string error = c.error;
      if (auto at = error.find("write 1 "); at != std::string::npos)
        error.replace(at, 8, "write " + std::to_string(id) + " ");
      EXPECT_EQ(answer.error(), w.failed + error);
      EXPECT_EQ(w.stored(*this), this->*w.as_it_was);
      // The transaction is gone with it: the next write does not wait for it.
      auto next = call("bulk_replace_programs", json{{"sourceId", "c"}, {"programs", json::array({program("c_1", "c")})}});
      ASSERT_TRUE(next.has_value()) << next.error();
      ASSERT_TRUE(call("bulk_replace_programs", json{{"sourceId", "c"}, {"programs", json::array()}}).has_value());
    }
  }
}

TEST_F(ChunkedReplace, ChannelsKeepTheUsersColumnsAndClearTheOthers) {
  const auto id = begin_channels(3);
  // Chunk 1 reaches the desktop first: it waits for chunk 0.
  auto second = send("bulk_upsert_channels_chunk",
                     json{{"writeId", id}, {"index", 1}, {"rows", json::array({channel_row("a_3", "Three", R"(["c1"])")})}});
  // a_1 comes as a sync sends it (favourite and enabled as a new channel's);
  // a_2 without its logo; both without a category.
  json a_1 = channel_row("a_1", "One again", R"(["c2"])");
  a_1[5] = false;
  a_1[6] = true;
  auto first = call("bulk_upsert_channels_chunk",
                    json{{"writeId", id}, {"index", 0}, {"rows", json::array({a_1, channel_row("a_2", "Two again")})}});
  ASSERT_TRUE(first.has_value()) << first.error();
  auto second_answer = second.get();
  ASSERT_TRUE(second_answer.has_value()) << second_answer.error();
  EXPECT_EQ(channels(), stored_channels_) << "the write is seen before its commit";

  auto committed = call("bulk_upsert_channels_commit", json{{"writeId", id}, {"chunks", 2}});
  ASSERT_TRUE(committed.has_value()) << committed.error();
  EXPECT_TRUE(committed->get<std::string>().starts_with(R"({"inserted":1,"updated":2,"deleted":0,)"))
      << committed->dump();
  EXPECT_EQ(channels(), (std::vector<std::string>{"a_1:One again|1|0|Mine|3|7|NULL|[\"c2\"]",
                                                  "a_2:Two again|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
                                                  "a_3:Three|NULL|NULL|NULL|NULL|NULL|NULL|[\"c1\"]", "links:a_1/c2",
                                                  "links:a_3/c1"}));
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
