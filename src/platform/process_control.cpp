/*
 * Keeps the start arguments, the requested exit and the main loop's quit callback in one state
 * behind one mutex, and starts the program again through execv. The getters hand out copies, so
 * callers never hold a reference that needs the lock.
 */
#include "platform/process_control.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zelmo::platform {

namespace {

struct ProcessControl {
  std::mutex mutex;
  std::vector<std::string> arguments;
  std::optional<ExitRequest> request;
  std::function<void()> quit;
};

// Built on first use, so it does not depend on the order in which statics are initialised.
ProcessControl& control() {
  static ProcessControl state;
  return state;
}

}  // namespace

void set_process_arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc && argv[i]; ++i) arguments.emplace_back(argv[i]);
  std::lock_guard lock(control().mutex);
  control().arguments = std::move(arguments);
}

std::vector<std::string> process_arguments() {
  std::lock_guard lock(control().mutex);
  return control().arguments;
}

void record_exit_request(ExitRequest request) {
  std::lock_guard lock(control().mutex);
  control().request = request;
}

std::optional<ExitRequest> exit_request() {
  std::lock_guard lock(control().mutex);
  return control().request;
}

void set_main_loop_quit(std::function<void()> quit) {
  std::lock_guard lock(control().mutex);
  control().quit = std::move(quit);
}

void quit_main_loop() {
  // Copied under the lock and called after it is released: a callback that comes back into these
  // functions would otherwise lock the same mutex twice.
  std::function<void()> quit;
  {
    std::lock_guard lock(control().mutex);
    quit = control().quit;
  }
  if (quit) quit();
}

std::expected<void, std::string> restart_process() {
  std::vector<std::string> arguments = process_arguments();
  if (arguments.empty()) arguments.emplace_back("zelmo");
  std::vector<char*> argv;
  // These pointers lead into `arguments`, which must stay unchanged until execv has read them.
  for (auto& argument : arguments) argv.push_back(argument.data());
  // execv finds the end of the list by this null.
  argv.push_back(nullptr);
  // An AppImage runs from its own mount: the image file, which an update may
  // have replaced, is what starts again.
  const char* image = std::getenv("APPIMAGE");
  ::execv(image != nullptr && image[0] == '/' ? image : "/proc/self/exe", argv.data());
  return std::unexpected(std::string("restart failed: ") + std::strerror(errno));
}

}  // namespace zelmo::platform
