#pragma once
// The scripts the desktop hands the embedded Jellyfin client: the text that
// starts every top-level document (three globals, then the hook script), the
// calls into the hook's functions, and the device name the client introduces
// itself with.

#include <string>
#include <string_view>

namespace zelmo::jellyfin {

// `text` as a double-quoted script string: backslash, double quote, line
// feed, carriage return and tab escaped, in that order; nothing else changed.
std::string script_string(std::string_view text);

// window.__ZELMO_DEBUG_LOGGING__, __ZELMO_APP_VERSION__ and
// __ZELMO_DEVICE_NAME__, one assignment a line, then `hook` unchanged.
std::string embed_init_script(bool debug_logging, std::string_view version, std::string_view device_name,
                              std::string_view hook);

// The hook script from the embedded assets; empty while the build has none.
std::string hook_script();

// Scripts that do nothing while the hook is not loaded.
std::string nav_script(std::string_view action);
inline constexpr std::string_view kReenableScript = "window.__zelmoJfReenable && window.__zelmoJfReenable()";
std::string debug_logging_script(bool enabled);

// The first candidate that is not blank: the host name, COMPUTERNAME,
// HOSTNAME, then "Zelmo". A candidate is returned as read, untrimmed.
std::string machine_name();
// The same rule over given candidates (the host name first).
std::string first_named(std::initializer_list<const char*> candidates);

}  // namespace zelmo::jellyfin
