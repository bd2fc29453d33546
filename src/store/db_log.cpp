/*
 * Sends each database log line to the sink set by set_db_log_sink, or to the application log when
 * that std::function is empty.
 */
#include "store/db_log.hpp"

#include "app/log.hpp"

#include <mutex>
#include <string>
#include <utility>

namespace zelmo::store {
namespace {

std::mutex& sink_mutex() {
  static std::mutex mutex;
  return mutex;
}

LogSink& current_sink() {
  static LogSink sink;
  return sink;
}

app::LogLevel app_level(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return app::LogLevel::Debug;
    case LogLevel::info: return app::LogLevel::Info;
    case LogLevel::warn: return app::LogLevel::Warn;
    case LogLevel::error: return app::LogLevel::Error;
  }
  return app::LogLevel::Info;
}

}  // namespace

void db_log(LogLevel level, std::string_view line) {
  // The lock stays held while the sink runs, so a sink must not call back into db_log or
  // set_db_log_sink: std::mutex is not recursive.
  std::lock_guard lock(sink_mutex());
  if (auto& sink = current_sink()) {
    sink(level, line);
    return;
  }
  app::log(app_level(level), line);
}

LogSink set_db_log_sink(LogSink sink) {
  std::lock_guard lock(sink_mutex());
  return std::exchange(current_sink(), std::move(sink));
}

}  // namespace zelmo::store
