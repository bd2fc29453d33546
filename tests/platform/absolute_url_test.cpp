// Absolute URLs in the normal form origins are compared in.

#include <gtest/gtest.h>

#include "platform/absolute_url.hpp"

namespace zelmo::platform {
namespace absolute_url_test {

// Runs URLs through parse_absolute_url and compares the parts that come back, then checks
// has_origin against one fixed origin. The first table pins the normal form: scheme and host in
// lower case, port 80 dropped for http and 443 for https, and an empty path written as "/". The
// origin keeps scheme, host and any other port, so user name, password, path, query and fragment
// stay out of it.
TEST(AbsoluteUrl, NormalFormAndOrigin) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* href;
    const char* origin;
  } cases[] = {
      {"HTTP://Media.Example:80/web/index.html", "http", "http://media.example/web/index.html", "http://media.example"},
      {"https://h:443/", "https", "https://h/", "https://h"},
      {"http://127.0.0.1:8096", "http", "http://127.0.0.1:8096/", "http://127.0.0.1:8096"},
      {"http://joe:pw@h:8096/x?y#z", "http", "http://joe:pw@h:8096/x?y#z", "http://h:8096"},
      {"http://[::1]:8096/", "http", "http://[::1]:8096/", "http://[::1]:8096"},
      {"ftp://h/", "ftp", "ftp://h/", "ftp://h"},
  };
  for (const Case& c : cases) {
    auto url = parse_absolute_url(c.text);
    ASSERT_TRUE(url.has_value()) << c.text << ": " << url.error();
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->href, c.href) << c.text;
    EXPECT_EQ(url->origin, c.origin) << c.text;
  }
  for (const char* text : {"192.168.1.5:8096", "not a url", "http://", "http://exa mple/", ""}) {
    auto url = parse_absolute_url(text);
    ASSERT_FALSE(url.has_value()) << text;
    EXPECT_TRUE(url.error().starts_with("Invalid URL: ")) << url.error();
  }
  // The dot segments of "/a/../jf" collapse to "/jf", while %2F and %0d stay as written: a decoded
  // %2F would add a path separator.
  auto parts = parse_absolute_url("http://joe:pw@Media.Example:8096/a/../jf/Videos/x%2Fy?api_key=a%0d&b=1#f");
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->host, "media.example");
  EXPECT_EQ(parts->path, "/jf/Videos/x%2Fy");
  EXPECT_EQ(parts->query, "api_key=a%0d&b=1");
  // Scheme, host and port must all match; the refused http and https rows each change just one of
  // them.
  EXPECT_TRUE(has_origin("http://127.0.0.1:8096/web/#!/home", "http://127.0.0.1:8096"));
  EXPECT_FALSE(has_origin("http://127.0.0.1:8097/web/", "http://127.0.0.1:8096"));
  EXPECT_FALSE(has_origin("https://127.0.0.1:8096/", "http://127.0.0.1:8096"));
  EXPECT_FALSE(has_origin("http://localhost:8096/", "http://127.0.0.1:8096"));
  EXPECT_FALSE(has_origin("about:blank", "http://127.0.0.1:8096"));
}

}  // namespace absolute_url_test
}  // namespace zelmo::platform
