#include "base/video_extension.hpp"

#include <gtest/gtest.h>

namespace zelmo::base {
namespace video_extension_test {

TEST(VideoExtension, NamesAVideoContainerWhateverTheCase) {
  for (const char* name : {"a.ts", "b.MKV", "c.mp4", "d.m2ts", "e.mpeg", "f.webm", "MOVIE.MKV", "clip.Ts", "x.OgV",
                           "old.film.avi", "..mp4"})
    EXPECT_TRUE(has_video_extension(name)) << name;
  // ".mp4" is a name that is only an extension, so it has none; "a." has an empty one.
  for (const char* name : {".mp4", "notes.txt", "mp4", "a.ts.part", "video.mp4.part", "hostname", "a.", "a.mkvv",
                           "a.mpeg4", "a.m p4", "caf\xC3\xA9"})
    EXPECT_FALSE(has_video_extension(name)) << name;
}

}  // namespace video_extension_test
}  // namespace zelmo::base
