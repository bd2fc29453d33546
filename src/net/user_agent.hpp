#pragma once
// The user agent an outgoing request sends when its source names none (or
// only blanks): the playlist download, the guide download, the stream probes
// and the recorder alike.

#include <string_view>

namespace zelmo::net {

inline constexpr std::string_view kDefaultUserAgent = "VLC/3.0.18 LibVLC/3.0.18";

}  // namespace zelmo::net
