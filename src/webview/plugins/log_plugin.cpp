// plugin:log: the page's log records, into the same targets as the desktop's.
// Where the record came from (location, file, line, keyValues) is not written,
// and a record longer than kMaxPageLogLineBytes is cut.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/log.hpp"
#include "webview/plugins/log_plugin.hpp"

namespace zelmo::webview::plugins {

namespace {

constexpr std::string_view kRendererTarget = "renderer";

// The facade drops debug records, so the page's debug lines would vanish while
// the user has asked for them: they are written at info instead.
bool debug_logging_enabled(commands::AppHandle& app) {
  auto registry = app.states().try_get<store::StoreRegistry>();
  if (!registry) return false;
  auto enabled = store::read_setting(*registry, "debugLoggingEnabled");
  return enabled && enabled->is_boolean() && enabled->get<bool>();
}

}  // namespace

std::string cut_page_log_line(std::string_view message) {
  if (message.size() <= kMaxPageLogLineBytes) return std::string(message);
  std::size_t kept = kMaxPageLogLineBytes;
  // Back to the start of the character the bound falls in.
  while (kept > 0 && (static_cast<unsigned char>(message[kept]) & 0xC0) == 0x80) --kept;
  std::string line(message.substr(0, kept));
  line.append(" [... ").append(std::to_string(message.size() - kept)).append(" more bytes cut]");
  return line;
}

void register_log_plugin(commands::CommandTable& table) {
  table.add(
      "plugin:log|log", commands::CommandKind::Sync,
      [](std::uint8_t level, std::string message, commands::AppHandle& app) {
        base::LogLevel written = level >= 5   ? base::LogLevel::error
                                : level == 4 ? base::LogLevel::warn
                                             : base::LogLevel::info;
        if (level <= 2 && !debug_logging_enabled(app)) return;
        base::log_record(written, kRendererTarget, base::escape_control_characters(cut_page_log_line(message)));
      },
      commands::Arg<std::uint8_t>{"level"}, commands::Arg<std::string>{"message"}, commands::AppArg{});
}

}  // namespace zelmo::webview::plugins
