/*
 * Construction replaces the log sink with one that stores each line and its level, and destruction
 * puts the former sink back. Lines are not passed on to the former sink meanwhile. Nested
 * instances must end in reverse order, or an older sink is restored too early.
 */
#pragma once
// What was logged while it lives.

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/log.hpp"

namespace zelmo::testing {

class LogLines {
 public:
  LogLines() {
    previous_ = base::set_log_sink([this](base::LogLevel level, std::string_view line) {
      std::lock_guard lock(mutex_);
      // The view is copied, as it need not outlive the call.
      lines_.push_back({level, std::string(line)});
    });
  }
  ~LogLines() { base::set_log_sink(std::move(previous_)); }
  // The installed sink holds `this`, so the object has to stay where it is.
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  bool has(base::LogLevel level, std::string_view part) const {
    std::lock_guard lock(mutex_);
    // The level must match exactly; an empty `part` is found in every line and so tests the level
    // alone.
    for (const auto& [at, text] : lines_)
      if (at == level && text.find(part) != std::string::npos) return true;
    return false;
  }
  std::size_t count(base::LogLevel level, std::string_view part) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [at, text] : lines_)
      if (at == level && text.find(part) != std::string::npos) ++n;
    return n;
  }
  bool any_at_or_above(base::LogLevel level, std::string_view part) const {
    std::lock_guard lock(mutex_);
    for (const auto& [at, text] : lines_)
      if (at >= level && text.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<base::LogLevel, std::string>> lines_;
  base::LogSink previous_;
};

}  // namespace zelmo::testing
