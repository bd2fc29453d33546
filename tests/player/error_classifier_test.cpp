#include "player/error_classifier.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zelmo::player {
namespace {

using Text = std::optional<std::string>;

TEST(PlayerErrors, LogLinesWithAnHttpStatus) {
  const std::pair<std::string, Text> cases[] = {
      {"[ffmpeg] http: HTTP error 404 Not Found", "Stream Not Found (404)"},
      {"Http Error 403 Forbidden", "Access Denied (403): Stream blocked by server"},
      {"HTTP ERROR 401 Unauthorized", "Access Denied (401): Authentication required"},
      {"http error: 503, service unavailable", "HTTP Error (503): Unable to load stream"},
      {"http error 200 then 404", "Stream Not Found (404)"},
      {"http error +410", "HTTP Error (410): Unable to load stream"},
      {"http error\t599\u00a0x", "HTTP Error (599): Unable to load stream"},
      {"server said 404 not found", std::nullopt},
      {"http error 200 ok", std::nullopt},
      {"http error 404x", std::nullopt},
      {"http error -404", std::nullopt},
      {"http error 70404", std::nullopt},
      {"http error", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(classify_mpv_error(line), expected) << line;
}

TEST(PlayerErrors, EndedFiles) {
  struct Case {
    std::string reason;
    std::string error;
    Text expected;
  };
  const Case cases[] = {
      {"eof", "404", std::nullopt},
      {"Error", "404", std::nullopt},
      {"error", "HTTP 404 unauthorized", "Access Denied (401): Authentication required"},
      {"error", "403 and 404", "Access Denied (403): Stream blocked by server"},
      {"error", "Forbidden", "Access Denied (403): Stream blocked by server"},
      {"error", "got 404", "Stream Not Found (404)"},
      {"error", "no demuxer found", "Stream Unavailable: Server returned invalid content"},
      {"error", "Unsupported codec", "Stream Unavailable: Server returned invalid content"},
      // mpv's own error strings, as the embedded engine passes them on.
      {"error", "loading failed", "Stream Error: loading failed"},
      {"error", "Unrecognized File Format", "Stream Error: Unrecognized File Format"},
      {"error", "", "Stream Error: Unknown playback error"},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_end_file_error(c.reason, c.error), c.expected) << c.error;
}

}  // namespace
}  // namespace zelmo::player
