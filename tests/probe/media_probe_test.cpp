// The whole single-stream probe on media that ffmpeg makes at test time and
// a loopback server serves: what the media stage reads, the measured
// bitrates, a stalled stream, the user-agent comparison and the check of the
// media tool itself.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "base/ascii_text.hpp"
#include "probe/probe_fixture.hpp"
#include "support/log_lines.hpp"
#include "support/loopback_http_server.hpp"

namespace zelmo::probe {
namespace {

using Json = nlohmann::ordered_json;
using testing::LoopbackHttpServer;
namespace fs = std::filesystem;

// The command goes through the shell, with its output thrown away. Only exit status 0 counts as
// success.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Serves the files of a folder by the last segment of the path, so that a
// path may carry words of its own.
class MediaServer {
 public:
  // The handler uses this object from the server's side, so folder_ is declared before server_: it
  // exists before the first request and is removed only after the server is gone.
  MediaServer() : server_([this](const LoopbackHttpServer::Request& request) { return serve(request); }) {}

  std::string url(const std::string& path) const { return server_.url(path); }
  const fs::path& folder() const { return folder_.path(); }
  std::vector<LoopbackHttpServer::Request> requests() const { return server_.requests(); }

 private:
  LoopbackHttpServer::Response serve(const LoopbackHttpServer::Request& request) {
    LoopbackHttpServer::Response r;
    std::string path = request.target.substr(0, request.target.find('?'));
    // "/hdr10/1280x720/x.ts" is served from "x.ts". Tests can so put misleading words in a link
    // without needing another file.
    std::string name = path.substr(path.rfind('/') + 1);
    // The headers arrive and the body does not. The HTTP stage is satisfied, and ffmpeg is the one
    // left waiting.
    if (name == "stalled.ts") {
      r.headers = {{"Content-Type", "video/mp2t"}};
      r.hold = true;
      return r;
    }
    r.body = testing::read_text(folder_.path() / name);
    // An empty body counts as a missing file, so a recipe that produced nothing shows up as a 404
    // and not as an empty stream. A path ending in "/" has no name and would otherwise point at
    // the folder.
    if (name.empty() || r.body.empty()) {
      r.status = 404;
      r.reason = "Not Found";
      return r;
    }
    r.headers = {{"Content-Type", name.ends_with(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t"}};
    return r;
  }

  testing::TempFolder folder_;
  LoopbackHttpServer server_;
};

// -nostdin keeps ffmpeg from reading the test's input, and -y from stopping to ask before it
// overwrites a file.
const std::string kFfmpeg = "ffmpeg -nostdin -hide_banner -y ";

class MediaProbe : public ::testing::Test {
 protected:
  // One server and folder serve the whole suite, so a file encoded for one test is reused by the
  // next in the same process. The request list is shared as well, which the tests that count
  // requests have to allow for.
  static void SetUpTestSuite() { media_ = new MediaServer(); }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }

  // Makes the file a case serves on its first use, so that a test run
  // alone (as ctest runs each) encodes only what it reads.
  static void make(const std::string& name) {
    const std::string dir = media_->folder().string() + "/";
    // This check is what makes the encoding happen once; clip.mp4, for example, is used by two
    // tests.
    if (fs::exists(dir + name)) return;
    const std::string x264 = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p ";
    // The transfer name is given twice, to x265 for the coded stream and to ffmpeg for its own
    // colour tags. The lambda returns a complete command, so the recipes below cut kFfmpeg off
    // again, as the final call puts it in front of every recipe.
    auto hevc = [&](const std::string& transfer) {
      return kFfmpeg +
             "-f lavfi -i testsrc2=size=640x360:rate=25:duration=2 -pix_fmt yuv420p10le -c:v libx265 "
             "-preset ultrafast -x265-params log-level=none:colorprim=bt2020:colormatrix=bt2020nc:transfer=" +
             transfer + " -color_primaries bt2020 -colorspace bt2020nc -color_trc " + transfer + " -f mpegts ";
    };
    if (name == "enc.m3u8") {
      // An HLS stream under AES-128, its key served by the same server.
      std::ofstream(dir + "enc.key", std::ios::binary) << std::string("0123456789abcdef");
      // ffmpeg reads the first line as the key's address to write into the playlist and the second
      // as the local file to encrypt with. Both files have to exist before the recipe runs.
      std::ofstream(dir + "keyinfo") << media_->url("/enc.key") << "\n" << dir << "enc.key\n";
    }
    // Each recipe holds options only and ends in a space, because the output path is appended
    // straight after it. In clip.mp4, faststart moves the index to the front, so the file can be
    // read from the start of a stream. The rate 60000/1001 of ntsc.ts is 59.94, which the probe
    // reports as 59.9.
    const std::map<std::string, std::string> recipes = {
        // A full-HD picture is the dearest thing these tests encode: eight
        // seconds, which still hold the whole one-second sample the bitrates
        // are measured over after the stream's opening (five did not).
        {"full.ts",
         "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=8 -f lavfi -i sine=frequency=440:duration=8" + x264 +
             "-b:v 4M -minrate 4M -maxrate 4M -bufsize 4M -x264-params nal-hrd=cbr -c:a aac -ac 6 " +
             "-b:a 384k -f mpegts "},
        {"ntsc.ts", "-f lavfi -i testsrc=size=640x360:rate=60000/1001:duration=2" + x264 + "-f mpegts "},
        {"hdr10.ts", hevc("smpte2084").substr(kFfmpeg.size())},
        {"hlg.ts", hevc("arib-std-b67").substr(kFfmpeg.size())},
        {"wide.ts", "-f lavfi -i color=c=blue:size=3840x1600:rate=25:duration=2" + x264 + "-f mpegts "},
        {"x.ts", "-f lavfi -i testsrc=size=720x576:rate=25:duration=2 -c:v mpeg2video -f mpegts "},
        {"clip.mp4", "-f lavfi -i testsrc=size=640x360:rate=25:duration=2" + x264 + "-b:v 1M -movflags +faststart "},
        {"enc.m3u8", "-f lavfi -i testsrc=size=320x240:rate=25:duration=6" + x264 +
                         "-f hls -hls_time 2 -hls_list_size 0 -hls_key_info_file " + dir + "keyinfo " +
                         "-hls_segment_filename " + dir + "enc%03d.ts "},
    };
    // A name without a recipe makes at() throw. A failed assertion returns only from make; the
    // test that called it goes on.
    ASSERT_TRUE(run(kFfmpeg + recipes.at(name) + dir + name)) << "ffmpeg could not make " << name;
  }

  Json probe(const std::string& path, bool measure = false) {
    // The file name is taken from the last segment, the same rule the server uses, so what is made
    // is what will be served.
    make(path.substr(path.rfind('/') + 1));
    return harness_.call("probe_single_stream", {{"url", media_->url(path)}, {"measureBitrate", measure}});
  }

  static MediaServer* media_;
  // Each test gets a harness of its own, with the real ffmpeg; only the media server is shared.
  testing::ProbeHarness harness_{probe::find_probe_ffmpeg};
};

MediaServer* MediaProbe::media_ = nullptr;

TEST_F(MediaProbe, FullHdStreamWithMeasuredBitrates) {
  Json result = probe("/full.ts", true);
  const std::string url = media_->url("/full.ts");
  // The measured bitrates are checked apart, within bounds. A live MPEG-TS
  // stream has no duration, so ffmpeg states no overall bitrate.
  for (const char* key : {"video_bitrate_kbps", "audio_bitrate_kbps"})
    ASSERT_TRUE(result[key].is_number()) << key << " in " << result.dump();
  // The recipe pins minimum, maximum and target at 4M with constant-rate padding, so the result
  // has to lie between 3400 and 4600.
  EXPECT_NEAR(result["video_bitrate_kbps"].get<double>(), 4000, 600);
  // The audio bounds are loose on purpose: 384k is only the encoder's target, and a pure tone may
  // need much less.
  EXPECT_GT(result["audio_bitrate_kbps"].get<double>(), 30);
  EXPECT_LT(result["audio_bitrate_kbps"].get<double>(), 500);
  // Once checked, the two numbers are replaced by a marker, so the rest of the record can be
  // compared as exact text.
  for (const char* key : {"video_bitrate_kbps", "audio_bitrate_kbps"}) result[key] = "<kbps>";
  // Parsing and dumping the expected text gives it the same spacing as the result, while the order
  // of its keys is kept. The 25.0 has to stay a decimal number, as it is dumped differently from
  // 25.
  EXPECT_EQ(result.dump(),
            Json::parse(R"({"stream_id":"","source_id":"","name":"","url":")" + url +
                        R"(","category_id":null,"category_name":null,"status":"alive","http_status":200,)"
                        R"("latency_ms":"<ms>","resolution":"1080p","width":1920,"height":1080,"fps":25.0,)"
                        R"("video_codec":"H264","hdr_format":null,"audio_codec":"AAC","audio_channels":"5.1",)"
                        R"("quality_label":"1080p","bitrate_kbps":null,"video_bitrate_kbps":"<kbps>",)"
                        R"("audio_bitrate_kbps":"<kbps>","screenshot_path":null,"error_reason":null})")
                .dump());
}

TEST_F(MediaProbe, WithoutBitrateOnlyTheVideoStageRuns) {
  Json result = probe("/clip.mp4");
  // The width shows that ffmpeg did read the stream, so the nulls below come from the measurement
  // being off and not from a failed probe.
  EXPECT_EQ(result["width"], 640);
  EXPECT_TRUE(result["video_bitrate_kbps"].is_null());
  EXPECT_TRUE(result["audio_bitrate_kbps"].is_null());
}

TEST_F(MediaProbe, OverallBitrateOfAFileWithADuration) {
  Json r = probe("/clip.mp4");
  // An MP4 file states its duration, so ffmpeg can print an overall bitrate, which it does not for
  // the transport stream above.
  ASSERT_TRUE(r["bitrate_kbps"].is_number()) << r.dump();
  EXPECT_GT(r["bitrate_kbps"].get<double>(), 50);
  EXPECT_LT(r["bitrate_kbps"].get<double>(), 3000);
}

TEST_F(MediaProbe, PictureFacts) {
  struct Case {
    std::string path;
    Json width, height, fps, codec, hdr, label;
  };
  // The wide picture is 4K by its width alone. The HDR cases are small on purpose: an HDR kind
  // must not raise the quality label above SD.
  const std::vector<Case> cases = {
      {"/ntsc.ts", 640, 360, 59.9, "H264", nullptr, "SD"},
      {"/hdr10.ts", 640, 360, 25.0, "HEVC", "HDR10", "SD"},
      {"/hlg.ts", 640, 360, 25.0, "HEVC", "HLG", "SD"},
      {"/wide.ts", 3840, 1600, 25.0, "H264", nullptr, "4K"},
      // Words of the path are not the stream's.
      {"/hdr10/1280x720/x.ts", 720, 576, 25.0, "MPEG2VIDEO", nullptr, "SD"},
  };
  for (const auto& c : cases) {
    Json r = probe(c.path);
    // The label is expected twice, since resolution and quality_label have to agree. The last null
    // makes sure that a picture was read without an error reason.
    EXPECT_EQ((Json{r["width"], r["height"], r["fps"], r["video_codec"], r["hdr_format"], r["quality_label"],
                    r["resolution"], r["error_reason"]}),
              (Json{c.width, c.height, c.fps, c.codec, c.hdr, c.label, c.label, nullptr}))
        << c.path;
  }
}

TEST_F(MediaProbe, EncryptedHlsIsAliveAndStillRead) {
  Json r = probe("/enc.m3u8");
  // AES-128 is not treated as DRM, so the stream goes on to ffmpeg, which fetches the key and the
  // segments from the same server. The width is known only if that worked.
  EXPECT_EQ(r["status"], "alive");
  EXPECT_EQ(r["width"], 320);
  EXPECT_EQ(r["error_reason"], nullptr);
}

TEST_F(MediaProbe, StalledStreamTimesOutAndLeavesNoChild) {
  // The log capture has to start before the call, or the lines checked at the end would be missed.
  testing::LogLines logs;
  const auto started = std::chrono::steady_clock::now();
  // The harness is called directly because probe() would try to make stalled.ts, for which there
  // is no recipe.
  Json r = harness_.call("probe_single_stream",
                         {{"url", media_->url("/live/someone/s3cret/stalled.ts")}, {"timeoutSecs", 2}});
  const auto took = std::chrono::steady_clock::now() - started;
  // The headers came in time, so the stream counts as alive. The stall shows only in the reason
  // and in the empty media fields.
  EXPECT_EQ(r["status"], "alive");
  EXPECT_EQ(r["error_reason"], "FFmpeg probe timed out");
  EXPECT_TRUE(r["width"].is_null());
  // The limit (2 s) or the deadline (the 1 s sample plus 2 s) ends it.
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::seconds(6));
  EXPECT_EQ(testing::children_named("ffmpeg"), std::vector<int>{});
  // Finding this line proves that debug output was captured at all; without it, the next check,
  // that the password part of the link is not logged, could pass on an empty log.
  EXPECT_TRUE(logs.any_at_or_above(base::LogLevel::debug, "FFmpeg probe timed out"));
  EXPECT_FALSE(logs.any_at_or_above(base::LogLevel::debug, "s3cret"));
}

TEST_F(MediaProbe, UserAgentsSideBySide) {
  make("x.ts");
  // Earlier tests in the same process may have used this server, so only the requests after this
  // count are looked at.
  const auto before = media_->requests().size();
  // A user agent of spaces counts as none, and the "source" answer falls back to the default one.
  Json r = harness_.call("probe_stream_user_agents", {{"url", media_->url("/x.ts")}, {"userAgent", "  "}});
  EXPECT_EQ(r.dump(), Json::parse(R"([
    {"id":"source","label":"Source user-agent","user_agent":"VLC/3.0.18 LibVLC/3.0.18","status":"alive",
     "http_status":200,"latency_ms":"<ms>","error_reason":null},
    {"id":"none","label":"No user-agent","user_agent":null,"status":"alive","http_status":200,"latency_ms":"<ms>",
     "error_reason":null},
    {"id":"browser","label":"Browser user-agent","user_agent":"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36",
     "status":"alive","http_status":200,"latency_ms":"<ms>","error_reason":null}])")
                          .dump());
  auto requests = media_->requests();
  // Exactly one request for each user agent: an ffmpeg run on the link would add more.
  ASSERT_EQ(requests.size(), before + 3);
  // A multiset compares what was sent without relying on the order in which the three requests
  // arrived.
  std::multiset<std::string> agents;
  for (std::size_t i = before; i < requests.size(); ++i) {
    // The names are searched by hand to tell a missing header from an empty one. The "none" probe
    // has to send no header at all.
    bool has = false;
    for (const auto& [name, value] : requests[i].headers)
      if (base::equals_nocase(name, "user-agent")) has = true;
    agents.insert(has ? requests[i].header("User-Agent") : "<none>");
  }
  EXPECT_EQ(agents, (std::multiset<std::string>{"<none>", "VLC/3.0.18 LibVLC/3.0.18", std::string(kBrowserUserAgent)}));
}

TEST(UserAgents, ThreeAnswersEvenWhenAllFail) {
  testing::ProbeHarness harness(find_probe_ffmpeg);
  // The scheme is refused before any connection, so all three probes fail in the same way. The
  // answer still has three entries, and the user's own agent appears unchanged in the first.
  Json r = harness.call("probe_stream_user_agents", {{"url", "ftp://127.0.0.1/x.ts"}, {"userAgent", "Own/1.0"}});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0]["user_agent"], "Own/1.0");
  for (const auto& one : r) EXPECT_EQ(one["status"], "dead");
  EXPECT_EQ(r[0]["error_reason"], "scheme not allowed: ftp");
}

// Fake ffmpeg programs for the check of the media tool.
class FfmpegStatus : public ::testing::Test {
 protected:
  fs::path fake(const std::string& script) {
    // Each fake gets a numbered folder, so several can exist in one test while the program is
    // still called "ffmpeg".
    auto dir = folder_.path() / std::to_string(count_++);
    fs::create_directories(dir);
    auto file = dir / "ffmpeg";
    // The stream is a temporary and closes at the end of this statement. The script is then
    // complete on disk and no longer open for writing when it is run.
    std::ofstream(file) << "#!/bin/sh\n" << script << "\n";
    ::chmod(file.c_str(), 0755);
    return file;
  }
  Json status(const std::optional<fs::path>& file) {
    // The file is captured by value, and a new harness is made for each call, so one answer cannot
    // carry over into the next.
    testing::ProbeHarness harness([file] { return file; });
    return harness.call("check_probe_ffmpeg_status", Json::object());
  }

  testing::TempFolder folder_;
  int count_ = 0;
};

TEST_F(FfmpegStatus, AnswersOfTheTool) {
  // The exit code outweighs the output: a version line is printed, but status 1 makes the tool
  // unavailable. Its path is still reported.
  auto failing = fake("echo 'ffmpeg version x'; exit 1");
  EXPECT_EQ(status(failing).dump(),
            (Json{{"available", false}, {"binary_path", failing.string()}, {"version", nullptr}}).dump());
  // Success without any output still counts as available, and the version falls back to "FFmpeg".
  auto silent = fake("exit 0");
  EXPECT_EQ(status(silent).dump(),
            (Json{{"available", true}, {"binary_path", silent.string()}, {"version", "FFmpeg"}}).dump());
  // Only the first line is kept, and without its carriage return.
  auto crlf = fake("printf 'ffmpeg version 9.9 Copyright\\r\\nbuilt with gcc\\n'");
  EXPECT_EQ(status(crlf)["version"], "ffmpeg version 9.9 Copyright");
  EXPECT_EQ(status(std::nullopt).dump(),
            (Json{{"available", false}, {"binary_path", nullptr}, {"version", nullptr}}).dump());
  Json real = status(find_probe_ffmpeg());
  EXPECT_EQ(real["available"], true);
  EXPECT_TRUE(real["version"].get<std::string>().starts_with("ffmpeg version")) << real.dump();
}

TEST_F(FfmpegStatus, HangingToolIsAbandonedAndKilled) {
  auto pid_file = folder_.path() / "pid";
  // The shell writes its own process id and then starts sleep as a child. Ending the shell alone
  // would leave sleep running.
  auto hanging = fake("echo $$ > " + pid_file.string() + "\nsleep 10");
  const auto started = std::chrono::steady_clock::now();
  Json r = status(hanging);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.dump(), (Json{{"available", false}, {"binary_path", hanging.string()}, {"version", nullptr}}).dump());
  // The check gives up after about 4 s. The upper bound stays below the 10 s sleep, so the answer
  // cannot come from the tool finishing by itself.
  EXPECT_GE(took, std::chrono::milliseconds(3900));
  EXPECT_LT(took, std::chrono::seconds(8));
  const int pid = std::stoi(testing::read_text(pid_file));
  // The recorded id is used as the id of the process group, so the sleep started by the script is
  // covered as well as the shell.
  EXPECT_EQ(testing::processes_left_in_group(pid), std::vector<int>{});
}

}  // namespace
}  // namespace zelmo::probe

namespace zelmo::probe {
namespace {

// The user's SOCKS5 proxy reaches ffmpeg through its environment, as
// ALL_PROXY; this fake tells it in the line the probe reads.
TEST(ProbeProxy, FfmpegIsStartedWithTheUsersProxy) {
  testing::TempFolder folder;
  auto fake = folder.path() / "ffmpeg";
  // The stream line goes to stderr, where the probe looks for ffmpeg's messages. The codec name
  // carries the answer back, in capitals as the parser returns it.
  std::ofstream(fake) << "#!/bin/sh\n"
                      << "[ \"$ALL_PROXY\" = socks5h://127.0.0.1:9 ] && codec=proxied || codec=direct\n"
                      << "echo \"  Stream #0:0: Video: $codec, yuv420p, 1280x720, 25 fps\" >&2\n";
  ::chmod(fake.c_str(), 0755);
  LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
    LoopbackHttpServer::Response r;
    r.headers = {{"Content-Type", "video/mp2t"}};
    return r;
  });
  testing::ProbeHarness harness([fake] { return std::optional<fs::path>(fake); });
  auto probe = [&] { return harness.call("probe_single_stream", {{"url", server.url("/live.ts")}})["video_codec"]; };
  // The first probe is the baseline: without it, an ALL_PROXY already present in the environment
  // could make the second one pass.
  EXPECT_EQ(probe(), "DIRECT");
  // The proxy is changed on the state of the running harness, so the next probe has to pick it up
  // without a restart. Nothing needs to answer at that address, as the fake only compares the
  // text.
  harness.harness.states.try_get<platform::ActiveProxy>()->apply(
      {{"socks5ProxyEnabled", true}, {"socks5ProxyServer", "127.0.0.1:9"}});
  // The probe's own request skips the proxy for this machine (NO_PROXY).
  EXPECT_EQ(probe(), "PROXIED");
}

// A tool that hangs is killed at the deadline (the 1 s sample plus 2 s, over
// the 2 s limit); what it printed before still counts.
TEST(ProbeDeadline, HangingToolIsKilledAndWhatItPrintedIsKept) {
  testing::TempFolder folder;
  auto write = [&](const std::string& name, const std::string& body) {
    auto file = folder.path() / name / "ffmpeg";
    fs::create_directories(file.parent_path());
    // The process id is written before the body runs, so the file is there even when the script is
    // killed later.
    std::ofstream(file) << "#!/bin/sh\necho $$ > " << (folder.path() / name / "pid").string() << "\n" << body << "\n";
    ::chmod(file.c_str(), 0755);
    return file;
  };
  LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{}; });
  struct Case {
    std::string name;
    std::string body;
    Json width, reason;
  };
  // Both tools hang for 30 s. The first has printed its stream line by then, so the width is kept
  // and no reason is given; the second printed nothing, so the timeout becomes the reason.
  const std::vector<Case> cases = {
      {"sized", "echo '  Stream #0:0: Video: h264, yuv420p, 1280x720, 25 fps' >&2\nsleep 30", 1280, nullptr},
      {"mute", "sleep 30", nullptr, "FFmpeg probe timed out"},
  };
  for (const auto& c : cases) {
    auto tool = write(c.name, c.body);
    testing::ProbeHarness harness([tool] { return std::optional<fs::path>(tool); });
    const auto started = std::chrono::steady_clock::now();
    Json r = harness.call("probe_single_stream", {{"url", server.url("/live.ts")}, {"timeoutSecs", 2}});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ((Json{r["width"], r["error_reason"]}), (Json{c.width, c.reason})) << c.name;
    // 2900 ms is the 3 s deadline less some slack. The upper bound lies far below the 30 s sleep,
    // which shows that the tool was stopped.
    EXPECT_GE(took, std::chrono::milliseconds(2900)) << c.name;
    EXPECT_LT(took, std::chrono::seconds(8)) << c.name;
    // The whole group is checked, because sleep runs as a child of the script and could outlive
    // it.
    EXPECT_EQ(testing::processes_left_in_group(std::stoi(testing::read_text(folder.path() / c.name / "pid"))),
              std::vector<int>{})
        << c.name;
  }
}

TEST(ProbeSpawn, ToolThatCannotStartIsNamedInTheReason) {
  testing::TempFolder folder;
  auto not_runnable = folder.path() / "ffmpeg";
  // The file is created without an execute permission, and no chmod follows as it does for the
  // other fakes. Starting it therefore fails with "Permission denied", whatever its content.
  std::ofstream(not_runnable) << "not a program\n";
  LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{}; });
  testing::ProbeHarness harness([not_runnable] { return std::optional<fs::path>(not_runnable); });
  Json r = harness.call("probe_single_stream", {{"url", server.url("/live.ts")}});
  // A tool that cannot start says nothing about the stream, so the verdict of the HTTP stage
  // stands and only the reason tells of the failure.
  EXPECT_EQ(r["status"], "alive");
  EXPECT_EQ(r["error_reason"], "Failed to spawn FFmpeg: Permission denied");
}

}  // namespace
}  // namespace zelmo::probe
