#pragma once
// plugin:http: the page's outgoing HTTP, through the desktop's HTTP client.

#include <chrono>
#include <string_view>

#include "commands/command_table.hpp"

namespace zelmo::webview::plugins {

// How long a page's fetch may wait: for the response head from the start,
// and on a body that stops arriving.
struct PageFetchLimits {
  std::chrono::milliseconds head_timeout{std::chrono::seconds(30)};
  std::chrono::seconds stall_timeout{30};
};

// The read of a body that passed the bound the page set (`maxBytes`),
// followed by " (<bound> bytes)".
inline constexpr std::string_view kBodyTooLarge = "The answer is larger than the page accepts";

void register_http_plugin(commands::CommandTable& table, PageFetchLimits limits = {});

}  // namespace zelmo::webview::plugins
