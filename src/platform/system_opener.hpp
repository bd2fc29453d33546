#pragma once
// The desktop session's own openers: the default handler of a URI (the
// browser for a web link, the file manager for a folder) and the file
// manager's "show this item" over D-Bus. Neither waits for the program that
// opens the thing. Which texts may reach them is the caller's rule.

#include <expected>
#include <string>
#include <vector>

namespace zelmo::platform {

// Launches the handler registered for `uri` (mimeapps.list, the desktop
// entries); the error is GIO's text.
std::expected<void, std::string> launch_default_for_uri(const std::string& uri);

// org.freedesktop.FileManager1.ShowItems on the session bus with these
// file:// URIs; fails when no bus or no file manager answers.
std::expected<void, std::string> show_items_in_file_manager(const std::vector<std::string>& uris);

// The file:// URI of an absolute path, percent-encoded as GLib does.
std::expected<std::string, std::string> file_uri(const std::string& path);

}  // namespace zelmo::platform
