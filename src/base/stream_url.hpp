#pragma once
// The one rule for which addresses a player or recorder may open as a network
// stream. Every place that hands a URL to mpv or ffmpeg asks it first, so a
// page cannot reach local files, lavfi sources or an option ("-x") through a
// channel URL.

#include <optional>
#include <string>
#include <string_view>

namespace zelmo::base {

// True for "<scheme>://..." with the scheme (any letter case) one of http,
// https, rtmp, rtmps, rtsp, udp, and no leading "-".
bool is_network_stream_url(std::string_view url);

// Nothing when `is_network_stream_url`; otherwise the refusal text.
std::optional<std::string> refuse_network_stream_url(std::string_view url);

// The part of that rule a Cast receiver can use: it fetches the stream
// itself, over http or https only (any letter case), so anything else is a
// file or a service of this machine or one the receiver cannot open.
bool is_web_stream_url(std::string_view url);

}  // namespace zelmo::base
