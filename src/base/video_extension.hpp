#pragma once
// The video containers the program knows by a file name's extension: the
// files the recordings cleanup may remove and the files a folder of the
// user's video library lists. One list, so that both agree.

#include <string_view>

namespace zelmo::base {

// Whether the file name (its last component only) ends in one of the 13
// video extensions: ts, mkv, mp4, m4v, mov, avi, wmv, mpg, flv, ogv, webm,
// m2ts, mpeg, in any ASCII letter case. The extension is what follows the
// last "."; a name without one, or whose only "." leads it (".mp4"), has none.
bool has_video_extension(std::string_view file_name);

}  // namespace zelmo::base
