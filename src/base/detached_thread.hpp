#pragma once
// Work that outlives the call that starts it (an index build after a write
// has answered), on a thread of its own that nobody joins.

#include <pthread.h>

#include <expected>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

namespace zelmo::base {

// Starts `work` on a detached thread under `name` (the system keeps 15 bytes
// of it; the log lines keep the long one). The system's reason when it cannot.
inline std::expected<void, std::string> start_detached_thread(const char* name, std::function<void()> work) {
  try {
    std::thread thread(std::move(work));
    pthread_setname_np(thread.native_handle(), name);
    thread.detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

}  // namespace zelmo::base
