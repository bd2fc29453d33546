#pragma once
// A python3 file server on 127.0.0.1 for the download engines: it serves a
// folder with Range support (206 and Content-Range, the body by sendfile)
// and prints each request's path and its raw User-Agent and Range lines
// ("GET /path", "HEADER User-Agent: ...").
// Leading path words change the answer:
//   trickle/     the body in pieces of 1,000 bytes, 150 ms apart
//   slow/        the answer 300 ms late (segments of a slow HLS stream)
//   gated/       as slow/ until a file named "gate-open" is in the folder,
//                then at once: a stream that is slow while a test pauses or
//                cancels it and fast for the resume that finishes it
//   wrongrange/  a range request answered 206 from byte 0
//   norange/     a range request answered 200 with the whole file
//   silent/      the request is read and never answered
//   cut/         a request without a range gets the whole file's headers,
//                then half of its body, and the connection closes
//   lavfonce/    ffmpeg (User-Agent "Lavf...") gets a playlist once; asked
//                again, it is read and never answered
// A missing file is "404 Not Found".

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/python_fixture_server.hpp"

namespace zelmo::testing {

class DownloadFixtureServer : public PythonFixtureServer {
 public:
  explicit DownloadFixtureServer(const std::filesystem::path& folder) : PythonFixtureServer(kScript, {folder.string()}) {}

 private:
  static constexpr const char* kScript = R"PY(
import http.server, os, re, sys, threading, time
root = sys.argv[1]
lock = threading.Lock()
lavf_asked = set()
def say(text):
    with lock:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()
class Tee:
    def __init__(self, f):
        self.f = f
        self.lines = []
    def readline(self, *a):
        line = self.f.readline(*a)
        self.lines.append(line)
        return line
    def read(self, *a):
        return self.f.read(*a)
    def close(self):
        self.f.close()
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a):
        pass
    def setup(self):
        super().setup()
        self.rfile = Tee(self.rfile)
    def do_GET(self):
        raw = b"".join(self.rfile.lines)
        self.rfile.lines = []
        path = self.path.split("?")[0]
        say("GET " + path)
        for line in raw.split(b"\r\n"):
            if line.lower().startswith((b"user-agent:", b"range:")):
                say("HEADER " + line.decode("latin-1"))
        parts = path.strip("/").split("/")
        mods = set()
        while parts and parts[0] in ("trickle", "slow", "gated", "wrongrange", "norange", "silent", "lavfonce", "cut"):
            mods.add(parts.pop(0))
        if "lavfonce" in mods and path.endswith(".m3u8") and (self.headers.get("User-Agent") or "").startswith("Lavf"):
            with lock:
                again = path in lavf_asked
                lavf_asked.add(path)
            if again:
                mods.add("silent")
        if "silent" in mods:
            time.sleep(3600)
            return
        full = os.path.join(root, *parts)
        if ".." in parts or not os.path.isfile(full):
            self.send_response(404, "Not Found")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if "slow" in mods or ("gated" in mods and not os.path.exists(os.path.join(root, "gate-open"))):
            time.sleep(0.3)
        size = os.path.getsize(full)
        start, status = 0, 200
        asked = re.match(r"bytes=(\d+)-$", self.headers.get("Range") or "")
        if asked and "norange" not in mods:
            status = 206
            start = 0 if "wrongrange" in mods else int(asked.group(1))
        if status == 206 and start >= size:
            # What a real server answers when a resumed part is already whole.
            self.send_response(416, "Range Not Satisfiable")
            self.send_header("Content-Range", "bytes */%d" % size)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(status)
        self.send_header("Content-Length", str(size - start))
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        self.send_header("Content-Type", "application/vnd.apple.mpegurl" if full.endswith(".m3u8") else "application/octet-stream")
        self.end_headers()
        with open(full, "rb") as f:
            if "trickle" in mods:
                f.seek(start)
                while True:
                    piece = f.read(1000)
                    if not piece:
                        break
                    self.wfile.write(piece)
                    time.sleep(0.15)
            elif "cut" in mods and status == 200:
                self.connection.sendfile(f, 0, size // 2)
                self.close_connection = True
            elif size > start:
                self.connection.sendfile(f, start, size - start)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
say(str(server.server_address[1]))
server.serve_forever()
)PY";

};

}  // namespace zelmo::testing
