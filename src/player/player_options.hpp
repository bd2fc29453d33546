#pragma once
// The mpv option list: the user's settings turned into "--name=value" texts,
// the page's arguments merged in, and the entries no engine may get filtered
// out. Later entries override earlier ones in mpv, so the order matters.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/mpv_args.hpp"

namespace zelmo::store {
class StoreRegistry;
}

namespace zelmo::player {

using Json = nlohmann::json;
using OptionList = std::vector<std::string>;

// The smallest time-shift buffer the settings screen offers (16 MiB); a
// stored size below it is no choice of the user's and gets the default.
inline constexpr std::int64_t kMinTimeshiftCacheBytes = 16LL * 1024 * 1024;
inline constexpr std::int64_t kDefaultTimeshiftCacheBytes = 1073741824;

using base::names_option;
using base::option_name;

// The list that the settings file's content asks for. `root` is the whole
// store (its "settings" object first, the top level for older stores);
// `support_mode_env` is the value of ZELMO_SUPPORT_MODE, when set.
OptionList build_mpv_args(const Json& root, std::optional<std::string_view> support_mode_env);
// The same from the application's settings store; an empty list when the
// store cannot be opened.
OptionList build_mpv_args(store::StoreRegistry& stores);

// `received` merged into `base`: each received entry replaces every entry of
// the same option and is appended at the end.
OptionList merge_mpv_args(OptionList base, const OptionList& received);

using base::filter_mpv_args;

// What an engine starts with: `received` (the page's entries, judged whole
// before) merged into `stored` (the list the settings give), filtered, and
// every entry the page may not set dropped: the stored option texts were
// written by the page in older settings files, and an entry of those is no
// reason to refuse playing.
OptionList engine_start_options(OptionList stored, const OptionList& received);

// The shortest decimal text of `value` that reads back the same, never in
// exponent form ("5400", "12.25", "-1").
std::string plain_number(double value);

bool mpv_args_have_ytdl_path(const OptionList& list);

// The picture-quality profile applied as live properties before each load:
// (property, value) pairs, empty for "balanced" and unknown names.
std::vector<std::pair<std::string, std::string>> live_quality_table(std::string_view profile);

// One list entry as the embedded engine sets it: trimmed, comments skipped,
// dashes removed, split at "=" (else at a space; else the value is "yes").
std::optional<std::pair<std::string, std::string>> parse_option_entry(std::string_view entry);

}  // namespace zelmo::player
