#include <gtest/gtest.h>

#include "webview/page_bridge.hpp"

namespace zelmo::webview {
namespace {

TEST(PageBridge, RequestFramesAndAnswers) {
  auto request = parse_bridge_request(R"({"id":7,"cmd":"mpv_load","args":{"url":"u"}})");
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->id, 7);
  EXPECT_EQ(request->invocation.command, "mpv_load");
  EXPECT_EQ(request->invocation.args.to_json()["url"], "u");

  auto bytes = parse_bridge_request(R"({"cmd":"frame","bytes":"AQID"})");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->invocation.bytes, (std::vector<std::uint8_t>{1, 2, 3}));

  for (const char* bad : {"not json", "[]", R"({"args":{}})", R"({"cmd":"x","bytes":"%%%"})"})
    EXPECT_FALSE(parse_bridge_request(bad).has_value()) << bad;

  EXPECT_EQ(answer_frame(nlohmann::json("2.5.7"), 3), R"({"id":3,"ok":true,"value":"2.5.7"})");
  EXPECT_EQ(answer_frame(std::unexpected(std::string("Command x not found")), std::nullopt),
            R"({"ok":false,"error":"Command x not found"})");
}

TEST(PageBridge, PolicyAllowsExactlyTheInjectedScript) {
  std::string policy = "default-src 'self'; script-src 'self'; img-src *";
  auto with_hash = policy_allowing_script(policy, "alert(1)");
  // sha256("alert(1)") in base64
  EXPECT_EQ(with_hash,
            "default-src 'self'; script-src 'self' 'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='; img-src *");
  EXPECT_NE(policy_allowing_script(policy, "alert(2)"), with_hash);
}

}  // namespace
}  // namespace zelmo::webview
