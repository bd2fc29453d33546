// plugin:log: the page's log records, into the same targets as the desktop's.
// Where the record came from (location, file, line, keyValues) is not written.

#include <cstdint>
#include <string>

#include "app/log.hpp"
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

void register_log_plugin(app::CommandTable& table) {
  register_log_plugin(table, [] { return store::process_stores(); });
}

void register_log_plugin(app::CommandTable& table, StoreRegistrySource stores) {
  table.add(
      "plugin:log|log", app::CommandKind::Sync,
      [stores](std::uint8_t level, std::string message) {
        app::LogLevel written = level >= 5   ? app::LogLevel::Error
                                : level == 4 ? app::LogLevel::Warn
                                             : app::LogLevel::Info;
        if (level <= 2 && !debug_logging_enabled(stores)) return;
        app::log_record(written, kRendererTarget, message);
      },
      app::Arg<std::uint8_t>{"level"}, app::Arg<std::string>{"message"});
}

}  // namespace zelmo::webview::plugins
