// plugin:log: the page's log records, into the same targets as the desktop's.
// Where the record came from (location, file, line, keyValues) is not written.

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

// One page record stays one line of the log: a line break or any other
// control character in the page's text is written as an escape, so a page
// cannot append lines that read as records of another module. UTF-8 text
// passes as it is (the C1 controls aside).
std::string escape_control_characters(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      auto code = static_cast<unsigned char>(text[++i]);
      out.append("\\u{").push_back(kHex[code >> 4]);
      out.push_back(kHex[code & 0xF]);
      out.push_back('}');
    } else if (c == '\n') {
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (c == '\t') {
      out.append("\\t");
    } else if (c < 0x20 || c == 0x7F) {
      out.append("\\x").push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace

void register_log_plugin(commands::CommandTable& table) {
  table.add(
      "plugin:log|log", commands::CommandKind::Sync,
      [](std::uint8_t level, std::string message, commands::AppHandle& app) {
        base::LogLevel written = level >= 5   ? base::LogLevel::error
                                : level == 4 ? base::LogLevel::warn
                                             : base::LogLevel::info;
        if (level <= 2 && !debug_logging_enabled(app)) return;
        base::log_record(written, kRendererTarget, escape_control_characters(message));
      },
      commands::Arg<std::uint8_t>{"level"}, commands::Arg<std::string>{"message"}, commands::AppArg{});
}

}  // namespace zelmo::webview::plugins
