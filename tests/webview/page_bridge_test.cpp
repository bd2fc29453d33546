#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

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

// The window's GTK thread hands a frame over and returns: a frame of many
// megabytes is read on the pool, and a page's frames keep their order.
TEST(PageBridge, FrameIntakeReadsFramesOffTheCallerInOrder) {
  boost::asio::thread_pool pool(4);
  FrameIntake intake(pool);
  const auto caller = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<std::string> commands;
  std::vector<std::thread::id> threads;
  auto record = [&](std::expected<BridgeRequest, std::string> request) {
    std::lock_guard lock(mutex);
    commands.push_back(request ? request->invocation.command : "error: " + request.error());
    threads.push_back(std::this_thread::get_id());
  };

  // The first frame holds the worker, so nothing after it can have been
  // read by the time `push` returns.
  std::promise<void> release;
  auto held = release.get_future().share();
  auto no_pieces = [] { ADD_FAILURE() << "a whole frame taken as a piece"; };
  intake.push(R"({"cmd":"first"})", [&, held](auto request) {
    held.wait();
    record(std::move(request));
  }, no_pieces);
  std::string big = R"({"cmd":"bulk","args":{"rows":")" + std::string(50'000'000, 'x') + R"("}})";
  intake.push(std::move(big), record, no_pieces);
  for (int i = 0; i < 20; ++i) intake.push(R"({"cmd":"c)" + std::to_string(i) + R"("})", record, no_pieces);
  intake.push("not json", record, no_pieces);
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(commands.empty());
  }
  release.set_value();
  pool.join();

  std::vector<std::string> expected{"first", "bulk"};
  for (int i = 0; i < 20; ++i) expected.push_back("c" + std::to_string(i));
  ASSERT_EQ(commands.size(), expected.size() + 1);
  EXPECT_TRUE(commands.back().starts_with("error: malformed bridge request: ")) << commands.back();
  commands.pop_back();
  EXPECT_EQ(commands, expected);
  for (auto id : threads) EXPECT_NE(id, caller);
}

// What the intake makes of a message: the whole frame, "<more>" while
// pieces of it are to come, or the error.
std::string added(FramePieces& pieces, std::string message) {
  auto frame = pieces.add(std::move(message));
  if (!frame) return "error: " + frame.error();
  return frame->value_or("<more>");
}

// The window's page sends a large frame in pieces, possibly interleaved with
// other frames; each comes out whole once its last piece is in.
TEST(PageBridge, FramePiecesMakeWholeFrames) {
  FramePieces pieces;
  EXPECT_EQ(added(pieces, R"({"cmd":"a"})"), R"({"cmd":"a"})");
  EXPECT_EQ(added(pieces, R"(#7+{"cmd":)"), "<more>");
  EXPECT_EQ(added(pieces, R"(#8+{"cmd")"), "<more>");
  EXPECT_EQ(added(pieces, R"(#7+"b","args")"), "<more>");
  EXPECT_EQ(added(pieces, R"({"cmd":"c"})"), R"({"cmd":"c"})");
  EXPECT_EQ(added(pieces, R"(#8.:"d"})"), R"({"cmd":"d"})");
  EXPECT_EQ(added(pieces, R"(#7.:{}})"), R"({"cmd":"b","args":{}})");
  // An id is free again once its frame is whole.
  EXPECT_EQ(added(pieces, "#7.x"), "x");

  for (const char* bad : {"#", "#+x", "#7", "#7x", "#-1+x", "#x+"})
    EXPECT_EQ(added(pieces, bad), "error: malformed bridge request: piece header") << bad;
}

// The pieces held at once stay within the bound of one frame; a frame that
// would pass it is dropped, and the others go on.
TEST(PageBridge, FramePiecesStayWithinTheFrameBound) {
  FramePieces pieces(16);
  const std::string half(8, 'x');
  EXPECT_EQ(added(pieces, "#1+" + half), "<more>");
  EXPECT_EQ(added(pieces, "#2+" + half), "<more>");
  EXPECT_EQ(added(pieces, "#2+y"), "error: bridge request too large");
  EXPECT_EQ(added(pieces, "#1.z"), half + "z");
  EXPECT_EQ(added(pieces, "#2.y"), "y");
  // A frame sent whole has the same bound.
  EXPECT_EQ(added(pieces, std::string(16, 'w')), std::string(16, 'w'));
  EXPECT_EQ(added(pieces, std::string(17, 'w')), "error: bridge request too large");
}

// The pages of all windows share one budget for the frames they are piecing
// together: a piece that would pass it drops its frame, another page's
// frames go on, and a page that goes away gives its share back.
TEST(PageBridge, FramePiecesOfAllPagesShareOneBudget) {
  FrameBudget budget(1500);
  FramePieces first(kMaxBridgeFrameBytes, budget);
  auto second = std::make_unique<FramePieces>(kMaxBridgeFrameBytes, budget);
  const std::string piece(600, 'x');
  EXPECT_EQ(added(first, "#1+" + piece), "<more>");
  EXPECT_EQ(added(*second, "#1+" + piece), "<more>");
  EXPECT_EQ(budget.held(), 1200u);
  EXPECT_EQ(added(first, "#2+" + piece),
            "error: bridge request too large: the requests being received exceed 1500 bytes together");
  EXPECT_EQ(budget.held(), 1200u);
  EXPECT_EQ(added(*second, "#1."), piece);
  EXPECT_EQ(added(first, "#2+" + piece), "<more>");
  EXPECT_EQ(added(first, "#1."), piece);
  second.reset();
  EXPECT_EQ(added(first, "#2."), piece);
  EXPECT_EQ(budget.held(), 0u);

  // A page closed in the middle of a frame gives its share back.
  {
    FramePieces closing(kMaxBridgeFrameBytes, budget);
    EXPECT_EQ(added(closing, "#9+" + piece), "<more>");
    EXPECT_GT(budget.held(), 0u);
  }
  EXPECT_EQ(budget.held(), 0u);
}

}  // namespace
}  // namespace zelmo::webview
