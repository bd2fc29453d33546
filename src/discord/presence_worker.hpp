#pragma once
// The one thread that talks to Discord. Each pass of about half a second it
// publishes the latest pending presence when it changed since the last
// publication: changes between two passes merge into one frame. While the
// feature is on and Discord is not there it tries once every two seconds;
// turning it off clears the activity, closes 150 ms later and lets the socket
// go.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "commands/app_handle.hpp"
#include "discord/discord_ipc.hpp"
#include "discord/discord_state.hpp"

namespace zelmo::discord {

struct PresenceTimings {
  std::chrono::milliseconds pass{500};
  std::chrono::milliseconds connect_retry{2000};
  std::chrono::milliseconds clear_to_close{150};
};

class PresenceWorker {
 public:
  // Starts the thread; it runs until the worker is destroyed.
  PresenceWorker(std::shared_ptr<DiscordState> state, SocketChecks checks = {}, PresenceTimings timings = {});
  ~PresenceWorker();
  PresenceWorker(const PresenceWorker&) = delete;
  PresenceWorker& operator=(const PresenceWorker&) = delete;

 private:
  void run();
  // Waits `how_long`; false when the worker is being stopped.
  bool wait(std::chrono::milliseconds how_long);

  std::shared_ptr<DiscordState> state_;
  SocketChecks checks_;
  PresenceTimings timings_;
  std::mutex stop_lock_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
  std::thread thread_;
};

// Start-up: manages the state (with the build's application id, or the one a
// test run names) and, when there is an application id, starts the worker
// for the life of the program.
void start_discord_presence(commands::AppHandle& app, std::optional<std::string> application_id_override);

// The main window closed for good: nothing more is published.
void discord_disable_on_window_event(commands::AppHandle& app);

}  // namespace zelmo::discord
