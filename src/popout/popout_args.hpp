#pragma once
// What the pop-out player is started with: the user's parameter lines (one
// option per line), the hardware-decoding and video-output defaults put in
// front of them, and the fixed arguments before everything. The stream's URL
// and the proxy never go on the command line (anyone on the machine can read
// it in /proc): both reach the player over its socket once it is up.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelmo::popout {

using OptionList = std::vector<std::string>;

// The parameter text cut at line feeds (a carriage return before one belongs
// to the break), each line trimmed of white space, empty lines and lines
// starting with "#" dropped. A line is one argument: it is never split at
// blanks.
OptionList split_mpv_param_lines(std::string_view text);

// Hardware decoding counts as off only when the stored value is false.
bool popout_hwdec_enabled(const std::optional<nlohmann::json>& stored);

// The user's lines with the defaults in front ("--vo=gpu" when decoding on
// the GPU and no vo is named, the hwdec default when none is named), then
// filtered as every player's options are.
OptionList inject_popout_defaults(OptionList lines, bool hwdec_enabled);

// The whole argument list: the socket, the fixed options, "--ontop" when
// asked, then the user's arguments, which override what comes before them.
OptionList popout_arguments(const std::filesystem::path& socket, bool always_on_top, const OptionList& user);

// A socket of its own for every open, apart from the main player's.
std::filesystem::path popout_socket_path(const std::filesystem::path& folder, long pid,
                                         std::chrono::system_clock::time_point now);

// What the stored settings (the "settings" object, when there is one) give
// as pop-out parameters: {enabled, raw_loaded, sanitized, dropped_count}.
nlohmann::json popout_params_debug(const std::optional<nlohmann::json>& settings);

}  // namespace zelmo::popout
