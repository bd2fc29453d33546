#pragma once
// How a stream URL is written into a log line, an event or a stored error:
// `url_log_form` is the one route by which a URL reaches them. Media tools
// (ffmpeg, yt-dlp) print the full input URL in their own lines; those lines
// pass `redact_urls_in_text` before they are shown or kept anywhere.

#include <string>
#include <string_view>

namespace zelmo::base {

// The URL without its query, fragment and user information. An http(s)
// link keeps only scheme and host (with its port) and, when it is a plain
// name of 1 to 48 letters, digits, "-", "." or "_", the last path segment:
//   http://u:p@host:8080/live/u/p/123.ts?token=x  ->  http://host:8080/…/123.ts
// Any other link keeps its path: rtmp://u:p@host/app/key?x=1 -> rtmp://host/app/key
std::string url_log_form(std::string_view url);

// `text` with every http, https, rtmp, rtmps and rtsp URL in it (scheme in any
// letter case) replaced by its `url_log_form`, then `redact_secrets`.
std::string redact_urls_in_text(std::string_view text);

}  // namespace zelmo::base
