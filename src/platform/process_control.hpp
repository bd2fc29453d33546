#pragma once
// How the process ends when the page asks: the arguments it started with (to
// start again with the same ones), the exit or restart that was asked for,
// and the way to leave the main loop, which the program's entry registers
// since only it knows which loop runs.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelmo::platform {

// Kept from main's argv before any other thread exists.
void set_process_arguments(int argc, char** argv);
std::vector<std::string> process_arguments();

struct ExitRequest {
  enum class Kind { Exit, Restart };
  Kind kind = Kind::Exit;
  int code = 0;
};

// The last request wins: an exit asked after a restart replaces it.
void record_exit_request(ExitRequest request);
std::optional<ExitRequest> exit_request();

// What leaves the running main loop; called on the main thread.
void set_main_loop_quit(std::function<void()> quit);
// Runs the registered quit, if any (on the main thread).
void quit_main_loop();

// Replaces the process with a new run of the same program and arguments.
// Answers only when that failed.
std::expected<void, std::string> restart_process();

}  // namespace zelmo::platform
