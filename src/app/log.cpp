#include "app/log.hpp"

#include <cstdio>
#include <mutex>

namespace zelmo::app {

void log(LogLevel level, std::string_view text) {
  static std::mutex mutex;
  const char* name = level == LogLevel::Debug  ? "DEBUG"
                     : level == LogLevel::Info ? "INFO"
                     : level == LogLevel::Warn ? "WARN"
                                               : "ERROR";
  std::lock_guard lock(mutex);
  std::fprintf(stderr, "%s %.*s\n", name, static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

}  // namespace zelmo::app
