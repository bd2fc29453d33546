// A child whose output nobody reads writes to /dev/null, not to a pipe that
// would end it with SIGPIPE once the desktop that held the reader is gone;
// with and without the parent-death watch.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "platform/child_process.hpp"

namespace zelmo::platform {
namespace {

using namespace std::chrono_literals;

TEST(ChildProcessDiscard, OutputGoesToDevNull) {
  for (bool dies_with_parent : {false, true}) {
    SCOPED_TRACE(dies_with_parent);
    auto seen = std::make_shared<std::string>();
    auto exited = std::make_shared<std::promise<ChildExit>>();
    auto exit = exited->get_future();
    auto child = ChildProcess::spawn(
        {.program = "/bin/sh",
         .args = {"-c", "echo out; echo err >&2; read line < /dev/null; sleep 1; exit 3"},
         .on_output = [seen](std::string_view line) { seen->append(line); },
         .on_exit = [exited](const ChildExit& e) { exited->set_value(e); },
         .die_with_parent = dies_with_parent,
         .discard_output = true});
    ASSERT_TRUE(child.has_value()) << child.error();
    std::string proc = "/proc/" + std::to_string((*child)->pid()) + "/fd/";
    EXPECT_EQ(std::filesystem::read_symlink(proc + "1"), "/dev/null");
    EXPECT_EQ(std::filesystem::read_symlink(proc + "2"), "/dev/null");
    ASSERT_EQ(exit.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(exit.get().code, 3);
    EXPECT_EQ(*seen, "");
  }
}

}  // namespace
}  // namespace zelmo::platform
