/*
 * Runs a child process, collects its output within bounds and lets another thread wait for its
 * end. start() ties the child's handlers to one shared Collected, which they fill under its mutex
 * and whose condition variable tells waiters of the end. The waiting side reads that record
 * through wait_until() and end_now(), while kill() and stop_gracefully() act on the process
 * itself. run_tool() joins these steps into one blocking call.
 */
#include "platform/tool_runner.hpp"

#include <algorithm>

extern char** environ;

namespace zelmo::platform {

namespace {

// Appends within the bound. The end is trimmed only once it holds twice the
// bound, so that a long run does not move its tail at every read.
void keep(std::string& kept, KeptBytes rule, std::string_view bytes) {
  if (rule.bytes == 0) return;
  if (rule.part == KeptBytes::Part::start) {
    // With a bound of 100 and 90 bytes kept, a read of 30 adds 10; once full, the length comes to
    // 0 and nothing more is added.
    kept.append(bytes.substr(0, rule.bytes - std::min(rule.bytes, kept.size())));
    return;
  }
  kept.append(bytes);
  // With a bound of 100 the text may grow to 200; the read that takes it past that cuts it to the
  // newest 100.
  if (kept.size() > 2 * rule.bytes) kept.erase(0, kept.size() - rule.bytes);
}

std::string kept_text(const std::string& kept, KeptBytes rule) {
  // Between trims keep() may hold up to twice the bound, so the exact cut is made here.
  if (rule.part == KeptBytes::Part::end && kept.size() > rule.bytes) return kept.substr(kept.size() - rule.bytes);
  return kept;
}

// Far enough to mean "no limit", near enough for every clock conversion.
RunningTool::Clock::time_point far_future() { return RunningTool::Clock::now() + std::chrono::hours(24 * 365); }

}  // namespace

// Written on the watch thread, read by the waiting one; the line splitters
// are the watch thread's alone.
struct RunningTool::Collected {
  explicit Collected(const ToolRun& run)
      : kept_output(run.kept_output),
        kept_errors(run.kept_errors),
        progress(run.progress),
        output_lines(LineEnd::line_feed, run.on_output_line),
        error_lines(run.error_line_end, run.on_error_line),
        splits_output(static_cast<bool>(run.on_output_line)),
        splits_errors(static_cast<bool>(run.on_error_line)),
        on_end(run.on_end) {}

  mutable std::mutex mutex;
  std::condition_variable_any changed;
  bool ended = false;
  std::optional<ChildExit> exit;
  std::string output;
  std::uint64_t output_bytes = 0;
  std::string errors;

  const KeptBytes kept_output;
  const KeptBytes kept_errors;
  const std::shared_ptr<FfmpegStderrReader> progress;
  OutputLines output_lines;
  OutputLines error_lines;
  const bool splits_output;
  const bool splits_errors;
  std::function<void()> on_end;

  void took_output(std::string_view bytes) {
    {
      std::lock_guard lock(mutex);
      output_bytes += bytes.size();
      keep(output, kept_output, bytes);
    }
    // Outside the lock, because the line handler is the caller's code and may call a RunningTool
    // method that takes this mutex.
    if (splits_output) output_lines.feed(bytes);
  }
  void took_errors(std::string_view bytes) {
    {
      std::lock_guard lock(mutex);
      // Fed under the lock because progress_advance() and end_now() read the same reader from
      // other threads.
      if (progress) progress->feed(bytes);
      keep(errors, kept_errors, bytes);
    }
    if (splits_errors) error_lines.feed(bytes);
  }
  void finished(const ChildExit& child_exit) {
    // The splitters finish before `ended` is set, so a waiter wakes only after the last lines were
    // handed on.
    if (splits_output) output_lines.finish();
    if (splits_errors) error_lines.finish();
    {
      std::lock_guard lock(mutex);
      if (progress) progress->finish();
      exit = child_exit;
      ended = true;
    }
    changed.notify_all();
    if (on_end) on_end();
  }
};

std::vector<std::string> with_proxy(const ProxyEnvironment& proxy) { return child_environment(environ, proxy); }

std::expected<std::shared_ptr<RunningTool>, ToolSpawnFailure> RunningTool::start(ToolRun run) {
  // Made before the moves below, while `run` is still whole. The handlers hold this pointer too,
  // so the record outlives a RunningTool that goes first.
  auto collected = std::make_shared<Collected>(run);
  ChildSpec spec{
      .program = run.program.string(),
      .args = std::move(run.args),
      .environment = std::move(run.environment),
      .on_output = {},
      .on_exit = [collected](const ChildExit& exit) { collected->finished(exit); },
      .on_error_bytes = [collected](std::string_view bytes) { collected->took_errors(bytes); },
      .on_output_bytes = [collected](std::string_view bytes) { collected->took_output(bytes); },
      .pipe_input = run.pipe_input,
      .die_with_parent = run.die_with_parent,
  };
  // Built before `spec` is moved away. "Failed to spawn /bin/x: not found" gives the reason "not
  // found"; a message without the prefix is taken whole.
  const std::string prefix = "Failed to spawn " + spec.program + ": ";
  auto spawned = ChildProcess::spawn(std::move(spec));
  if (!spawned) {
    const std::string& message = spawned.error();
    return std::unexpected(ToolSpawnFailure{
        .message = message, .reason = message.starts_with(prefix) ? message.substr(prefix.size()) : message});
  }
  return std::shared_ptr<RunningTool>(new RunningTool(std::move(*spawned), std::move(collected)));
}

RunningTool::Wait RunningTool::wait_until(Clock::time_point until, std::stop_token wake) {
  std::unique_lock lock(collected_->mutex);
  // The predicate has the last word: a tool that has ended counts as ended even if a stop was
  // asked or the time ran out too.
  if (collected_->changed.wait_until(lock, wake, until, [&] { return collected_->ended; })) return Wait::ended;
  return wake.stop_requested() ? Wait::woken : Wait::time_up;
}

std::optional<ToolEnd> RunningTool::end_within(std::chrono::milliseconds timeout) {
  if (wait_until(Clock::now() + timeout) != Wait::ended) return std::nullopt;
  return end_now(ToolEnd::Kind::exited);
}

// A snapshot that also works before the end: `exit` is then empty and the texts hold what came so
// far. `kind` is the caller's word, not derived from the exit.
ToolEnd RunningTool::end_now(ToolEnd::Kind kind) {
  std::lock_guard lock(collected_->mutex);
  ToolEnd end{.kind = kind,
              .exit = collected_->exit,
              .output = kept_text(collected_->output, collected_->kept_output),
              .output_bytes = collected_->output_bytes,
              .errors = collected_->progress ? collected_->progress->tail()
                                             : kept_text(collected_->errors, collected_->kept_errors)};
  return end;
}

ToolEnd RunningTool::kill(ToolEnd::Kind why) {
  process_->kill();
  // The result is passed over: if this wait runs out, an end is still answered, only without an
  // exit.
  wait_until(Clock::now() + kKilledExitWait);
  return end_now(why);
}

std::optional<ChildExit> RunningTool::stop_gracefully(std::chrono::milliseconds grace) {
  std::optional<ChildExit> exit;
  if (process_->write_input("q\n")) exit = process_->wait_for(grace);
  process_->close_input();
  if (!exit) kill();
  return exit;
}

std::optional<FfmpegStderrReader::Advance> RunningTool::progress_advance() const {
  std::lock_guard lock(collected_->mutex);
  return collected_->progress ? collected_->progress->advance() : std::nullopt;
}

std::expected<ToolEnd, ToolSpawnFailure> run_tool(ToolRun run, std::optional<std::chrono::milliseconds> limit,
                                                  std::stop_token stop) {
  auto tool = RunningTool::start(std::move(run));
  if (!tool) return std::unexpected(std::move(tool.error()));
  const auto deadline = limit ? RunningTool::Clock::now() + *limit : RunningTool::Clock::time_point{};
  while (true) {
    switch ((*tool)->wait_until(limit ? deadline : far_future(), stop)) {
      case RunningTool::Wait::ended:
        // `ended` is never reset, so a wait of zero finds it again and value() has an end to give.
        return (*tool)->end_within(std::chrono::milliseconds(0)).value();
      case RunningTool::Wait::woken:
        return (*tool)->kill(ToolEnd::Kind::cancelled);
      case RunningTool::Wait::time_up:
        if (limit) return (*tool)->kill(ToolEnd::Kind::timed_out);
        break;
    }
  }
}

}  // namespace zelmo::platform
