// What leaves the machine in a support bundle: credentials, tokens and the
// user's profile name masked, everything else byte for byte.

#include <gtest/gtest.h>

#include <string>

#include "base/support_redaction.hpp"

namespace zelmo::base {
namespace {

struct Case {
  std::string input;
  std::string expected;  // without the line feed every processed line gains
};

TEST(SupportRedaction, Table) {
  const Case cases[] = {
      // key=value pairs
      {"GET /get.php?username=bob&password=s3cret&x=1", "GET /get.php?username=***&password=***&x=1"},
      {"TOKEN=abc def", "TOKEN=*** def"},
      {"token= next", "token= next"},
      {"token=", "token="},
      {"password=a\tb c", "password=*** c"},
      {"oauth=abc", "oauth=***"},
      {"bypass=on", "bypass=***"},
      // user info of addresses
      {"http://bob:pw@host.tv/x", "http://***@host.tv/x"},
      {"http://host.tv/a?u=me@mail", "http://host.tv/a?u=me@mail"},
      {"a http://u:p@h1 b rtmp://v:q@h2", "a http://***@h1 b rtmp://***@h2"},
      {"http://u p@host", "http://u p@host"},
      // Windows profile folders
      {"C:\\Users\\alice\\AppData", "C:\\Users\\***\\AppData"},
      {"C:/Users/alice/AppData", "C:/Users/***/AppData"},
      {"\"C:\\\\Users\\\\alice\\\\x\"", "\"C:\\\\Users\\\\***\\\\x\""},
      {"XC:\\Users\\alice", "XC:\\Users\\alice"},
      // other home folders
      {"/home/alice/.local/share", "/home/***/.local/share"},
      {"/home/alice\tx", "/home/***\tx"},
      {"a/home/alice", "a/home/alice"},
      {"1/users/alice", "1/users/alice"},
      {"x-/home/alice", "x-/home/alice"},
      {"x./home/alice", "x./home/alice"},
      {"\xC3\xA9/home/alice", "\xC3\xA9/home/alice"},
      {"=/home/alice", "=/home/***"},
      // the forms the passes above miss
      {"http://h/live/u1/p1/5.ts", "http://h/live/***/***/5.ts"},
      {"Authorization: Bearer abc.def", "Authorization: ***"},
      {"sent header bearer abc.def now", "sent header bearer *** now"},
      {"GET /portal.php?mac=00:1A:79:00:00:01&x=1", "GET /portal.php?mac=***&x=1"},
      {"{\"password\":\"x\"}", "{\"password\":\"***\"}"},
      {"{\"token\":\"abc\"}", "{\"token\":\"***\"}"},
      // untouched
      {"[ffmpeg] plain line, nothing to hide", "[ffmpeg] plain line, nothing to hide"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_sensitive_text(c.input), c.expected + "\n") << c.input;
}

TEST(SupportRedaction, LineFeeds) {
  EXPECT_EQ(redact_sensitive_text(""), "\n");
  EXPECT_EQ(redact_sensitive_text("x\n"), "x\n\n");
  EXPECT_EQ(redact_sensitive_text("a=1\r\npass=2\r\n"), "a=1\r\npass=***\r\n\n");
  EXPECT_EQ(redact_sensitive_value("user=bob \n"), "user=***");
  EXPECT_EQ(redact_sensitive_value("ua user=bob x"), "ua user=*** x");
}

}  // namespace
}  // namespace zelmo::base
