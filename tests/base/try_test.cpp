#include "base/try.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zelmo::base {
namespace {

std::expected<int, std::string> number(bool ok) {
  if (!ok) return std::unexpected(std::string("no number"));
  return 20;
}

std::expected<void, std::string> step(bool ok, int& runs) {
  ++runs;
  if (!ok) return std::unexpected(std::string("step failed"));
  return {};
}

std::expected<int, std::string> twice_plus_two(bool number_ok, bool step_ok, int& runs) {
  int n = ZELMO_TRY(number(number_ok));
  ZELMO_TRY(step(step_ok, runs));
  return n * 2 + 2;
}

TEST(Try, PassesTheValueOnAndStopsAtTheFirstError) {
  struct Case {
    bool number_ok;
    bool step_ok;
    std::expected<int, std::string> answer;
    int runs;
  };
  const Case cases[] = {
      {true, true, 42, 1},
      {false, true, std::unexpected(std::string("no number")), 0},
      {true, false, std::unexpected(std::string("step failed")), 1},
  };
  for (const auto& c : cases) {
    int runs = 0;
    EXPECT_EQ(twice_plus_two(c.number_ok, c.step_ok, runs), c.answer);
    EXPECT_EQ(runs, c.runs);
  }
}

TEST(Try, EvaluatesOnceMovesOnlyOwnResultsAndConvertsTheError) {
  int calls = 0;
  auto make = [&]() -> std::expected<std::unique_ptr<int>, const char*> {
    ++calls;
    return std::make_unique<int>(7);
  };
  auto use = [&]() -> std::expected<int, std::string> {
    std::unique_ptr<int> owned = ZELMO_TRY(make());
    return *owned;
  };
  EXPECT_EQ(use(), 7);
  EXPECT_EQ(calls, 1);

  // A named result is copied into the macro, so the caller's stays whole.
  std::expected<std::string, std::string> named = std::string("kept");
  auto read = [&]() -> std::expected<std::size_t, std::string> { return ZELMO_TRY(named).size(); };
  EXPECT_EQ(read(), 4u);
  EXPECT_EQ(*named, "kept");

  auto refuse = [&]() -> std::expected<int, std::string> {
    ZELMO_TRY(std::expected<void, const char*>(std::unexpect, "refused"));
    return 1;
  };
  EXPECT_EQ(refuse(), std::unexpected(std::string("refused")));
}

TEST(Try, PrefixedLeadsTheErrorTextAndPassesTheValue) {
  struct Failure {
    std::string message;
    operator std::string() const { return message; }
  };
  auto count = [](bool ok) -> std::expected<int, Failure> {
    if (!ok) return std::unexpected(Failure{"database is locked"});
    return 3;
  };
  auto delete_rows = [&](bool ok) -> std::expected<int, std::string> {
    return ZELMO_TRY_PREFIXED("Bulk delete channels failed: ", count(ok)) + 1;
  };
  EXPECT_EQ(delete_rows(true), 4);
  EXPECT_EQ(delete_rows(false), std::unexpected(std::string("Bulk delete channels failed: database is locked")));
}

}  // namespace
}  // namespace zelmo::base
