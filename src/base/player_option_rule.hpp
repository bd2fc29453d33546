#pragma once
// The one rule for every player option or property text the page hands the
// desktop: start options (`init_mpv`), the stored option settings, the
// pop-out's options and every live property write, on every engine. Only the
// options the screens need pass, each with the form of value it takes; the
// rest (anything that loads a script or a configuration, opens a socket,
// names a program, reads or writes a local file, or an option that is simply
// not known here) is refused, in whatever spelling it comes: "--x", "x",
// "options/x", "file-local-options/x", the list forms "x-append", "x-add",
// "x-set"... (which are not on the list), and profiles only among mpv's own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelmo::base {

inline constexpr std::string_view kPlayerOptionRefusal = "This player option cannot be set from the page: ";

// The refusal of option `name` (any spelling above) with `value` (none when
// the entry carries no value, as "--no-border" or "--fs"), or nothing when it
// passes.
std::optional<std::string> refuse_page_player_option(std::string_view name, std::optional<std::string_view> value);

// The same for one start entry, "--name=value" (or "--name value", as the
// embedded engine also reads it, or "--name").
std::optional<std::string> refuse_page_player_entry(std::string_view entry);

// The same for a live property write; a flag or a number is judged by its
// text as mpv reads it ("yes"/"no", decimal), any other JSON type is refused.
std::optional<std::string> refuse_page_player_property(std::string_view name, const nlohmann::json& value);

// The first refusal among `entries`, or nothing when every one passes.
std::optional<std::string> refuse_page_player_entries(const std::vector<std::string>& entries);

// `entries` without those the rule refuses, each dropped one logged under
// `component` ("[MPV]"): for lists read back from the settings file, where
// an entry of an older file is no reason to refuse playing.
std::vector<std::string> keep_page_allowed_entries(std::vector<std::string> entries, std::string_view component);

// Whether the property (any spelling) is one the page may write at all,
// whatever the value.
bool page_may_set_player_property(std::string_view name);

}  // namespace zelmo::base
