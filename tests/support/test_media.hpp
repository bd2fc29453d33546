#pragma once
// Media for the player's tests, made once per test program by ffmpeg in a
// temp folder: a 10 s MPEG-TS file ("/ten.ts", test pattern and a tone) and,
// once a test asks for it with `make_live_stream` (it takes several times as
// long to make, and every case is a program of its own), the segments of an
// HLS stream whose playlist ("/live.m3u8") is served without its end tag, as
// a live one is. `serve` answers a loopback server's requests for them;
// "/garbage.ts" is bytes that are no media, anything else 404.

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>

#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::testing {

class Media {
 public:
  Media() {
    made_ = run(source("10") + "-f mpegts " + folder_.path().string() + "/ten.ts");
  }

  bool made() const { return made_; }
  // Why the media could not be made: ffmpeg's status and what it printed.
  const std::string& failure() const { return failure_; }
  // Makes "/live.m3u8" and its segments the first time; whether they are there.
  bool make_live_stream() {
    std::call_once(live_once_, [this] {
      const std::string dir = folder_.path().string();
      live_made_ = run(source("40") + "-f hls -hls_time 2 -hls_list_size 0 -hls_segment_filename " + dir +
                       "/live%03d.ts " + dir + "/live.m3u8");
    });
    return live_made_;
  }
  // Where a made file lies, for a test that plays it from the disk.
  std::filesystem::path file(const std::string& name) const { return folder_.path() / name; }

  LoopbackHttpServer::Response serve(const LoopbackHttpServer::Request& request) const {
    LoopbackHttpServer::Response response;
    std::string path = request.target.substr(0, request.target.find('?'));
    if (path == "/garbage.ts") {
      response.body = std::string(200000, '\x5a');
      return response;
    }
    std::string body = path.size() > 1 && path.find("..") == std::string::npos
                           ? read_text(folder_.path() / path.substr(1))
                           : std::string();
    if (body.empty()) {
      response.status = 404;
      response.reason = "Not Found";
      return response;
    }
    if (path.ends_with(".m3u8")) {
      // Live: no end tag and no playlist type; the player starts near the newest segment.
      std::string live;
      std::istringstream lines(body);
      for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("#EXT-X-ENDLIST") && !line.starts_with("#EXT-X-PLAYLIST-TYPE")) live += line + "\n";
      response.body = live;
      response.headers.emplace_back("Content-Type", "application/vnd.apple.mpegurl");
    } else {
      response.body = std::move(body);
      response.headers.emplace_back("Content-Type", "video/mp2t");
    }
    return response;
  }

 private:
  // What ffmpeg said is kept, so that a failure to make the media says why.
  bool run(const std::string& command) {
    const auto log = folder_.path() / "ffmpeg.log";
    const int status = std::system((command + " >" + log.string() + " 2>&1").c_str());
    if (status == 0) return true;
    failure_ = "status " + std::to_string(status) + ": " + read_text(log);
    return false;
  }
  // Test pattern and tone of `seconds`, in codecs every ffmpeg build has.
  static std::string source(const std::string& seconds) {
    return "ffmpeg -nostdin -hide_banner -y -f lavfi -i testsrc=size=320x240:rate=25:duration=" + seconds +
           " -f lavfi -i sine=frequency=440:duration=" + seconds + " -c:v mpeg2video -q:v 6 -c:a mp2 ";
  }

  zelmo::testing::TempFolder folder_;
  bool made_ = false;
  std::string failure_;
  std::once_flag live_once_;
  bool live_made_ = false;
};

inline Media& test_media() {
  static Media made;
  return made;
}

}  // namespace zelmo::testing
