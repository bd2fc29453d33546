/*
 * Subscribes to a fixed list of event names on a hub and keeps every delivery, with its arrival
 * time, in one vector. Each delivery is appended under a mutex and wakes the waiting test, which
 * can block for a name, read copies of what came, or clear the log before its next step.
 */
#pragma once
// Every player event a test hears, in the order it was emitted.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/events.hpp"

namespace zelmo::testing {

constexpr const char* kPlayerEvents[] = {"mpv-ready",      "mpv-status",       "mpv-file-loaded",
                                         "mpv-end-file",   "mpv-end-file-error", "mpv-stream-ended",
                                         "mpv-http-error", "mpv-seek",         "mpv-playback-restart",
                                         "timeshift-update", "mpv-error",       "mpv-terminated"};

class EventLog {
 public:
  struct Event {
    std::string name;
    nlohmann::json payload;
    std::chrono::steady_clock::time_point at;
  };

  // The listeners hold `this`, so no event may be delivered once the log is destroyed.
  explicit EventLog(commands::EventHub& hub) {
    for (const char* name : kPlayerEvents) {
      hub.listen_desktop(name, [this, name = std::string(name)](const nlohmann::json& payload) {
        std::lock_guard lock(mutex_);
        events_.push_back({name, payload, std::chrono::steady_clock::now()});
        changed_.notify_all();
      });
    }
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<Event> named(std::string_view name) const {
    std::vector<Event> out;
    // `events()` locks and copies; holding the mutex here as well would deadlock.
    for (auto& e : events())
      if (e.name == name) out.push_back(e);
    return out;
  }
  // Events already logged count too, so clear first to wait for a fresh one.
  bool wait_for(std::string_view name, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      return std::any_of(events_.begin(), events_.end(), [&](const Event& e) { return e.name == name; });
    });
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

}  // namespace zelmo::testing
