#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zelmo::base {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardPaddedForm) {
  // RFC 4648, section 10, plus bytes that differ between the standard and
  // the URL-safe alphabet.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(to_base64(bytes), text);
    EXPECT_EQ(from_base64(text), bytes) << text;
    auto raw = bytes_from_base64(text);
    ASSERT_TRUE(raw) << text;
    EXPECT_EQ(std::string(raw->begin(), raw->end()), bytes);
  }

  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  EXPECT_EQ(from_base64(to_base64(every_byte)), every_byte);
}

TEST(Base64, RefusesOtherForms) {
  for (const char* text : {"Zg", "Zm8", "-_-_", "Zm9v Yg==", "Zm9v\nYmFy", "Zg==Zg==x", "not base64!"})
    EXPECT_EQ(from_base64(text), std::nullopt) << text;
}

}  // namespace
}  // namespace zelmo::base
