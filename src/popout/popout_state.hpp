#pragma once
// The pop-out player: a second mpv process with a borderless window of its
// own beside the main window, one at a time. Opening starts the process,
// connects to its socket, looks for its window, registers it and only then
// loads the stream; `popout-opened` and `popout-closed` (payload null) tell
// the page. Opens are serialised, and an open first ends the pop-out before
// it, so no displaced player keeps playing. The process is held by its pidfd
// for the instance's whole life: ending signals only our own child.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/app_handle.hpp"

namespace zelmo::platform {
class ChildProcess;
class IpcConnection;
}  // namespace zelmo::platform

namespace zelmo::popout {

class PopoutQueue;

struct PopoutTiming {
  std::chrono::milliseconds first_wait{1500};  // mpv makes its socket a moment after it starts
  int socket_attempts = 21;
  std::chrono::milliseconds socket_retry{300};
  int window_attempts = 10;
  std::chrono::milliseconds window_retry{300};
  std::chrono::milliseconds full_queue_wait{2000};
  std::chrono::milliseconds term_grace{2000};  // SIGTERM, then SIGKILL after this
};

struct PopoutInstance {
  pid_t pid = 0;
  std::uint64_t window = 0;  // 0: not found
  std::shared_ptr<platform::ChildProcess> process;
  std::shared_ptr<platform::IpcConnection> connection;
  std::shared_ptr<PopoutQueue> queue;  // none: the socket was never reached
  std::filesystem::path socket;
};

class PopoutMpvState {
 public:
  // `program` is looked up in PATH.
  explicit PopoutMpvState(std::string program = "mpv", PopoutTiming timing = {});
  ~PopoutMpvState();

  const std::string& program() const { return program_; }
  const PopoutTiming& timing() const { return timing_; }

  bool running() const;
  // The registered pop-out's queue, when it has one.
  std::shared_ptr<PopoutQueue> sender() const;
  // pid and window of the registered pop-out (both 0 when none).
  std::pair<pid_t, std::uint64_t> identity() const;
  // Stores a window found later, when `pid` is still the registered one.
  void remember_window(pid_t pid, std::uint64_t window);

  // Takes the registered instance out; none when nothing is registered.
  std::optional<PopoutInstance> take();
  // Takes it out only when it is the one of `pid` (its own process ended).
  std::optional<PopoutInstance> take_if(pid_t pid);
  // Registers `instance` unless a close came since `closes_seen` (the count
  // `closes()` gave at the open's start) or the program is ending; answers
  // whether it was registered. A live instance is never replaced: opens are
  // serialised.
  bool register_instance(PopoutInstance& instance, std::uint64_t closes_seen);
  std::uint64_t closes() const;
  void count_close();
  // At exit: no open registers from now on.
  void refuse_opens();

  // Held by an open from its start to its end.
  std::mutex& open_mutex() { return open_mutex_; }

 private:
  std::string program_;
  PopoutTiming timing_;
  mutable std::mutex mutex_;
  std::optional<PopoutInstance> instance_;
  std::uint64_t closes_ = 0;
  bool refusing_ = false;
  std::mutex open_mutex_;
};

// Ends an instance taken out of the registry: its queue and connection
// closed, SIGTERM to its process, SIGKILL after the grace time, its socket
// file removed.
void end_instance(PopoutInstance instance, std::chrono::milliseconds grace);

std::expected<void, std::string> popout_open(commands::AppHandle& app, PopoutMpvState& state, const std::string& url,
                                             bool always_on_top, const std::string& custom_params);
// Ends the registered pop-out, if any, and emits `popout-closed` in every case.
void terminate_popout(commands::AppHandle& app, PopoutMpvState& state);
// The end of the program: the pop-out goes with the other children, without
// an event.
void end_popout_at_exit(commands::AppHandle& app);

// Queues one player command for the registered pop-out; false when none with
// a socket is registered.
bool popout_send(PopoutMpvState& state, std::string_view name, const nlohmann::json& args);
std::expected<void, std::string> popout_set_always_on_top(commands::AppHandle& app, PopoutMpvState& state,
                                                          bool on_top);

}  // namespace zelmo::popout
