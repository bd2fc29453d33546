// File names of new recordings: the time stamp, the cut and the replaced
// characters of the two name parts, the byte cap for wide characters, and
// the numbering against the recordings table and the disk.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "base/utf8.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_files.hpp"
#include "support/dvr_library_test.hpp"

namespace zelmo::dvr {
namespace {

// The stamp is written in UTC from a count of seconds, with hyphens instead of colons. A value too
// large for a calendar date yields the fixed word "unknown" and no failure.
TEST(RecordingFiles, TimeStamps) {
  EXPECT_EQ(recording_time_stamp(0), "1970-01-01T00-00-00");
  EXPECT_EQ(recording_time_stamp(1772393400), "2026-03-01T19-30-00");
  EXPECT_EQ(recording_time_stamp(INT64_MAX), "unknown");
}

TEST(RecordingFiles, NameParts) {
  // Literals such as "\x7f" "del" are split because a hex escape takes in every hex digit that
  // follows, here the d and e of "del".
  struct Case {
    std::string text;
    // Counted in characters, not bytes: a max of 3 keeps three of the four CJK characters, which
    // is 9 bytes. Each invalid byte counts as one character and becomes one underscore, so "bad",
    // \xff and \xfe fill a max of 5.
    std::size_t max;
    std::string part;
  } cases[] = {
      {"News: 9/11 Special?", 50, "News_ 9_11 Special_"},
      {"a\"b*c<d>e\\f|g", 50, "a_b_c_d_e_f_g"},
      {"0123456789012345678901234567890123456789", 30, "012345678901234567890123456789"},
      {"Ünïcödé Спорт 体育", 50, "Ünïcödé Спорт 体育"},
      {"体育体育", 3, "体育体"},
      {"tab\there\nnew\x7f" "del\xc2\x85", 50, "tab_here_new_del_"},
      {"bad\xff\xfe" "byte", 5, "bad__"},
      {"", 50, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(recording_name_part(c.text, c.max), c.part) << c.text;
}

class RecordingFileNameTest : public zelmo::testing::DvrLibraryTest {
 protected:
  void SetUp() override {
    DvrLibraryTest::SetUp();
    recordings_ = folder_.path() / "recordings";
    std::filesystem::create_directories(recordings_);
  }

  std::filesystem::path recordings_;
};

TEST_F(RecordingFileNameTest, AsciiNamesAreExactAndTakenNamesAreNumbered) {
  DvrSchedule schedule{.id = 1, .program_title = "News: 9/11 Special?", .scheduled_start = 0};
  auto first = recording_file_name(*database_, recordings_, schedule, "BBC One");
  EXPECT_EQ(first.file_name, "1970-01-01T00-00-00_BBC One_News_ 9_11 Special_.ts");
  EXPECT_EQ(first.full_path, recordings_ / first.file_name);

  // n = 0 is listed in the table, n = 1 lies on disk: n = 2 is given.
  ASSERT_TRUE(add_recording(*database_, {.schedule_id = 1, .file_path = first.full_path.string(),
                                         .filename = first.file_name})
                  .has_value());
  // The doubled underscore is the one that replaced the question mark, followed by the one that
  // begins the number. The temporary stream closes at the end of the statement, so the file exists
  // before the next call.
  std::ofstream(recordings_ / "1970-01-01T00-00-00_BBC One_News_ 9_11 Special__1.ts") << "x";
  auto third = recording_file_name(*database_, recordings_, schedule, "BBC One");
  EXPECT_EQ(third.file_name, "1970-01-01T00-00-00_BBC One_News_ 9_11 Special__2.ts");

  // An empty title keeps its separator, hence "X_.ts".
  schedule.program_title.clear();
  EXPECT_EQ(recording_file_name(*database_, recordings_, schedule, "X").file_name, "1970-01-01T00-00-00_X_.ts");
}

TEST_F(RecordingFileNameTest, WideNamesStayWithinTheByteCapOnACharacterBoundary) {
  std::string emoji;
  for (int i = 0; i < 40; ++i) emoji += "\xF0\x9F\x93\xBA";  // U+1F4FA, 4 bytes
  // Uncut, the name would take 19 + 1 + 160 + 1 + 320 + 3 = 504 bytes, so the 200-byte cap must
  // shorten it.
  DvrSchedule schedule{.id = 1, .program_title = emoji + emoji, .scheduled_start = 1772393400};
  auto name = recording_file_name(*database_, recordings_, schedule, emoji);
  EXPECT_LE(name.file_name.size(), 200u);
  EXPECT_TRUE(base::is_valid_utf8(name.file_name));
  EXPECT_TRUE(name.file_name.starts_with("2026-03-01T19-30-00_\xF0\x9F\x93\xBA"));
  // \xBA is the last byte of the emoji, so the cut fell after a whole character.
  EXPECT_TRUE(name.file_name.ends_with("\xBA.ts"));
  // The file can be made, and a numbered second one too.
  std::ofstream(name.full_path) << "x";
  ASSERT_TRUE(std::filesystem::exists(name.full_path));
  auto second = recording_file_name(*database_, recordings_, schedule, emoji);
  EXPECT_TRUE(second.file_name.ends_with("_1.ts"));
  // The number has to fit within the cap too, not be added on top of it.
  EXPECT_LE(second.file_name.size(), 200u);
}

}  // namespace
}  // namespace zelmo::dvr
