#pragma once
// The one place where the database layer writes its log lines ("[DVR DB]",
// "[DVR Setup]", the bulk writers' summaries). Lines go to the application's
// log; tests replace the sink through `set_db_log_sink` to read what was logged.

#include <functional>
#include <string_view>

namespace zelmo::store {

enum class LogLevel { debug, info, warn, error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

void db_log(LogLevel level, std::string_view line);

// Replaces the sink and answers the previous one; an empty sink restores
// the application's log.
LogSink set_db_log_sink(LogSink sink);

}  // namespace zelmo::store
