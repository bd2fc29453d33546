// The tool runner against real programs: small /bin/sh scripts and ffmpeg
// on generated media. Its ends (exit, time up, cancel, spawn failure), the
// bounds on what it keeps and on the lines it hands on, and ffmpeg's own
// graceful stop with the progress reader plugged in.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/output_lines.hpp"
#include "platform/program_search.hpp"
#include "platform/tool_runner.hpp"

namespace zelmo::platform {
namespace tool_runner_test {

using namespace std::chrono_literals;

ToolRun shell(std::string script) { return {.program = "/bin/sh", .args = {"-c", std::move(script)}}; }

struct Lines {
  std::mutex mutex;
  std::vector<std::string> seen;
  std::function<void(std::string_view)> sink() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex);
      seen.emplace_back(line);
    };
  }
};

TEST(ToolRunnerTest, AnExitIsAnsweredWithItsOutputCountedAndKept) {
  ToolRun run = shell("head -c 123456 /dev/zero; echo oops >&2; exit 3");
  run.kept_output = KeptBytes::first(10);
  run.kept_errors = KeptBytes::last(100);
  auto end = run_tool(std::move(run), 30s);
  ASSERT_TRUE(end) << end.error().message;
  EXPECT_EQ(end->kind, ToolEnd::Kind::exited);
  ASSERT_TRUE(end->exit);
  EXPECT_EQ(end->exit->code, 3);
  EXPECT_FALSE(end->exited_zero());
  EXPECT_EQ(end->output_bytes, 123456u);
  EXPECT_EQ(end->output, std::string(10, '\0'));
  EXPECT_EQ(end->errors, "oops\n");
}

TEST(ToolRunnerTest, TheDeadlineKillsIt) {
  auto end = run_tool(shell("echo started >&2; exec sleep 600"), 300ms);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->kind, ToolEnd::Kind::timed_out);
  // Killed and reaped, not left behind: a run that waited for the sleep
  // would hold this test for ten minutes.
  ASSERT_TRUE(end->exit);
  EXPECT_EQ(end->exit->signal, SIGKILL);
}

TEST(ToolRunnerTest, ACancelKillsItAtOnce) {
  auto cancel = std::make_shared<std::stop_source>();
  std::thread user([cancel] {
    std::this_thread::sleep_for(200ms);
    cancel->request_stop();
  });
  auto end = run_tool(shell("exec sleep 600"), std::nullopt, cancel->get_token());
  user.join();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->kind, ToolEnd::Kind::cancelled);
  ASSERT_TRUE(end->exit);
  EXPECT_EQ(end->exit->signal, SIGKILL);
}

TEST(ToolRunnerTest, ASpawnFailureSaysWhy) {
  for (bool dies_with_parent : {true, false}) {
    ToolRun run{.program = "/nonexistent/tool", .args = {"-version"}, .die_with_parent = dies_with_parent};
    auto end = run_tool(std::move(run), 5s);
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().message, "Failed to spawn /nonexistent/tool: No such file or directory");
    EXPECT_EQ(end.error().reason, "No such file or directory");
  }
}

TEST(ToolRunnerTest, TheErrorTailKeepsTheEndWithinItsBound) {
  // 20,000 numbered lines, then the words that say why it failed.
  ToolRun run = shell("i=0; while [ $i -lt 20000 ]; do echo \"line $i\"; i=$((i+1)); done >&2; echo 'why it failed' >&2");
  run.kept_errors = KeptBytes::last(1000);
  auto end = run_tool(std::move(run), 60s);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->errors.size(), 1000u);
  EXPECT_TRUE(end->errors.ends_with("line 19999\nwhy it failed\n"));

  ToolRun head = shell("i=0; while [ $i -lt 20000 ]; do echo \"line $i\"; i=$((i+1)); done >&2");
  head.kept_errors = KeptBytes::first(12);
  auto start = run_tool(std::move(head), 60s);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->errors, "line 0\nline ");
}

TEST(ToolRunnerTest, AnEndlessLineWithoutLineFeedStaysBounded) {
  // 8 MiB without a line end on each stream, then one short line.
  Lines out, err;
  ToolRun run = shell("head -c 8388608 /dev/zero | tr '\\0' a; echo; echo short;"
                      "head -c 8388608 /dev/zero | tr '\\0' b >&2; echo >&2; echo short >&2");
  run.on_output_line = out.sink();
  run.on_error_line = err.sink();
  auto end = run_tool(std::move(run), 120s);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->output_bytes, 8388608u + 7u);
  for (auto* lines : {&out, &err}) {
    ASSERT_EQ(lines->seen.size(), 2u);
    EXPECT_EQ(lines->seen[0].size(), OutputLines::kMaxLineBytes);
    EXPECT_EQ(lines->seen[1], "short");
  }
  EXPECT_EQ(out.seen[0].find_first_not_of('a'), std::string::npos);
  EXPECT_EQ(err.seen[0].find_first_not_of('b'), std::string::npos);
}

TEST(ToolRunnerTest, ChildOutputLinesAreBoundedToo) {
  std::mutex mutex;
  std::vector<std::size_t> sizes;
  std::promise<void> ended;
  auto child = ChildProcess::spawn({.program = "/bin/sh",
                                    .args = {"-c", "head -c 8388608 /dev/zero | tr '\\0' a; echo; printf tail"},
                                    .on_output =
                                        [&](std::string_view line) {
                                          std::lock_guard lock(mutex);
                                          sizes.push_back(line.size());
                                        },
                                    .on_exit = [&](const ChildExit&) { ended.set_value(); }});
  ASSERT_TRUE(child) << child.error();
  ended.get_future().wait();
  std::lock_guard lock(mutex);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{OutputLines::kMaxLineBytes, 4}));
}

TEST(ToolRunnerTest, LinesEndAsTheirKindSays) {
  struct Case {
    LineEnd ends;
    std::vector<std::string> lines;
  };
  const std::string bytes = "frame=1\rframe=2\r\nsaid\n\nlast";
  for (const auto& [ends, expected] : std::vector<Case>{
           {LineEnd::return_or_line_feed, {"frame=1", "frame=2", "said", "last"}},
           {LineEnd::line_feed, {"frame=1\rframe=2", "said", "last"}},
           {LineEnd::raw_line_feed, {"frame=1\rframe=2\r", "said", "", "last"}},
       }) {
    std::vector<std::string> seen;
    OutputLines lines(ends, [&](std::string_view line) { seen.emplace_back(line); });
    // Fed a byte at a time: a break split across reads still ends one line.
    for (char c : bytes) lines.feed(std::string_view(&c, 1));
    lines.finish();
    EXPECT_EQ(seen, expected) << static_cast<int>(ends);
  }

  // The same through a running tool: ffmpeg's progress on stderr, split at
  // carriage returns, every line handed on before the end is heard.
  Lines err;
  std::vector<std::string> at_end;
  ToolRun run = shell("printf 'frame=1\\rframe=2\\r\\nsaid\\n\\nlast' >&2");
  run.on_error_line = err.sink();
  run.on_end = [&] { at_end = err.seen; };
  auto end = run_tool(std::move(run), 30s);
  ASSERT_TRUE(end);
  EXPECT_EQ(at_end, (std::vector<std::string>{"frame=1", "frame=2", "said", "last"}));
}

TEST(ToolRunnerTest, TheEnvironmentCarriesTheUsersProxy) {
  ProxyEnvironment proxy;
  proxy.variables = {{"ALL_PROXY", "socks5h://127.0.0.1:9"}};
  ToolRun run = shell("printf %s \"$ALL_PROXY\"");
  run.environment = with_proxy(proxy);
  run.kept_output = KeptBytes::first(100);
  auto end = run_tool(std::move(run), 30s);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->output, "socks5h://127.0.0.1:9");
}

TEST(ToolRunnerTest, FfmpegStopsGracefullyOnQWithItsProgressRead) {
  auto ffmpeg = find_in_search_path("ffmpeg");
  if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
  auto cells = std::make_shared<ProgressCells>();
  auto started = RunningTool::start({.program = *ffmpeg,
                                     .args = {"-hide_banner", "-re", "-f", "lavfi", "-i", "sine=frequency=440",
                                              "-f", "null", "-"},
                                     .progress = std::make_shared<FfmpegStderrReader>(cells, 7),
                                     .pipe_input = true});
  ASSERT_TRUE(started) << started.error().message;
  RunningTool& tool = **started;
  // Read at its own pace ("-re"): its "time=" moves forward.
  while (cells->seconds.load() < 1.0 && tool.wait_until(RunningTool::Clock::now() + 100ms) != RunningTool::Wait::ended) {
  }
  ASSERT_GE(cells->seconds.load(), 1.0);
  EXPECT_TRUE(tool.progress_advance());

  auto exit = tool.stop_gracefully(5s);
  ASSERT_TRUE(exit) << "ffmpeg did not take its \"q\"";
  EXPECT_EQ(exit->code, 0);
  auto end = tool.end_within(5s);
  ASSERT_TRUE(end);
  // With a reader, the errors are its tail of whole lines.
  EXPECT_NE(end->errors.find("time="), std::string::npos);
  EXPECT_TRUE(end->errors.ends_with("\n"));
}

TEST(ToolRunnerTest, AToolThatTakesNoQIsKilled) {
  auto started = RunningTool::start({.program = "/bin/sh", .args = {"-c", "exec sleep 600"}, .pipe_input = true});
  ASSERT_TRUE(started);
  EXPECT_FALSE((*started)->stop_gracefully(200ms));
  auto end = (*started)->end_within(0ms);
  ASSERT_TRUE(end);
  ASSERT_TRUE(end->exit);
  EXPECT_EQ(end->exit->signal, SIGKILL);
}

}  // namespace tool_runner_test
}  // namespace zelmo::platform
