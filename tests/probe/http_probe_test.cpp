// The HTTP stage of a stream check through `probe_single_stream`, against a
// loopback server: status codes, redirects, failures before a response,
// placeholders, HLS recognition and the DRM key systems of playlists.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <string>

#include "probe/http_probe.hpp"
#include "probe/probe_fixture.hpp"
#include "support/loopback_http_server.hpp"

namespace zelmo::probe {
namespace {

using Json = nlohmann::ordered_json;
using testing::LoopbackHttpServer;

// A verdict of the HTTP stage alone: every media field null.
Json verdict(const std::string& url, const std::string& status, Json http_status, Json latency, Json reason) {
  // ordered_json keeps the order of insertion, and the tests compare dumped text. The keys must
  // therefore be set in the same order as in the probe's record; moving one line here breaks the
  // comparisons.
  Json out;
  for (const char* key : {"stream_id", "source_id", "name"}) out[key] = "";
  out["url"] = url;
  out["category_id"] = nullptr;
  out["category_name"] = nullptr;
  out["status"] = status;
  out["http_status"] = http_status;
  out["latency_ms"] = latency;
  for (const char* key :
       {"resolution", "width", "height", "fps", "video_codec", "hdr_format", "audio_codec", "audio_channels",
        "quality_label", "bitrate_kbps", "video_bitrate_kbps", "audio_bitrate_kbps", "screenshot_path"})
    out[key] = nullptr;
  out["error_reason"] = reason;
  return out;
}

std::string playlist_with(const std::string& key_lines) {
  // The key lines stand before the first segment and need no newline at their end. Several lines
  // may be passed as one string, with newlines between them.
  return "#EXTM3U\n#EXT-X-VERSION:5\n#EXT-X-TARGETDURATION:6\n" + key_lines + "\n#EXTINF:6.0,\nseg0.ts\n";
}

LoopbackHttpServer::Response route(const LoopbackHttpServer::Request& request) {
  LoopbackHttpServer::Response r;
  // Without a "?" find returns npos and substr keeps the whole target.
  const std::string path = request.target.substr(0, request.target.find('?'));
  auto status = [&](int code) {
    r.status = code;
    r.reason = "Status";
  };
  if (path.starts_with("/status/")) {
    // "/status/" is 8 characters long, so "/status/403" leaves "403". stoi throws when no digits
    // follow, so a case must name a number.
    status(std::stoi(path.substr(8)));
  } else if (path.starts_with("/hop/")) {
    // Each hop redirects to the one below it; hop 0 is the stream.
    int left = std::stoi(path.substr(5));
    // "/hop/10" takes ten redirects to reach hop 0, and "/hop/11" takes eleven. The two cases in
    // the test stand on either side of the client's limit of ten.
    if (left == 0) {
      r.headers = {{"Content-Type", "video/mp2t"}};
    } else {
      status(301);
      r.headers = {{"Location", "/hop/" + std::to_string(left - 1)}};
    }
  } else if (path == "/found-nowhere") {
    // This 302 has no Location header, so there is nowhere to go and the 302 itself is the final
    // answer.
    status(302);
  } else if (path == "/slow") {
    r.silent = true;
  } else if (path == "/stream.ts") {
    r.headers = {{"Content-Type", "video/mp2t"}};
    r.body = std::string(1000, 'G');
  } else {
    status(404);
  }
  return r;
}

class HttpProbe : public ::testing::Test {
 protected:
  Json probe(const std::string& url, Json extra = Json::object()) {
    nlohmann::json args = {{"url", url}};
    // The extra values are ordered_json and the arguments plain json, two distinct types, so each
    // value crosses over as text.
    for (auto& [key, value] : extra.items()) args[key] = nlohmann::json::parse(value.dump());
    return harness_.call("probe_single_stream", args);
  }

  // PATH names only an empty folder: an alive stream says ffmpeg is missing.
  testing::TempFolder empty_path_;
  // Members are built in the order they are declared. The folder has to stay above the harness,
  // whose initialiser reads its path.
  testing::ProbeHarness harness_{testing::locator_in(empty_path_.path().string())};
};

TEST_F(HttpProbe, StatusCodesRedirectsAndFailures) {
  LoopbackHttpServer server(route);
  // Binding to port 0 lets the system pick a free port. The acceptor is destroyed when the lambda
  // returns, so nothing listens there any more and a connection is refused.
  unsigned short closed_port = [] {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
  }();
  const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port) + "/live.ts";
  struct Case {
    std::string url;
    std::string status;
    Json http_status;
    Json reason;
  };
  const Json none = nullptr;
  // "FFmpeg not found" beside "alive" shows that the HTTP stage accepted the stream and handed it
  // on. Four codes count as geoblocked; the other 4xx and 5xx codes listed are dead, with a
  // different wording. Where no final response arrives, as with a refused connection or one
  // redirect too many, http_status is null, but a latency is still reported.
  const std::vector<Case> cases = {
      {server.url("/status/403"), "geoblocked", 403, "HTTP 403 Geoblocked/Forbidden"},
      {server.url("/status/423"), "geoblocked", 423, "HTTP 423 Geoblocked/Forbidden"},
      {server.url("/status/426"), "geoblocked", 426, "HTTP 426 Geoblocked/Forbidden"},
      {server.url("/status/451"), "geoblocked", 451, "HTTP 451 Geoblocked/Forbidden"},
      {server.url("/status/401"), "dead", 401, "HTTP Error 401"},
      {server.url("/status/404"), "dead", 404, "HTTP Error 404"},
      {server.url("/status/410"), "dead", 410, "HTTP Error 410"},
      {server.url("/status/500"), "dead", 500, "HTTP Error 500"},
      {server.url("/status/204"), "alive", 204, "FFmpeg not found"},
      {server.url("/hop/1"), "alive", 200, "FFmpeg not found"},
      {server.url("/hop/10"), "alive", 200, "FFmpeg not found"},
      {server.url("/hop/11"), "dead", none, "Number of redirects hit maximum amount: Maximum (10) redirects followed"},
      {server.url("/found-nowhere"), "alive", 302, "FFmpeg not found"},
      {closed, "dead", none, "Connection refused or unreachable"},
      // The client's own text, without the account in the link.
      {"/live/someone/s3cret/1.ts", "dead", none, "invalid URL: /live/***/***/1.ts"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(probe(c.url).dump(), verdict(c.url, c.status, c.http_status, "<ms>", c.reason).dump()) << c.url;
}

TEST_F(HttpProbe, SlowHeadersTimeOutAtTheLeastLimit) {
  LoopbackHttpServer server(route);
  const auto started = std::chrono::steady_clock::now();
  // The inner harness is called directly because the real latency is needed below. The record is
  // masked only for the text comparison.
  auto raw = harness_.harness.call("probe_single_stream", {{"url", server.url("/slow")}, {"timeoutSecs", 0.5}});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(testing::ProbeHarness::masked(*raw).dump(),
            verdict(server.url("/slow"), "dead", nullptr, "<ms>", "Request timed out").dump());
  // 0.5 s is raised to the 2 s floor: the verdict does not come sooner.
  EXPECT_GE((*raw)["latency_ms"].get<std::uint64_t>(), 1900u);
  // The 100 ms below the floor leave room for timer slack. The upper bound equals the default
  // limit of 8 s, so a probe that ignored the argument and used the default would fail here.
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::seconds(8));
}

TEST(ProbeTimeout, HeldBetweenTwoAndThirtySeconds) {
  using std::chrono::milliseconds;
  // No value gives the default of 8 s. Negative values go to the floor like small ones, 2.25 keeps
  // its fraction as 2250 ms, and 60 is cut to 30 s.
  EXPECT_EQ(normalize_probe_timeout(std::nullopt), milliseconds(8000));
  EXPECT_EQ(normalize_probe_timeout(0.5), milliseconds(2000));
  EXPECT_EQ(normalize_probe_timeout(-3), milliseconds(2000));
  EXPECT_EQ(normalize_probe_timeout(2.25), milliseconds(2250));
  EXPECT_EQ(normalize_probe_timeout(60), milliseconds(30000));
}

TEST_F(HttpProbe, PlaceholderIsKnownWithoutARequest) {
  LoopbackHttpServer server(route);
  // The name is in capitals and a query follows it; neither may hide the match.
  const std::string url = server.url("/live/BLACK.TS?x=1");
  // The record says 200 although nothing was sent; the null latency, not "<ms>", tells the two
  // situations apart. The empty request list below proves that the server was not asked.
  EXPECT_EQ(probe(url).dump(), verdict(url, "placeholder", 200, nullptr, "Known placeholder stream").dump());
  EXPECT_TRUE(server.requests().empty());
  // The match also holds inside the query of another link, so it is not limited to the path. The
  // next line shows that the name has to be complete: "blacks.ts" is not "black.ts".
  EXPECT_TRUE(is_placeholder_stream_url("http://h/a?next=/null.ts"));
  EXPECT_FALSE(is_placeholder_stream_url("http://h/blacks.ts"));
}

TEST_F(HttpProbe, PlaylistKeysNameTheirDrmSystem) {
  const std::string widevine_id = "urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed";
  struct Case {
    std::string name;
    std::string body;
    std::string status;
    Json reason;
  };
  // AES-128 is plain HLS encryption and stays alive, while SAMPLE-AES is reported as DRM even when
  // no system is named. The "widevine-in-comment" and "no-key-line" cases belong together: both
  // mention Widevine in a comment, but only the one that also has a key line is marked, although
  // that key is AES-128.
  const std::vector<Case> cases = {
      {"fairplay",
       playlist_with(R"(#EXT-X-KEY:METHOD=SAMPLE-AES,URI="skd://key1",KEYFORMAT="com.apple.streamingkeydelivery")"),
       "drm", "DRM Protected (FairPlay)"},
      {"skd", playlist_with(R"(#EXT-X-KEY:METHOD=SAMPLE-AES,URI="skd://key1")"), "drm", "DRM Protected (FairPlay)"},
      {"widevine",
       playlist_with("#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"data:x\",KEYFORMAT=\"" + widevine_id + "\""), "drm",
       "DRM Protected (Widevine)"},
      {"playready",
       playlist_with(R"(#EXT-X-KEY:METHOD=SAMPLE-AES,URI="https://k/pr",KEYFORMAT="com.microsoft.playready")"), "drm",
       "DRM Protected (PlayReady)"},
      {"sample-aes", playlist_with(R"(#EXT-X-KEY:METHOD=SAMPLE-AES,URI="https://k/1")"), "drm",
       "DRM Protected (Sample-AES)"},
      {"aes-128", playlist_with(R"(#EXT-X-KEY:METHOD=AES-128,URI="https://k/1")"), "alive", "FFmpeg not found"},
      {"widevine-in-comment",
       playlist_with("# licensed through " + widevine_id + "\n#EXT-X-KEY:METHOD=AES-128,URI=\"https://k/1\""), "drm",
       "DRM Protected (Widevine)"},
      {"no-key-line", playlist_with("# widevine com.widevine.alpha"), "alive", "FFmpeg not found"},
      // Past the 2 MiB that are read, a key line is never seen.
      {"cut", "#EXTM3U\n#" + std::string(3 * 1024 * 1024, 'x') + "\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k\"\n",
       "alive", "FFmpeg not found"},
  };
  // The handler holds the cases by reference, so they must be declared before the server and
  // outlive it.
  LoopbackHttpServer server([&](const LoopbackHttpServer::Request& request) {
    LoopbackHttpServer::Response r;
    for (const auto& c : cases)
      if (request.target == "/" + c.name) r.body = c.body;
    r.headers = {{"Content-Type", "application/vnd.apple.mpegurl"}};
    return r;
  });
  for (const auto& c : cases) {
    const std::string url = server.url("/" + c.name);
    EXPECT_EQ(probe(url).dump(), verdict(url, c.status, 200, "<ms>", c.reason).dump()) << c.name;
  }
}

TEST_F(HttpProbe, PlaylistsAreKnownByTypeOrName) {
  const std::string drm = playlist_with(R"(#EXT-X-KEY:METHOD=SAMPLE-AES,URI="skd://key1")");
  // Every path gets the same FairPlay playlist. A "drm" verdict therefore proves that the body was
  // read as a playlist, and "alive" that it was not; only the type and the name differ between
  // cases.
  LoopbackHttpServer server([&](const LoopbackHttpServer::Request& request) {
    LoopbackHttpServer::Response r;
    r.body = drm;
    // The target includes the query, so the two LIVE.M3U8 forms need branches of their own.
    if (request.target == "/audio-type")
      r.headers = {{"Content-Type", "audio/x-mpegurl"}};
    else if (request.target == "/LIVE.M3U8")
      r.headers = {{"Content-Type", "video/mp2t"}};
    else if (request.target == "/LIVE.M3U8?token=1")
      r.headers = {{"Content-Type", "video/mp2t"}};
    else
      r.headers = {{"Content-Type", "application/vnd.apple.mpegurl\x80"}};
    return r;
  });
  struct Case {
    std::string path;
    std::string status;
    Json reason;
  };
  const std::vector<Case> cases = {
      {"/audio-type", "drm", "DRM Protected (FairPlay)"},
      {"/LIVE.M3U8", "drm", "DRM Protected (FairPlay)"},
      // A query after the name hides it, and the type names no playlist.
      {"/LIVE.M3U8?token=1", "alive", "FFmpeg not found"},
      // A type with a byte past ASCII tells nothing: only the name is left.
      {"/odd-type", "alive", "FFmpeg not found"},
      {"/odd-type.m3u8", "drm", "DRM Protected (FairPlay)"},
  };
  for (const auto& c : cases) {
    const std::string url = server.url(c.path);
    EXPECT_EQ(probe(url).dump(), verdict(url, c.status, 200, "<ms>", c.reason).dump()) << c.path;
  }
}

TEST(HlsDrm, WholeTextIsSearchedOnceAKeyLineIsThere) {
  // METHOD=NONE is still a key line and opens the search, which then finds the PlayReady id in a
  // later comment. The id is in capitals, so case does not matter.
  EXPECT_EQ(detect_hls_drm("#EXTM3U\n#EXT-X-KEY:METHOD=NONE\n#9A04F079-9840-4286-AB92-E65BE0885F95"), "PlayReady");
  // The key line is recognised in lower case too, but AES-128 alone names no DRM system.
  EXPECT_EQ(detect_hls_drm("#EXTM3U\n#ext-x-key:method=aes-128"), std::nullopt);
  // The two bytes are not valid UTF-8; they must neither stop the search nor hide the method after
  // them.
  EXPECT_EQ(detect_hls_drm(std::string("#EXT-X-KEY:\xff\xfeMETHOD=SAMPLE-AES")), "Sample-AES");
}

}  // namespace
}  // namespace zelmo::probe
