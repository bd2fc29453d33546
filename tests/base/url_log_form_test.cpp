// Links as they may reach a log line: alone, and inside a media tool's text.

#include <gtest/gtest.h>

#include "base/url_log_form.hpp"

namespace zelmo::base {
namespace {

TEST(UrlLogFormTest, KeepsHostAndAPlainLastSegmentOnly) {
  struct Case {
    const char* url;
    const char* form;
  };
  const Case cases[] = {
      {"http://user:pass@example.com:8080/live/a/b/123.ts?token=x#frag", "http://example.com:8080/\u2026/123.ts"},
      {"https://cdn.example.com/hls/index.m3u8", "https://cdn.example.com/\u2026/index.m3u8"},
      {"HTTP://Example.com/a/b%20c.ts", "HTTP://Example.com/\u2026"},
      {"http://example.com/live/", "http://example.com/\u2026"},
      {"http://example.com", "http://example.com/\u2026"},
      {"http://user@/x.ts", "http://\u2026"},
      {"https://[::1]:8443/a.ts", "https://[::1]:8443/\u2026/a.ts"},
      {"rtmp://user:pass@media.example.com/app/key?auth=1", "rtmp://media.example.com/app/key"},
      {"udp://239.0.0.1:1234", "udp://239.0.0.1:1234"},
      {"stalker_ch:/cmd?token=1", "stalker_ch:/cmd"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(url_log_form(c.url), c.form) << c.url;
  const std::string longest(48, 'a');
  EXPECT_EQ(url_log_form("http://example.com/a/" + longest), "http://example.com/\u2026/" + longest);
  EXPECT_EQ(url_log_form("http://example.com/a/" + longest + "a"), "http://example.com/\u2026");
}

TEST(UrlLogFormTest, ToolLinesLoseCredentialsQueriesAndXtreamSegments) {
  struct Case {
    const char* text;
    const char* redacted;
  };
  const Case cases[] = {
      {"Input #0, hls, from 'http://provider.example:8080/live/u/p/1.ts':",
       "Input #0, hls, from 'http://provider.example:8080/\u2026/1.ts':"},
      {"[https @ 0x55] Opening 'https://a:b@cdn.example/seg/42.ts?token=abc' for reading",
       "[https @ 0x55] Opening 'https://cdn.example/\u2026/42.ts' for reading"},
      {"rtmp://host/live/user/pass/7 failed", "rtmp://host/live/***/***/7 failed"},
      {"RTSP://cam.local/stream?user=admin&password=x then http://h/x.m3u8?y=1",
       "RTSP://cam.local/stream then http://h/\u2026/x.m3u8"},
      {"from 'http://us'er:p'w@h/live/u/p/1.ts' end", "from 'http://h/\u2026/1.ts' end"},
      {"xhttps://a:b@h/c?d", "xhttps://h/\u2026/c"},
      {"nothing to see: password=hunter2", "nothing to see: password=***"},
      {"plain text", "plain text"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_urls_in_text(c.text), c.redacted) << c.text;
}

}  // namespace
}  // namespace zelmo::base
