// Provider numbers are read the same whatever locale the program runs in:
// the window's toolkit sets the user's, and in many of them the decimal
// separator is a comma.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "support/temp_folder.hpp"
#include "sync/m3u_parser.hpp"
#include "sync/xtream_client.hpp"

namespace zelmo::sync {
namespace {

// Switches the number format to German (decimal comma) for the test's
// length; builds that locale from the system's sources when it is not
// installed. False when neither works.
class GermanNumbers {
 public:
  GermanNumbers() {
    previous_ = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return;
    std::string command = "localedef -i de_DE -f UTF-8 '" + (folder_.path() / "de_DE.UTF-8").string() +
                          "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    ::setenv("LOCPATH", folder_.path().c_str(), 1);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    ::unsetenv("LOCPATH");
  }
  ~GermanNumbers() { std::setlocale(LC_NUMERIC, previous_.c_str()); }

  bool active() const { return std::string(std::localeconv()->decimal_point) == ","; }

 private:
  zelmo::testing::TempFolder folder_;
  std::string previous_;
};

TEST(DecimalNumbers, ReadTheSameInACommaLocale) {
  GermanNumbers german;
  if (!german.active()) GTEST_SKIP() << "no locale with a decimal comma can be made here";

  ExtinfLine line = parse_extinf(R"(10.5 tvg-id="a",Film)");
  EXPECT_DOUBLE_EQ(line.duration, 10.5);
  EXPECT_EQ(line.name, "Film");

  auto rating = base::read_json_with(R"("4.5")", [](base::JsonValue& value) {
    return std::expected<std::optional<double>, std::string>(xtream_number(value));
  });
  ASSERT_TRUE(rating.has_value()) << rating.error();
  ASSERT_TRUE(rating->has_value());
  EXPECT_DOUBLE_EQ(**rating, 4.5);
}

}  // namespace
}  // namespace zelmo::sync
