#pragma once
// The text rules for mpv's command-line options that every player of the
// desktop shares (the embedded engine, the external one, the pop-out): which
// option an entry sets, and which entries no player may be given.

#include <string>
#include <string_view>
#include <vector>

namespace zelmo::base {

// An entry without its leading dashes (any number, also none).
std::string_view without_option_dashes(std::string_view entry);

// The option name of an entry: after its leading dashes, up to "=" or a space.
std::string_view option_name(std::string_view entry);

// Whether `entry` sets option `name`: after its leading dashes it is the
// name, or the name followed by "=" or a space. Whole names only, so
// "--volume-max=150" does not set "volume".
bool names_option(std::string_view entry, std::string_view name);

// Drops malformed entries and the ones no engine can use, and folds every
// "--stream-lavf-o" entry into one (mpv keeps only the last such entry, so
// several would silently replace each other).
std::vector<std::string> filter_mpv_args(std::vector<std::string> list);

// Whether a live player property may be set from the page: not one that makes
// the player write a file, open a socket, load a script or configuration, or
// hand options to a program it starts (the page's rights stop at playing).
// An "options/" or "file-local-options/" prefix names the same option.
bool page_may_set_player_property(std::string_view name);

inline constexpr std::string_view kPlayerPropertyRefusal = "This player property cannot be set from the page";

}  // namespace zelmo::base
