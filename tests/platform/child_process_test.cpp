// Child processes started by the desktop side: argument vectors, their own
// process group, no inherited stdin or descriptors, output lines, exit watch,
// and no signal once the child was reaped.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::platform {
namespace {

using namespace std::chrono_literals;

// Starts real programs through ChildProcess::spawn and checks their output, exit state, signals,
// descriptors and lifetime. Many tests collect output lines and exits here under the mutex,
// because the callbacks run while the test goes on. Output is compared only after the exit
// callback was seen or the last holder was dropped, not merely after wait_for. The callbacks refer
// to this object, so it has to be declared before the child and outlive it.
struct Captured {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<ChildExit> exits;
  // Returns a copy taken under the lock, so a test can look at the lines while more arrive.
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

// The callbacks keep a reference to captured and not a copy. A failed spawn is reported here and
// returned as null, so callers assert on the pointer before they use it.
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

// Polls 200 times at 10 ms, about two seconds, for on_exit to store an exit. It gives up silently,
// and the caller's own comparison then shows what is missing.
void wait_exit_handled(Captured& captured) {
  for (int i = 0; i < 200; ++i) {
    {
      // The lock has to be free again before the sleep, or on_exit could not store the exit being
      // waited for.
      std::lock_guard lock(captured.mutex);
      if (!captured.exits.empty()) return;
    }
    std::this_thread::sleep_for(10ms);
  }
}

TEST(ChildProcess, ArgumentsAreNeverReadByAShell) {
  Captured captured;
  // A shell would run the two commands and open a file for "> y"; here printf has to get them as
  // plain text.
  auto child = start(captured, "printf", {"%s|%s\\n", "$(touch /tmp/never); a b", "`x` > y"});
  ASSERT_TRUE(child);
  auto exit = child->wait_for(5s);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 0);
  wait_exit_handled(captured);
  EXPECT_EQ(captured.snapshot(), std::vector<std::string>{"$(touch /tmp/never); a b|`x` > y"});
}

TEST(ChildProcess, OwnGroupNoStdinNoForeignDescriptorsAndBothOutputs) {
  // dup2 gives a copy without close-on-exec, so 57 would stay open in the child unless the spawn
  // closes it, and the script would then print "stray-open".
  int stray = dup2(open("/dev/null", O_RDONLY), 57);  // without close-on-exec on purpose
  ASSERT_EQ(stray, 57);
  Captured captured;
  // Field 5 of the stat file is the process group, which must equal the child's pid. read returns
  // 1 at once on an empty stdin. "tail" has no line break, yet it must still arrive as a line.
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
  // The shell prints the pid of its background sleep and waits, which gives a child and a
  // grandchild in one group.
  auto child = start(captured, "/bin/sh", {"-c", "sleep 60 & echo $!; wait"});
  ASSERT_TRUE(child);
  // The kill must wait for this line, or there would be no grandchild pid to look for.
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
  // The grandchild is not ours to reap, so it may stay a zombie for a while. A missing stat file
  // and the state Z behind the name both count as gone.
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
  // Read right after the scope ends and without polling: dropping the last holder must kill the
  // child, reap it and run on_exit before it returns.
  ASSERT_EQ(captured.exits.size(), 1u);
  EXPECT_EQ(captured.exits[0].signal, SIGKILL);
  // Signal 0 only asks whether the pid exists. A zombie would still be found, so a failure here
  // shows that the child was reaped.
  EXPECT_NE(::kill(pid, 0), 0);
}


// Polls for about five seconds, 500 rounds of 10 ms. A zombie counts as gone, since whoever
// inherited the process may reap it late.
bool process_gone(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    FILE* stat = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat) return true;
    char buffer[256] = {};
    fread(buffer, 1, sizeof buffer - 1, stat);
    fclose(stat);
    if (std::string(buffer).find(") Z") != std::string::npos) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Both spawn paths: the plain one and the one whose child dies with us.
class ChildProcessBothWays : public ::testing::TestWithParam<bool> {};

TEST_P(ChildProcessBothWays, SeparateErrorsInputAndAMegabyteOnEachOutput) {
  std::mutex mutex;
  std::size_t out_bytes = 0, out_lines = 0;
  std::string errors;
  std::string last_line;
  ChildSpec spec;
  spec.program = "sh";
  // 1 MiB on stdout, then 1 MiB on stderr, then what came on stdin: the
  // child blocks unless both pipes are drained while it runs.
  spec.args = {"-c", "yes | head -c 1048576; yes e | head -c 1048576 >&2; read line; echo \"got=$line\"; exit 7"};
  spec.on_output = [&](std::string_view line) {
    std::lock_guard lock(mutex);
    // Adds the line break that was cut off before the callback.
    out_bytes += line.size() + 1;
    ++out_lines;
    last_line = line;
  };
  spec.on_error_bytes = [&](std::string_view bytes) {
    std::lock_guard lock(mutex);
    errors.append(bytes);
  };
  spec.pipe_input = true;
  spec.die_with_parent = GetParam();
  auto child = ChildProcess::spawn(std::move(spec));
  ASSERT_TRUE(child) << child.error();
  // Written long before the child reads it; the pipe holds the bytes until both megabytes are out.
  EXPECT_TRUE((*child)->write_input("q\n"));
  auto exit = (*child)->wait_for(20s);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 7);
  (*child)->close_input();
  EXPECT_FALSE((*child)->write_input("late\n"));
  child->reset();  // joins the watch: every byte was handed on
  EXPECT_EQ(last_line, "got=q");
  // "y" and its line break are 2 bytes, so 1048576 bytes make 524288 lines. "got=q" with its line
  // break adds 6 bytes and one line.
  EXPECT_EQ(out_bytes, 1048576u + 6u);
  EXPECT_EQ(out_lines, 1048576u / 2 + 1);
  EXPECT_EQ(errors.size(), 1048576u);
  EXPECT_EQ(errors.find_first_not_of("e\n"), std::string::npos);
}

TEST_P(ChildProcessBothWays, AnArgumentThatLooksLikeAnOptionArrivesWhole) {
  Captured captured;
  ChildSpec spec;
  spec.program = "printf";
  // printf repeats its format for each argument, so three lines must come back. A launcher in
  // between that read "--" as its own option would lose one.
  spec.args = {"[%s]\\n", "--output=a b", "-", "--"};
  spec.on_output = [&captured](std::string_view line) {
    std::lock_guard lock(captured.mutex);
    captured.lines.emplace_back(line);
  };
  spec.die_with_parent = GetParam();
  auto child = ChildProcess::spawn(std::move(spec));
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE((*child)->wait_for(5s));
  child->reset();
  EXPECT_EQ(captured.snapshot(), (std::vector<std::string>{"[--output=a b]", "[-]", "[--]"}));
}

TEST_P(ChildProcessBothWays, KillIsSeenByTheExitWait) {
  ChildSpec spec;
  spec.program = "sleep";
  spec.args = {"60"};
  spec.die_with_parent = GetParam();
  auto child = ChildProcess::spawn(std::move(spec));
  ASSERT_TRUE(child) << child.error();
  // A wait that runs out gives nothing and leaves the child running, so the same child can be
  // killed and waited for again.
  EXPECT_FALSE((*child)->wait_for(50ms));
  (*child)->kill();
  auto exit = (*child)->wait_for(5s);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->signal, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Spawn, ChildProcessBothWays, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "DiesWithParent" : "Plain"; });

TEST(ChildProcess, AMissingProgramFailsToSpawnWhenItDiesWithItsParentToo) {
  // One program is a path and the other a bare name to be looked up; both must fail in spawn
  // itself, with the name as it was given.
  for (std::string program : {"/nonexistent/zelmo-helper", "zelmo-helper-nowhere"}) {
    ChildSpec spec;
    spec.program = program;
    spec.die_with_parent = true;
    auto child = ChildProcess::spawn(std::move(spec));
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error(), "Failed to spawn " + program + ": No such file or directory");
  }
}

TEST(ChildProcess, AChildWhoseParentDiesIsGone) {
  // Carries the grandchild's pid out of the forked process, as the test has no other way to learn
  // it.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t middle = fork();
  ASSERT_GE(middle, 0);
  if (middle == 0) {
    // Stands for the program: starts a recorder, then dies without a word.
    close(report[0]);
    ChildSpec spec;
    spec.program = "sleep";
    spec.args = {"60"};
    spec.die_with_parent = true;
    auto child = ChildProcess::spawn(std::move(spec));
    pid_t pid = child ? (*child)->pid() : 0;
    (void)!write(report[1], &pid, sizeof pid);
    // _exit runs no destructors. A normal return would drop the holder, which kills the child by
    // itself and would prove nothing about the parent's death.
    _exit(0);
  }
  // With this write end left open, read would hang forever if the forked process died before it
  // wrote.
  close(report[1]);
  pid_t grandchild = 0;
  ASSERT_EQ(read(report[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
  close(report[0]);
  waitpid(middle, nullptr, 0);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(process_gone(grandchild));
}

TEST(ChildProcess, PathLookupTakesTheFirstExecutableFile) {
  zelmo::testing::TempFolder temp;
  auto folder = [&](const std::string& name) {
    auto path = temp.path() / name;
    std::filesystem::create_directories(path);
    return path.string();
  };
  auto plain = folder("plain"), runnable = folder("runnable"), dir = folder("dir");
  auto make = [](const std::string& path, mode_t mode) {
    FILE* file = fopen(path.c_str(), "w");
    fclose(file);
    chmod(path.c_str(), mode);
  };
  make(plain + "/tool", 0644);
  make(runnable + "/tool", 0755);
  std::filesystem::create_directories(dir + "/tool");
  // A file without the execute bit and a folder called "tool" are both passed over on the way to
  // the right one. Empty parts of the path give no match, and neither does a name with a slash or
  // an empty name.
  struct Case {
    std::string name, path;
    std::optional<std::string> found;
  } cases[] = {
      {"tool", plain + ":" + dir + "::" + runnable, runnable + "/tool"},
      {"tool", plain + ":" + dir, std::nullopt},
      {"tool", "", std::nullopt},
      {"tool", ":", std::nullopt},
      {"sub/tool", runnable, std::nullopt},
      {"", runnable, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_in_path(c.name, c.path), c.found) << c.name << " in " << c.path;
}

// Servers that run on their own: their output goes nowhere, they lead a
// session of their own and start in the folder they are given.
TEST(ChildProcess, AHelperRunsInItsOwnSessionAndFolderWithOutputDiscarded) {
  testing::TempFolder folder;
  auto report = folder.path() / "report";
  std::optional<ChildExit> exit;
  ChildSpec spec;
  spec.program = "/bin/sh";
  // The argument after the script becomes $0 and the report path $1, so the path is never read as
  // shell text. exec keeps the pid, so the later SIGTERM hits sleep itself.
  spec.args = {"-c",
               "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); printf '%s\\n' \"$(pwd)\" \"$fds\" > \"$1\"; "
               "exec sleep 30",
               "sh", report.string()};
  spec.discard_output = true;
  spec.new_session = true;
  spec.working_folder = folder.path().string();
  auto child = ChildProcess::spawn(std::move(spec));
  ASSERT_TRUE(child.has_value()) << child.error();
  for (int i = 0; i < 200 && testing::read_text(report).find("/dev/null\n/dev/null\n/dev/null") == std::string::npos;
       ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(testing::read_text(report), folder.path().string() + "\n/dev/null\n/dev/null\n/dev/null\n");
  // A session leader's session id is its own pid.
  EXPECT_EQ(getsid((*child)->pid()), (*child)->pid());
  (*child)->signal(SIGTERM);
  exit = (*child)->wait_for(5s);
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->signal, SIGTERM);

  ChildSpec missing_folder;
  // This program exists, so the error can only come from the missing folder, although the message
  // names the program.
  missing_folder.program = "/bin/true";
  missing_folder.working_folder = (folder.path() / "gone").string();
  auto refused = ChildProcess::spawn(std::move(missing_folder));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Failed to spawn /bin/true: No such file or directory");
}

}  // namespace
}  // namespace zelmo::platform
