#include "platform/huge_pages.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zelmo::platform {
namespace {

TEST(HugePageHeap, OursComeFirstSoTheUsersOwnSettingsWin) {
  const std::string ours = "glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1";
  struct Case {
    const char* current;
    std::string expected;
  };
  for (const Case& c : {Case{nullptr, ours}, Case{"", ours},
                        Case{"glibc.malloc.arena_max=4", ours + ":glibc.malloc.arena_max=4"}})
    EXPECT_EQ(huge_page_heap_tunables(c.current), c.expected) << (c.current ? c.current : "(unset)");
}

// Keeps the test process's own variables as they were.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) value_ = value;
  }
  ~SavedVariable() {
    if (value_)
      ::setenv(name_, value_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

// The restarted program gives the programs it starts the user's settings,
// not ours, and does not restart again.
TEST(HugePageHeap, TheRestartedProgramPutsTheUsersSettingsBack) {
  SavedVariable tunables("GLIBC_TUNABLES");
  SavedVariable marker("ZELMO_HEAP_RESTARTED");
  char name[] = "zelmo_tests";
  char* argv[] = {name, nullptr};

  ::setenv("GLIBC_TUNABLES", huge_page_heap_tunables("glibc.malloc.tcache_count=0").c_str(), 1);
  ::setenv("ZELMO_HEAP_RESTARTED", "=glibc.malloc.tcache_count=0", 1);
  restart_with_huge_page_heap(argv);  // returns: this is the restarted program
  ASSERT_NE(std::getenv("GLIBC_TUNABLES"), nullptr);
  EXPECT_STREQ(std::getenv("GLIBC_TUNABLES"), "glibc.malloc.tcache_count=0");
  EXPECT_EQ(std::getenv("ZELMO_HEAP_RESTARTED"), nullptr);

  ::setenv("GLIBC_TUNABLES", huge_page_heap_tunables(nullptr).c_str(), 1);
  ::setenv("ZELMO_HEAP_RESTARTED", "unset", 1);
  restart_with_huge_page_heap(argv);
  EXPECT_EQ(std::getenv("GLIBC_TUNABLES"), nullptr);
  EXPECT_EQ(std::getenv("ZELMO_HEAP_RESTARTED"), nullptr);
}

}  // namespace
}  // namespace zelmo::platform
