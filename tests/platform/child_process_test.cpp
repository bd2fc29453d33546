// Child processes started by the desktop side: argument vectors, their own
// process group, no inherited stdin or descriptors, output lines, exit watch,
// and no signal once the child was reaped.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"

namespace zelmo::platform {
namespace {

using namespace std::chrono_literals;

struct Captured {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<ChildExit> exits;
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

std::shared_ptr<ChildProcess> start(Captured& captured, std::string program, std::vector<std::string> args) {
  ChildSpec spec;
  spec.program = std::move(program);
  spec.args = std::move(args);
  spec.on_output = [&captured](std::string_view line) {
    std::lock_guard lock(captured.mutex);
    captured.lines.emplace_back(line);
  };
  spec.on_exit = [&captured](const ChildExit& exit) {
    std::lock_guard lock(captured.mutex);
    captured.exits.push_back(exit);
  };
  auto child = ChildProcess::spawn(std::move(spec));
  EXPECT_TRUE(child) << (child ? "" : child.error());
  return child ? *child : nullptr;
}

void wait_exit_handled(Captured& captured) {
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lock(captured.mutex);
      if (!captured.exits.empty()) return;
    }
    std::this_thread::sleep_for(10ms);
  }
}

TEST(ChildProcess, ArgumentsAreNeverReadByAShell) {
  Captured captured;
  auto child = start(captured, "printf", {"%s|%s\\n", "$(touch /tmp/never); a b", "`x` > y"});
  ASSERT_TRUE(child);
  auto exit = child->wait_for(5s);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 0);
  wait_exit_handled(captured);
  EXPECT_EQ(captured.snapshot(), std::vector<std::string>{"$(touch /tmp/never); a b|`x` > y"});
}

TEST(ChildProcess, OwnGroupNoStdinNoForeignDescriptorsAndBothOutputs) {
  int stray = dup2(open("/dev/null", O_RDONLY), 57);  // without close-on-exec on purpose
  ASSERT_EQ(stray, 57);
  Captured captured;
  auto child = start(captured, "/bin/sh",
                     {"-c", "echo pgid=$(cut -d' ' -f5 /proc/$$/stat); read line; echo read=$?; "
                            "test -e /proc/$$/fd/57 && echo stray-open; echo err >&2; printf tail; exit 3"});
  ASSERT_TRUE(child);
  auto exit = child->wait_for(5s);
  close(stray);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 3);
  EXPECT_FALSE(exit->signal);
  wait_exit_handled(captured);
  EXPECT_EQ(captured.snapshot(),
            (std::vector<std::string>{"pgid=" + std::to_string(child->pid()), "read=1", "err", "tail"}));
  EXPECT_FALSE(child->running());
}

TEST(ChildProcess, KillReachesTheGroupAndNoSignalFollowsTheReap) {
  Captured captured;
  auto child = start(captured, "/bin/sh", {"-c", "sleep 60 & echo $!; wait"});
  ASSERT_TRUE(child);
  for (int i = 0; i < 200 && captured.snapshot().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(captured.snapshot().size(), 1u);
  pid_t grandchild = std::stoi(captured.snapshot()[0]);
  EXPECT_TRUE(child->running());
  EXPECT_TRUE(child->signal(SIGKILL));
  auto exit = child->wait_for(5s);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->signal, SIGKILL);
  wait_exit_handled(captured);
  ASSERT_EQ(captured.exits.size(), 1u);
  bool grandchild_gone = false;
  for (int i = 0; i < 200 && !grandchild_gone; ++i) {
    std::string state;
    FILE* stat = fopen(("/proc/" + std::to_string(grandchild) + "/stat").c_str(), "r");
    if (!stat) {
      grandchild_gone = true;
    } else {
      char buffer[256] = {};
      fread(buffer, 1, sizeof buffer - 1, stat);
      fclose(stat);
      grandchild_gone = std::string(buffer).find(") Z") != std::string::npos;
      std::this_thread::sleep_for(10ms);
    }
  }
  EXPECT_TRUE(grandchild_gone);
  // Reaped: its pid may already name another process, so nothing is sent.
  EXPECT_FALSE(child->signal(SIGTERM));
  EXPECT_FALSE(child->running());
}

TEST(ChildProcess, AMissingProgramFailsToSpawn) {
  auto child = ChildProcess::spawn({.program = "/nonexistent/zelmo-helper", .args = {}, .on_output = {}, .on_exit = {}});
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error(), "Failed to spawn /nonexistent/zelmo-helper: No such file or directory");
}

TEST(ChildProcess, DroppingTheLastHolderKillsARunningChild) {
  Captured captured;
  pid_t pid = 0;
  {
    auto child = start(captured, "sleep", {"60"});
    ASSERT_TRUE(child);
    pid = child->pid();
  }
  ASSERT_EQ(captured.exits.size(), 1u);
  EXPECT_EQ(captured.exits[0].signal, SIGKILL);
  EXPECT_NE(::kill(pid, 0), 0);
}

}  // namespace
}  // namespace zelmo::platform
