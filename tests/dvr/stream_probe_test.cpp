// The stream probe against a loopback server: content type, playlist header,
// a byte-order mark, an error page, a silent server and a link it does not
// ask at all.

#include <gtest/gtest.h>

#include <mutex>

#include "base/log.hpp"
#include "dvr/stream_probe.hpp"
#include "support/loopback_http_server.hpp"

namespace zelmo::dvr {
namespace {

using Server = zelmo::testing::LoopbackHttpServer;

// An empty content type sends no such header at all. Any status but 200 gets the reason "Not
// Found", which fits the 404 used here.
Server::Response answer(std::string content_type, std::string body, int status = 200) {
  Server::Response response;
  response.status = status;
  response.reason = status == 200 ? "OK" : "Not Found";
  if (!content_type.empty()) response.headers.emplace_back("Content-Type", std::move(content_type));
  response.body = std::move(body);
  return response;
}

class StreamProbeTest : public ::testing::Test {
 protected:
  StreamKind probe(std::string url) {
    StreamProbe request{.url = std::move(url), .user_agent = "VLC/3.0.18 LibVLC/3.0.18"};
    // The server listens on this machine, so the local network has to be allowed; the last test
    // shows the refusal without it.
    return probe_stream_kind(net::network_on(http_, {}, {.allow_local_network = true}), request);
  }

  Server server_{[](const Server::Request& request) -> Server::Response {
    // The mixed case shows that the type is compared without regard to case, and the body has no
    // #EXTM3U, so only the header can make this HLS.
    if (request.target == "/apple") return answer("Application/VND.Apple.MPEGURL", "not looked at");
    if (request.target == "/header") return answer("text/plain", "\n  #EXTM3U\n#EXTINF:-1,\nseg.ts\n");
    if (request.target == "/bom") return answer("text/plain", "\xEF\xBB\xBF#EXTM3U\n");
    if (request.target == "/latin") return answer("video/mp2t; name=\xE9t\xE9", "\x47\x40\x00");
    if (request.target == "/big") return answer("application/octet-stream", std::string(1 << 20, 'G'));
    // Matches by prefix because the test adds a query to the path.
    if (request.target.starts_with("/stall")) {
      Server::Response silent;
      silent.silent = true;
      return silent;
    }
    return answer("text/html", "<html>not here</html>", 404);
  }};
  platform::HttpClient http_;
};

TEST_F(StreamProbeTest, AsksForTheFirstTwoKilobytesWithTheRecordersAgent) {
  auto kind = probe(server_.url("/apple"));
  // The evidence quotes the type in lower case, not as the server sent it.
  EXPECT_EQ(kind.evidence, "content-type 'application/vnd.apple.mpegurl'");
  EXPECT_TRUE(kind.is_hls);
  EXPECT_EQ(kind.kind, StreamEvidence::content_type);
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // Both ends are included, which makes 2048 bytes.
  EXPECT_EQ(requests[0].header("Range"), "bytes=0-2047");
  EXPECT_EQ(requests[0].header("User-Agent"), "VLC/3.0.18 LibVLC/3.0.18");
}

TEST_F(StreamProbeTest, BodyDecidesWhenTheContentTypeDoesNot) {
  struct Case {
    const char* path;
    const char* evidence;
    bool is_hls;
  };
  // Blank space before #EXTM3U is skipped, but a byte-order mark is not, so /bom counts as a
  // direct stream. The 404 page is judged by its body like any other answer. A content type with
  // bytes outside ASCII is treated as an empty one.
  const Case cases[] = {
      {"/header", "content-type 'text/plain', body starts with #EXTM3U", true},
      {"/bom", "content-type 'text/plain', no #EXTM3U in the first 2KB", false},
      {"/missing", "content-type 'text/html', no #EXTM3U in the first 2KB", false},
      {"/latin", "content-type '', no #EXTM3U in the first 2KB", false},
      {"/big", "content-type 'application/octet-stream', no #EXTM3U in the first 2KB", false},
  };
  for (const auto& c : cases) {
    auto kind = probe(server_.url(c.path));
    EXPECT_EQ(kind.evidence, c.evidence) << c.path;
    EXPECT_EQ(kind.is_hls, c.is_hls) << c.path;
    // The kind names what settled the question, not the result, so it is playlist_header also when
    // no header was found.
    EXPECT_EQ(kind.kind, StreamEvidence::playlist_header) << c.path;
  }
}

TEST_F(StreamProbeTest, SilentServerIsAProbeFailureAfterFourSeconds) {
  std::vector<std::string> lines;
  std::mutex mutex;
  auto previous = base::set_log_sink([&](base::LogLevel, std::string_view line) {
    // The sink may be called from another thread than the test's.
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  });
  auto kind = probe(server_.url("/stall?password=secret"));
  // Put back before `lines` is read and before the locals the sink refers to go out of scope.
  base::set_log_sink(std::move(previous));
  EXPECT_EQ(kind.evidence, "probe timed out after 4s");
  EXPECT_FALSE(kind.is_hls);
  EXPECT_EQ(kind.kind, StreamEvidence::probe_failed);
  // A window around the limit of 4 s: up to 100 ms early, and less than 900 ms late.
  EXPECT_GE(kind.probe_ms, 3900u);
  EXPECT_LT(kind.probe_ms, 4900u);
  bool reported = false;
  for (const auto& line : lines) {
    reported |= line.find("[DVR Recorder] Stream probe failed (probe timed out after 4s), assuming a direct stream") !=
                std::string::npos;
    // The password in the query must not reach the log, in this or any other line.
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
  EXPECT_TRUE(reported);
}

TEST_F(StreamProbeTest, OtherLinksAreNotAsked) {
  for (const char* url : {"rtmp://127.0.0.1/app/stream", "udp://127.0.0.1:1234", "HTTP://127.0.0.1/x"}) {
    auto kind = probe(url);
    // The 0 is the probe time: nothing was sent.
    EXPECT_EQ(kind, (StreamKind{"not an http(s) URL", 0, false, StreamEvidence::not_http})) << url;
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(StreamProbeTest, RefusedConnectionIsAProbeFailure) {
  StreamProbe request{.url = server_.url("/apple"), .user_agent = "VLC/3.0.18 LibVLC/3.0.18"};
  auto kind = probe_stream_kind(net::network_on(http_, {}, {}), request);  // this machine is not allowed by default
  // Only the beginning is fixed; the rest is the reason given for the refusal.
  EXPECT_TRUE(kind.evidence.starts_with("probe request failed: ")) << kind.evidence;
  EXPECT_FALSE(kind.is_hls);
  EXPECT_EQ(kind.kind, StreamEvidence::probe_failed);
  // The refusal comes before any request reaches the server.
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace zelmo::dvr
