#pragma once
// Handing things to the desktop session: a web link to the browser, a file to
// the file manager (shown selected), the log folder. Only web and mail links
// reach the system's handler: any other scheme (file://, smb://, a custom
// one from addon or sports data) or a bare path could make the handler run a
// local program or desktop entry.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zelmo::external {

// http, https and mailto pass; anything else is
// "Refused to open URL with scheme '<scheme>'" (empty for none).
std::expected<void, std::string> check_external_url(std::string_view url);

// Asks the session to open `target` with its default handler, without
// waiting: an existing folder (absolute path) in the file manager, else a
// link that passes check_external_url. Errors are the handler's own text.
std::expected<void, std::string> open_with_system_handler(const std::string& target);

// The commands' work, with their failure texts.
std::expected<void, std::string> open_external_url(const std::string& url);
std::expected<void, std::string> open_file_location(const std::string& file_path);
std::expected<void, std::string> open_log_folder();

}  // namespace zelmo::external
