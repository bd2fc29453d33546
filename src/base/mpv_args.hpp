#pragma once
// The text rules for mpv's command-line options that every player of the
// desktop shares (the embedded engine, the external one, the pop-out): which
// option an entry sets, and which entries no engine can use. What the page
// may set at all is base/player_option_rule.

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

}  // namespace zelmo::base
