#pragma once
// The one way the desktop runs a media tool (ffmpeg, yt-dlp): started from
// an argument vector on the child-process layer (never a shell), its output
// collected with bounds while it runs, and its end told apart: an exit, the
// time running out, a stop the caller asked for, or a start that failed.
//
//   auto ffmpeg = platform::find_ffmpeg_here();           // the locators
//   auto run = platform::run_tool({.program = *ffmpeg, .args = {...}}, 30s);
//   if (!run) ...run.error().message...                   // "Failed to spawn ..."
//   else if (run->kind == ToolEnd::Kind::timed_out) ...   // killed and reaped
//   else use run->exit, run->errors (the end of stderr)
//
// A caller with its own loop (a download's events, a recording's schedule
// row) starts a RunningTool, hears lines as they come and ends it with
// kill() or stop_gracefully(). Every handler runs on the child's watch
// thread; a tool is always reaped before its end is answered.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/ffmpeg_progress.hpp"
#include "platform/output_lines.hpp"
#include "platform/proxy_environment.hpp"

namespace zelmo::platform {

// What is kept of one output stream: nothing, its first `bytes` or its last
// `bytes`. Where a tool says why it failed, the end is kept; where it
// describes its input first (ffmpeg's report on its streams), the start.
struct KeptBytes {
  enum class Part { start, end };
  std::size_t bytes = 0;
  Part part = Part::end;
  static KeptBytes first(std::size_t bytes) { return {bytes, Part::start}; }
  static KeptBytes last(std::size_t bytes) { return {bytes, Part::end}; }
};

struct ToolRun {
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program name
  // "NAME=value" entries; none: ours. with_proxy() gives ours with the
  // user's proxy.
  std::optional<std::vector<std::string>> environment;
  KeptBytes kept_output;  // stdout; its bytes are counted in any case
  KeptBytes kept_errors;  // stderr
  // stdout's lines as they come ("\n" ends one, empty ones are passed over).
  std::function<void(std::string_view line)> on_output_line;
  // stderr's lines as they come, ended as `error_line_end` says.
  std::function<void(std::string_view line)> on_error_line;
  LineEnd error_line_end = LineEnd::return_or_line_feed;
  // ffmpeg's progress reader, fed with stderr; its tail is then the run's
  // `errors`. Read it through the RunningTool while the tool runs.
  std::shared_ptr<FfmpegStderrReader> progress;
  // Once, after the tool was reaped and its output read to the end (the
  // last lines were handed on before).
  std::function<void()> on_end;
  // A pipe to stdin, for ffmpeg's "q" (stop_gracefully).
  bool pipe_input = false;
  // SIGKILL when the starting thread ends (ChildSpec::die_with_parent).
  bool die_with_parent = true;
};

// This process's environment with the user's proxy variables.
std::vector<std::string> with_proxy(const ProxyEnvironment& proxy);

struct ToolSpawnFailure {
  std::string message;  // "Failed to spawn <program>: <reason>"
  std::string reason;   // the system's text alone
};

struct ToolEnd {
  enum class Kind { exited, timed_out, cancelled };
  Kind kind = Kind::exited;
  // Set once the tool was reaped, which a kill makes happen at once.
  std::optional<ChildExit> exit;
  std::string output;  // what kept_output keeps
  std::uint64_t output_bytes = 0;
  // What kept_errors keeps; with a progress reader, its tail (redacted).
  std::string errors;

  bool exited_zero() const { return kind == Kind::exited && exit && exit->code == 0; }
};

class RunningTool {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a killed tool is waited for; the system reaps it at once, so
  // this only bounds a wait that would otherwise never end.
  static constexpr std::chrono::seconds kKilledExitWait{10};

  static std::expected<std::shared_ptr<RunningTool>, ToolSpawnFailure> start(ToolRun run);

  enum class Wait { ended, time_up, woken };
  // Until the tool has ended (reaped, output read to the end), `until`, or a
  // stop asked on `wake`; nothing is done to the tool.
  Wait wait_until(Clock::time_point until, std::stop_token wake = {});
  // The end once it has come, waiting up to `timeout` for it.
  std::optional<ToolEnd> end_within(std::chrono::milliseconds timeout);

  // Kills it and waits until it is reaped; the end, marked `why`.
  ToolEnd kill(ToolEnd::Kind why = ToolEnd::Kind::cancelled);
  // ffmpeg's own stop: "q" on stdin lets it finish its file. The exit when it
  // ended within `grace`; otherwise it is killed and reaped, and nothing is
  // answered.
  std::optional<ChildExit> stop_gracefully(std::chrono::milliseconds grace);

  // When the progress reader's "time=" first and last moved forward.
  std::optional<FfmpegStderrReader::Advance> progress_advance() const;
  // For tables of running tools that signal or kill it themselves.
  const std::shared_ptr<ChildProcess>& process() const { return process_; }

 private:
  struct Collected;
  RunningTool(std::shared_ptr<ChildProcess> process, std::shared_ptr<Collected> collected)
      : process_(std::move(process)), collected_(std::move(collected)) {}
  ToolEnd end_now(ToolEnd::Kind kind);

  std::shared_ptr<ChildProcess> process_;
  std::shared_ptr<Collected> collected_;
};

// Starts the tool and waits for its end, at most `limit` (none: no limit)
// and until a stop is asked on `stop`: a tool still running then is killed
// and reaped, and the end says timed_out or cancelled.
std::expected<ToolEnd, ToolSpawnFailure> run_tool(ToolRun run, std::optional<std::chrono::milliseconds> limit,
                                                  std::stop_token stop = {});

}  // namespace zelmo::platform
