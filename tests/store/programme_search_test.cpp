// The programme search index on a real library file, made with the
// interface's own statements (read from ui/src/data/layout.ts): it follows the
// desktop's programme writes, a large replace sets its triggers aside and has
// it built again after the commit, and a library that has programmes but no
// triggers yet gets it built whole.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "epg/bulk_load.hpp"
#include "store/bulk_writers.hpp"
#include "store/library_schema.hpp"
#include "store/programme_search.hpp"
#include "support/log_lines.hpp"
#include "support/sql_rows.hpp"
#include "support/temp_folder.hpp"
#include "support/test_paths.hpp"

namespace zelmo::store::programme_search_test {
namespace {

// The texts between backticks of `export const NAME ...` up to its end in layout.ts.
std::vector<std::string> template_texts(const std::string& source, const std::string& name) {
  std::vector<std::string> texts;
  auto at = source.find("export const " + name);
  if (at == std::string::npos) return texts;
  const auto end = source.find(name.ends_with("TABLE") ? "`;" : "\n};", at);
  while (true) {
    auto open = source.find('`', at);
    if (open == std::string::npos || open > end) break;
    auto close = source.find('`', open + 1);
    texts.push_back(source.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  return texts;
}

class ProgrammeSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = init_dvr_database(folder_.path());
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    database_.emplace(std::move(*opened));
    auto connection = database_->get_connection();
    zelmo::testing::create_library_tables(**connection);
    const std::string layout = zelmo::testing::read_text(zelmo::testing::ui_layout_file());
    table_ = template_texts(layout, "PROGRAMS_SEARCH_TABLE");
    triggers_ = template_texts(layout, "PROGRAMS_SEARCH_TRIGGERS");
    // The copy the benchmarks' libraries use is the interface's own.
    ASSERT_EQ(table_, std::vector<std::string>{zelmo::testing::kProgrammeSearchTable});
    ASSERT_EQ(triggers_, std::vector<std::string>(std::begin(zelmo::testing::kProgrammeSearchTriggers),
                                                  std::end(zelmo::testing::kProgrammeSearchTriggers)));
    exec(table_[0]);
    for (const auto& trigger : triggers_) exec(trigger);
  }

  void exec(const std::string& sql) {
    auto connection = database_->get_connection();
    auto done = (*connection)->exec(sql);
    ASSERT_TRUE(done.has_value()) << done.error().message << "\n" << sql;
  }

  std::string rows(const std::string& sql) { return zelmo::testing::sql_rows(*database_, sql); }

  // The ids the index finds for a full-text query, in order.
  std::string found(const std::string& query) {
    return rows("SELECT p.id FROM programs_search s JOIN programs p ON p.rowid = s.rowid WHERE programs_search MATCH '" +
                query + "' ORDER BY p.id");
  }

  std::string trigger_sql() {
    return rows("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'programs' ORDER BY name");
  }

  // Whether the index holds exactly what the table does.
  std::string integrity() {
    auto connection = database_->get_connection();
    auto checked = (*connection)->exec("INSERT INTO programs_search (programs_search, rank) VALUES ('integrity-check', 1)");
    return checked ? std::string("ok") : checked.error().message;
  }

  std::string trigger_count() {
    return rows("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'programs_search_%'");
  }

  // The build after a large write runs on a thread of its own: its last line.
  static bool wait_for_build(const zelmo::testing::LogLines& log) {
    for (int i = 0; i < 1000 && !log.has(base::LogLevel::info, "[EPG] Programme search index built in"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return log.has(base::LogLevel::info, "[EPG] Programme search index built in");
  }

  static BulkProgram programme(std::string id, std::string stream, std::string title, std::string source,
                               std::optional<std::string> subtitle = std::nullopt) {
    return BulkProgram{std::move(id), std::move(stream), std::move(title), std::move(subtitle), std::nullopt,
                       "2099-01-01T10:00:00Z", "2099-01-01T11:00:00Z", std::move(source)};
  }

  zelmo::testing::TempFolder folder_;
  std::optional<DvrDatabase> database_;
  std::vector<std::string> table_;
  std::vector<std::string> triggers_;
};

TEST_F(ProgrammeSearch, FollowsSmallReplacesAndDeletesBySourceRowByRow) {
  // Another source's large guide: a replace of a few rows keeps the triggers.
  std::vector<BulkProgram> others;
  for (int i = 0; i < 50; ++i) others.push_back(programme("b" + std::to_string(i), "b", "Other guide " + std::to_string(i), "s2"));
  {
    zelmo::testing::LogLines log;
    ASSERT_TRUE(bulk_replace_programs_db(*database_, "s2", others).has_value());
    ASSERT_TRUE(wait_for_build(log));
  }

  ASSERT_TRUE(bulk_replace_programs_db(*database_, "s1", {programme("a1", "a", "Вечерние новости", "s1"),
                                                         programme("a2", "a", "Football", "s1", "Премьер-лига")})
                  .has_value());
  EXPECT_EQ(found("\"НОВОСТИ\""), "a1");
  EXPECT_EQ(found("\"премьер\""), "a2");

  // The source's guide again: old rows out of the index, new ones in.
  ASSERT_TRUE(bulk_replace_programs_db(*database_, "s1", {programme("a3", "a", "Утренние новости", "s1")}).has_value());
  EXPECT_EQ(found("\"новости\""), "a3");
  EXPECT_EQ(found("\"football\""), "");
  EXPECT_EQ(rows("SELECT count(*) FROM programs_search WHERE programs_search MATCH '\"other guide\"'"), "50");

  // The source's programmes deleted by source.
  {
    auto connection = database_->get_connection();
    ASSERT_TRUE(delete_replaced_programs_in(**connection, "s1").has_value());
  }
  EXPECT_EQ(found("\"новости\""), "");
  EXPECT_EQ(integrity(), "ok");
}

TEST_F(ProgrammeSearch, ALargeReplaceSetsTheTriggersAsideAndTheIndexIsBuiltAfterIt) {
  std::vector<BulkProgram> guide;
  for (int i = 0; i < 2000; ++i)
    guide.push_back(programme("p" + std::to_string(i), "c" + std::to_string(i % 20),
                              i % 2 ? "Хоккей. Матч " + std::to_string(i) : "Late Night " + std::to_string(i), "s1"));
  const std::string before = trigger_sql();
  zelmo::testing::LogLines log;
  ASSERT_TRUE(bulk_replace_programs_db(*database_, "s1", guide).has_value());
  ASSERT_TRUE(wait_for_build(log));
  // The triggers put back are the interface's own statements.
  EXPECT_EQ(trigger_sql(), before);
  EXPECT_EQ(rows("SELECT count(*) FROM programs_search WHERE programs_search MATCH '\"хоккей\"'"), "1000");
  EXPECT_EQ(found("\"night 1999\""), "");
  EXPECT_EQ(found("\"night 1998\""), "p1998");
  EXPECT_EQ(integrity(), "ok");

  // Writes after the build are followed again, row by row.
  exec("UPDATE programs SET title = 'Night at the museum' WHERE id = 'p1'");
  EXPECT_EQ(found("\"museum\""), "p1");
  EXPECT_EQ(rows("SELECT count(*) FROM programs_search WHERE programs_search MATCH '\"хоккей\"'"), "999");
  EXPECT_EQ(integrity(), "ok");
}

TEST_F(ProgrammeSearch, IsBuiltWholeOnALibraryThatHasProgrammesButNoTriggers) {
  // As a library whose bulk load stopped before its end: rows written while
  // the triggers were away.
  {
    auto connection = database_->get_connection();
    auto set_aside = set_aside_programme_search(**connection);
    ASSERT_TRUE(set_aside.has_value());
    EXPECT_TRUE(*set_aside);
    auto again = set_aside_programme_search(**connection);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(*again);
  }
  exec("INSERT INTO programs (id, stream_id, title, subtitle, source_id) VALUES "
       "('x', 'c', 'Вести недели', NULL, 's1'), ('y', 'c', 'Cooking', 'Вести с полей', 's1')");
  EXPECT_EQ(found("\"вести\""), "");
  {
    auto connection = database_->get_connection();
    auto built = in_write_transaction(**connection, build_programme_search);
    ASSERT_TRUE(built.has_value()) << built.error().message;
    // In step: a second build changes nothing.
    ASSERT_TRUE(in_write_transaction(**connection, build_programme_search).has_value());
  }
  EXPECT_EQ(found("\"вести\""), "x;y");
  EXPECT_EQ(integrity(), "ok");
  EXPECT_EQ(trigger_count(), "3");
}

TEST_F(ProgrammeSearch, ASyncOfAllSourcesSetsTheTriggersAsideUntilTheIndexesAreMadeAgain) {
  ASSERT_TRUE(epg::drop_programs_secondary_indexes(*database_).has_value());
  EXPECT_EQ(trigger_count(), "0");
  exec("INSERT INTO programs (id, stream_id, title, source_id) VALUES ('m', 'c', 'Matchday live', 's1')");
  EXPECT_EQ(found("\"matchday\""), "");
  ASSERT_TRUE(epg::rebuild_programs_indexes(*database_).has_value());
  EXPECT_EQ(trigger_count(), "3");
  EXPECT_EQ(found("\"matchday\""), "m");
  EXPECT_EQ(integrity(), "ok");
}

TEST_F(ProgrammeSearch, ALibraryWithoutTheIndexIsLeftWithoutIt) {
  exec("DROP TRIGGER programs_search_insert; DROP TRIGGER programs_search_delete; DROP TRIGGER programs_search_update;"
       " DROP TABLE programs_search");
  auto connection = database_->get_connection();
  ASSERT_TRUE(in_write_transaction(**connection, build_programme_search).has_value());
  EXPECT_EQ(rows("SELECT count(*) FROM sqlite_master WHERE name LIKE 'programs_search%'"), "0");
}

}  // namespace
}  // namespace zelmo::store::programme_search_test
