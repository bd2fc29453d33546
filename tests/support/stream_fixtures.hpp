#pragma once
// Streams for recorder tests, made by Debian's ffmpeg and served by python3
// on 127.0.0.1 only: a folder served as it is (live HLS lists ffmpeg keeps
// writing, finite files), the sliding lists of prepared segments, and
// "/live.ts", an endless MPEG-TS that a fresh
// `ffmpeg -re ... pipe:1` makes for each request. The server prints every
// request's path, so a test can count them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"
#include "support/python_fixture_server.hpp"

namespace zelmo::testing {

inline const std::string kDebianFfmpeg = "/usr/bin/ffmpeg";
inline const std::string kDebianFfprobe = "/usr/bin/ffprobe";

inline bool have_debian_ffmpeg() {
  return std::filesystem::exists(kDebianFfmpeg) && std::filesystem::exists(kDebianFfprobe);
}

class StreamServer : public PythonFixtureServer {
 public:
  explicit StreamServer(const std::filesystem::path& folder)
      : PythonFixtureServer(kScript, {folder.string(), kDebianFfmpeg}) {
    EXPECT_TRUE(spawn_error().empty()) << spawn_error();
  }
  // On a given port, so that a server stopped mid-test can come back where
  // its clients look for it.
  StreamServer(const std::filesystem::path& folder, std::uint16_t port)
      : PythonFixtureServer(kScript, {folder.string(), kDebianFfmpeg, std::to_string(port)}) {
    EXPECT_TRUE(spawn_error().empty()) << spawn_error();
    EXPECT_TRUE(started()) << "no server on port " << port;
  }
  // "/live.ts" is an endless live stream made in real time; "/one.ts" the
  // same from a provider that allows one connection at a time and answers
  // 403 to a second one while the first lasts.
  // "GET /path?query" per request, in order.
  std::vector<std::string> requests() const { return lines(); }

 private:
  static inline const char* kScript =
      "import http.server,os,subprocess,sys,threading,time\n"
      "folder,ffmpeg=sys.argv[1],sys.argv[2]\n"
      "busy=[False];lock=threading.Lock()\n"
      "class H(http.server.SimpleHTTPRequestHandler):\n"
      "  def __init__(self,*a,**k): super().__init__(*a,directory=folder,**k)\n"
      "  def log_message(self,*a): pass\n"
      "  def do_GET(self):\n"
      "    print('GET '+self.path,flush=True)\n"
      "    path=self.path.split('?')[0]\n"
      "    if os.path.isfile(folder+path+'.live'): return self.sliding(path)\n"
      "    if path not in ('/live.ts','/one.ts'): return super().do_GET()\n"
      "    if path=='/one.ts':\n"
      "      with lock:\n"
      "        taken=busy[0]; busy[0]=True\n"
      "      if taken:\n"
      "        self.send_response(403); self.send_header('Content-Length','0'); self.end_headers(); return\n"
      "    self.send_response(200)\n"
      "    self.send_header('Content-Type','video/mp2t')\n"
      "    self.end_headers()\n"
      "    p=subprocess.Popen([ffmpeg,'-hide_banner','-loglevel','error','-re','-f','lavfi','-i',\n"
      "      'testsrc=size=320x240:rate=25','-c:v','mpeg2video','-g','25','-f','mpegts','pipe:1'],\n"
      "      stdout=subprocess.PIPE)\n"
      "    try:\n"
      "      while True:\n"
      "        b=p.stdout.read1(65536)\n"
      "        if not b: break\n"
      "        self.wfile.write(b)\n"
      "    except Exception: pass\n"
      "    finally:\n"
      "      p.kill(); p.wait()\n"
      "      if path=='/one.ts':\n"
      "        with lock: busy[0]=False\n"
      "  def sliding(self,path):\n"
      "    name=path[1:-len('.m3u8')]\n"
      "    count=int(open(folder+path+'.live').read())\n"
      "    with lock: first=started.setdefault(path,time.monotonic())\n"
      "    at=min(int(time.monotonic()-first),count-4)\n"
      "    lines=['#EXTM3U','#EXT-X-VERSION:3','#EXT-X-TARGETDURATION:1','#EXT-X-MEDIA-SEQUENCE:%d'%at]\n"
      "    for n in range(at,at+4): lines+=['#EXTINF:1.000000,','%s%d.ts'%(name,n)]\n"
      "    if at==count-4: lines.append('#EXT-X-ENDLIST')\n"
      "    body=('\\n'.join(lines)+'\\n').encode()\n"
      "    self.send_response(200)\n"
      "    self.send_header('Content-Type','application/vnd.apple.mpegurl')\n"
      "    self.send_header('Content-Length',str(len(body)))\n"
      "    self.end_headers()\n"
      "    self.wfile.write(body)\n"
      "started={}\n"
      "s=http.server.ThreadingHTTPServer(('127.0.0.1',int(sys.argv[3]) if len(sys.argv)>3 else 0),H)\n"
      "s.daemon_threads=True\n"
      "print(s.server_address[1],flush=True)\n"
      "s.serve_forever()\n";

};

// A live HLS list `<name>.m3u8` that ffmpeg keeps writing into `folder` in
// real time: 320x240 test video, one-second segments, a sliding window of
// four. `segment_extension` names the segment files ("ts", or "jpg" for a
// list that only a permissive recorder follows).
class LiveHlsMaker {
 public:
  LiveHlsMaker(const std::filesystem::path& folder, const std::string& name,
               const std::string& segment_extension = "ts") {
    using namespace std::chrono_literals;
    auto maker = platform::ChildProcess::spawn({.program = kDebianFfmpeg,
                                                .args = {"-hide_banner",
                                                         "-loglevel",
                                                         "error",
                                                         "-re",
                                                         "-f",
                                                         "lavfi",
                                                         "-i",
                                                         "testsrc=size=320x240:rate=25",
                                                         "-c:v",
                                                         "mpeg2video",
                                                         "-g",
                                                         "25",
                                                         "-f",
                                                         "hls",
                                                         "-hls_time",
                                                         "1",
                                                         "-hls_list_size",
                                                         "4",
                                                         "-hls_flags",
                                                         "delete_segments",
                                                         "-hls_segment_filename",
                                                         (folder / (name + "%d." + segment_extension)).string(),
                                                         (folder / (name + ".m3u8")).string()},
                                                .on_output = {},
                                                .on_exit = {},
                                                .on_error_bytes = {},
                                                .pipe_input = false,
                                                .die_with_parent = true});
    EXPECT_TRUE(maker) << maker.error();
    if (maker) maker_ = *maker;
    // Two segments listed, so that a reader has a live edge to start at.
    for (int i = 0; i < 100 && !std::filesystem::exists(folder / (name + "1." + segment_extension)); ++i)
      std::this_thread::sleep_for(100ms);
  }

 private:
  std::shared_ptr<platform::ChildProcess> maker_;
};

// A live HLS list `<name>.m3u8` made of prepared one-second segments of
// 320x240 test video: the segments are encoded at once (as fast as the machine
// can, not in real time), and the server then lists a sliding window of four
// of them that moves on by one each second from the list's first request,
// ending the list when the segments run out. What a reader gets in a given
// time thus does not depend on how busy the machine is.
class PreparedLiveHls {
 public:
  PreparedLiveHls(const std::filesystem::path& folder, const std::string& name, int seconds = 20) {
    using namespace std::chrono_literals;
    const auto list = folder / (name + "-prepared.m3u8");
    auto maker = platform::ChildProcess::spawn(
        {.program = kDebianFfmpeg,
         .args = {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                  "testsrc=size=320x240:rate=25:duration=" + std::to_string(seconds), "-c:v", "mpeg2video", "-g",
                  "25", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_filename",
                  (folder / (name + "%d.ts")).string(), list.string()},
         .on_output = {},
         .on_exit = {}});
    EXPECT_TRUE(maker) << maker.error();
    if (!maker) return;
    auto exit = (*maker)->wait_for(120s);
    EXPECT_TRUE(exit && exit->code == 0) << "ffmpeg could not make the prepared segments";
    std::ofstream(folder / (name + ".m3u8.live")) << seconds;
  }
};

// A finished MPEG-TS file of `seconds` of 320x240 test video.
inline bool make_finite_ts(const std::filesystem::path& file, int seconds) {
  using namespace std::chrono_literals;
  auto maker =
      platform::ChildProcess::spawn({.program = kDebianFfmpeg,
                                     .args = {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                              "testsrc=size=320x240:rate=25:duration=" + std::to_string(seconds),
                                              "-c:v", "mpeg2video", "-g", "25", "-f", "mpegts", "-y", file.string()},
                                     .on_output = {},
                                     .on_exit = {}});
  if (!maker) return false;
  auto exit = (*maker)->wait_for(60s);
  return exit && exit->code == 0;
}

// The media duration ffprobe reads from a file, in seconds; -1 when it
// cannot.
inline double media_seconds(const std::filesystem::path& file) {
  using namespace std::chrono_literals;
  auto out = std::make_shared<std::string>();
  auto mutex = std::make_shared<std::mutex>();
  auto probe = platform::ChildProcess::spawn(
      {.program = kDebianFfprobe,
       .args = {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file.string()},
       .on_output =
           [out, mutex](std::string_view line) {
             std::lock_guard lock(*mutex);
             if (out->empty()) *out = line;
           },
       .on_exit = {},
       .on_error_bytes = [](std::string_view) {}});
  if (!probe) return -1;
  (*probe)->wait_for(30s);
  probe->reset();  // the watch has handed on every line
  std::lock_guard lock(*mutex);
  try {
    return std::stod(*out);
  } catch (...) {
    return -1;
  }
}

}  // namespace zelmo::testing
