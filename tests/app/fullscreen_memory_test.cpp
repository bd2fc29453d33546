// Where leaving full screen returns to: the tracker's normal geometry, else
// the one window_state.json saved at the last close, each only when valid.

#include <gtest/gtest.h>

#include <fstream>

#include "app/fullscreen_memory.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::app {
namespace {

TEST(FullscreenMemory, ReadsOnlyAValidSavedGeometry) {
  struct Case {
    const char* text;
    std::optional<std::array<std::int64_t, 4>> expected;  // width, height, x, y
  };
  const Case cases[] = {
      {R"({"width":1280,"height":720,"x":-20,"y":40,"maximized":false,"fullscreen":false})", {{1280, 720, -20, 40}}},
      {R"({"width":400,"height":300,"x":-9999,"y":-9999})", {{400, 300, -9999, -9999}}},
      {R"({"width":399,"height":720,"x":0,"y":0})", std::nullopt},
      {R"({"width":1280,"height":299,"x":0,"y":0})", std::nullopt},
      {R"({"width":1280,"height":720,"x":-10000,"y":0})", std::nullopt},
      {R"({"width":1280,"height":720,"x":0})", std::nullopt},
      {R"({"width":1280.5,"height":720,"x":0,"y":0})", std::nullopt},
      {R"({"width":1280,"height":720,"x":0,"y":0} trailing)", std::nullopt},
      {R"([1280,720,0,0])", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& test : cases) {
    auto read = saved_normal_geometry(test.text);
    ASSERT_EQ(read.has_value(), test.expected.has_value()) << test.text;
    if (!read) continue;
    EXPECT_EQ((std::array<std::int64_t, 4>{read->width, read->height, read->x, read->y}), *test.expected) << test.text;
  }
}

TEST(FullscreenMemory, PrefersTheTrackerAndFallsBackToTheSavedFile) {
  zelmo::testing::TempFolder folder;
  auto file = folder.path() / "window_state.json";
  auto tracker = std::make_shared<WindowStateTracker>();
  TrackerWindowMemory memory(tracker, file);
  EXPECT_FALSE(memory.load_normal_geometry());

  std::ofstream(file) << R"({"width":1000,"height":700,"x":10,"y":20,"maximized":true,"fullscreen":false})";
  ASSERT_TRUE(memory.load_normal_geometry());
  EXPECT_EQ(memory.load_normal_geometry()->width, 1000u);

  memory.set_last_normal({900, 500, 30, 40});
  memory.set_was_maximized(true);
  EXPECT_TRUE(tracker->was_maximized);
  ASSERT_TRUE(memory.load_normal_geometry());
  EXPECT_EQ(memory.load_normal_geometry()->width, 900u);
  EXPECT_EQ(memory.load_normal_geometry()->y, 40);

  // A tracked geometry outside the limits is passed over for the file's.
  memory.set_last_normal({300, 500, 30, 40});
  EXPECT_EQ(memory.load_normal_geometry()->width, 1000u);
}

}  // namespace
}  // namespace zelmo::app
