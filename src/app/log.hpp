#pragma once
// Desktop log records. Until the log files are set up, records go to
// standard error; every component logs through these functions.

#include <string_view>

namespace zelmo::app {

enum class LogLevel { Debug, Info, Warn, Error };

void log(LogLevel level, std::string_view text);
inline void log_info(std::string_view text) { log(LogLevel::Info, text); }
inline void log_warn(std::string_view text) { log(LogLevel::Warn, text); }
inline void log_error(std::string_view text) { log(LogLevel::Error, text); }

}  // namespace zelmo::app
