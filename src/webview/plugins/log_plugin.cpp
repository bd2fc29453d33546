// plugin:log: the page's log records, into the same targets as the desktop's.
// Where the record came from (location, file, line, keyValues) is not written.

#include <cstdint>
#include <string>

#include "base/log.hpp"
#include "webview/plugins/log_plugin.hpp"

namespace zelmo::webview::plugins {

namespace {

constexpr std::string_view kRendererTarget = "renderer";

// The facade drops debug records, so the page's debug lines would vanish while
// the user has asked for them: they are written at info instead.
bool debug_logging_enabled(const StoreRegistrySource& stores) {
  auto* registry = stores();
  if (!registry) return false;
  auto enabled = store::read_setting(*registry, "debugLoggingEnabled");
  return enabled && enabled->is_boolean() && enabled->get<bool>();
}

}  // namespace

void register_log_plugin(commands::CommandTable& table) {
  register_log_plugin(table, [] { return store::process_stores(); });
}

void register_log_plugin(commands::CommandTable& table, StoreRegistrySource stores) {
  table.add(
      "plugin:log|log", commands::CommandKind::Sync,
      [stores](std::uint8_t level, std::string message) {
        base::LogLevel written = level >= 5   ? base::LogLevel::error
                                : level == 4 ? base::LogLevel::warn
                                             : base::LogLevel::info;
        if (level <= 2 && !debug_logging_enabled(stores)) return;
        base::log_record(written, kRendererTarget, message);
      },
      commands::Arg<std::uint8_t>{"level"}, commands::Arg<std::string>{"message"});
}

}  // namespace zelmo::webview::plugins
