// A described record read from a row by position, under the two sets of rules
// the library's tables use, and written back as the interface's JSON.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "store/record_json.hpp"
#include "store/record_rows.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::store {
namespace record_rows_test {

enum class Light { red, green };
std::string_view to_text(Light light) { return light == Light::red ? "red" : "green"; }

// A row as the DVR's tables hold it: texts as given, numbers in range, a
// word for an enum.
struct Lamp {
  std::int64_t id = 0;
  std::string label;
  std::int32_t watts = 40;
  Light light = Light::red;
  std::optional<std::string> note;

  static constexpr auto record_description() {
    using R = Lamp;
    return describe<R>("Lamp", "lamps", field<&R::id>("id"), field<&R::label>("label"), field<&R::watts>("watts"),
                       field<&R::light>("light").from_stored_text(&R::light_from_text), field<&R::note>("note"))
        .taking_any_text()
        .refusing_out_of_range();
  }
  // An unknown word names its row, read before it.
  static void light_from_text(Lamp& row, std::string_view word) {
    row.light = word == "green" ? Light::green : Light::red;
    if (word != "green" && word != "red") row.label += " (lamp " + std::to_string(row.id) + " said '" + std::string(word) + "')";
  }
};

// The same columns under the strict rules of the show tables.
struct StrictLamp {
  std::int64_t id = 0;
  std::string label;
  std::int32_t watts = 40;

  static constexpr auto record_description() {
    using R = StrictLamp;
    return describe<R>("StrictLamp", "lamps", field<&R::id>("id"), field<&R::label>("label"),
                       field<&R::watts>("watts"));
  }
};

class RecordRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = sqlite::Connection::open(folder_.path() / "lamps.db");
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    connection_.emplace(std::move(*opened));
    ASSERT_TRUE(connection_->exec("CREATE TABLE lamps (id INTEGER, label TEXT, watts INTEGER, light TEXT, note TEXT)"));
  }

  // The first row of `lamps` after one insert of `values`, or the error.
  template <class T>
  DbResult<T> read(const std::string& values) {
    ZELMO_TRY(connection_->exec("DELETE FROM lamps"));
    ZELMO_TRY(connection_->exec("INSERT INTO lamps VALUES (" + values + ")"));
    auto statement = ZELMO_TRY(connection_->prepare("SELECT " + select_list<T>() + " FROM lamps"));
    auto rows = ZELMO_TRY(read_rows<T>(statement));
    return rows.at(0);
  }

  zelmo::testing::TempFolder folder_;
  std::optional<sqlite::Connection> connection_;
};

TEST_F(RecordRowsTest, ColumnsFollowTheDescription) {
  EXPECT_EQ(select_list<Lamp>(), "id, label, watts, light, note");
}

TEST_F(RecordRowsTest, EachRuleSetReadsItsOwnWay) {
  struct Case {
    const char* values;
    std::string lamp;    // the JSON of Lamp, or its error
    std::string strict;  // the JSON of StrictLamp's watts, or its error
  };
  const Case cases[] = {
      {"1, 'desk', 60, 'green', NULL", R"({"id":1,"label":"desk","watts":60,"light":"green","note":null})", "60"},
      {"2, 'desk', NULL, 'red', 'x'", R"({"id":2,"label":"desk","watts":40,"light":"red","note":"x"})", "40"},
      {"3, 'desk', 4294967296, 'red', NULL", "Integer 4294967296 out of range at column watts", "0"},
      {"4, 'desk', -2147483649, 'red', NULL", "Integer -2147483649 out of range at column watts", "2147483647"},
      {"5, 'desk', 1, 'blue', NULL", R"json({"id":5,"label":"desk (lamp 5 said 'blue')","watts":1,"light":"red","note":null})json",
       "1"},
      {"6, 'desk', 1, x'01', NULL", "Invalid column type Blob at index: 3, name: light", "1"},
      {"7, 'desk', 2.5, 'red', NULL", "Invalid column type Real at index: 2, name: watts",
       "Invalid column type Real at index: 2, name: watts"},
      {"8, CAST(x'ff' AS TEXT), 1, 'red', NULL", "label bytes: 1",
       "Conversion error from type Text at index: 1, invalid utf-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values);
    auto lamp = read<Lamp>(c.values);
    if (lamp && std::string_view(c.lamp).starts_with("label bytes")) {
      EXPECT_EQ("label bytes: " + std::to_string(lamp->label.size()), c.lamp);
    } else {
      EXPECT_EQ(lamp ? to_record_json(*lamp).dump() : lamp.error().message, c.lamp);
    }
    auto strict = read<StrictLamp>(c.values);
    EXPECT_EQ(strict ? std::to_string(strict->watts) : strict.error().message, c.strict);
  }
}

}  // namespace record_rows_test
}  // namespace zelmo::store
