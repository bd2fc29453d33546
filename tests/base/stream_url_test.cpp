#include "base/stream_url.hpp"

#include <gtest/gtest.h>

namespace zelmo::base {
namespace stream_url_test {

TEST(StreamUrl, OnlyNetworkSchemesPass) {
  for (const char* url : {"http://h/a", "HTTPS://h/a", "rtmp://h/a", "rtmps://h/live/key", "RtSp://h:554/s",
                          "udp://@239.0.0.1:1234"}) {
    EXPECT_TRUE(is_network_stream_url(url)) << url;
    EXPECT_EQ(refuse_network_stream_url(url), std::nullopt) << url;
  }
  struct Case {
    const char* url;
    const char* refusal;
  };
  const Case refused[] = {
      {"-x", "refused stream address starting with \"-\""},
      {"--script=/tmp/a.lua", "refused stream address starting with \"-\""},
      {"file:///etc/passwd", "refused stream address scheme: file (only http, https, rtmp, rtmps, rtsp and udp are played)"},
      {"lavfi://sine", "refused stream address scheme: lavfi (only http, https, rtmp, rtmps, rtsp and udp are played)"},
      {"/etc/passwd", "refused stream address without a network scheme (http, https, rtmp, rtmps, rtsp, udp)"},
      {"http:/h/a", "refused stream address without a network scheme (http, https, rtmp, rtmps, rtsp, udp)"},
      {"magnet:?xt=urn:btih:abc", "refused stream address without a network scheme (http, https, rtmp, rtmps, rtsp, udp)"},
      {"", "refused stream address without a network scheme (http, https, rtmp, rtmps, rtsp, udp)"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(is_network_stream_url(c.url)) << c.url;
    EXPECT_EQ(refuse_network_stream_url(c.url), std::optional<std::string>(c.refusal)) << c.url;
  }
}

}  // namespace stream_url_test
}  // namespace zelmo::base
