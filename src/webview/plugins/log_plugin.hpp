#pragma once
// plugin:log: the page's log records, into the desktop's log targets.

#include <cstddef>
#include <string>
#include <string_view>

#include "commands/command_table.hpp"
#include "store/settings_store.hpp"

namespace zelmo::webview::plugins {

// A page's log record keeps its first kMaxPageLogLineBytes bytes (never half
// a character); the rest is dropped with the mark " [... <n> more bytes cut]".
// The command runs on the window's main thread, so a record costs the same
// however much the page sends, and every pass over it (escaping, redaction)
// runs over the kept part alone.
inline constexpr std::size_t kMaxPageLogLineBytes = 16 * 1024;

// The record as it is kept.
std::string cut_page_log_line(std::string_view message);

// `debugLoggingEnabled` is read from the settings store (the managed state
// `store::StoreRegistry`); without it debug lines are dropped.
void register_log_plugin(commands::CommandTable& table);

}  // namespace zelmo::webview::plugins
