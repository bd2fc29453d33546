// The full-screen toggle and window sync against a scripted main window:
// which window operations run in which order, and what the tracker keeps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/mpv_core.hpp"
#include "player/player_commands.hpp"
#include "player/player_window.hpp"
#include "player/video_output.hpp"
#include "support/command_harness.hpp"

namespace zelmo::player {
namespace {

using Json = nlohmann::json;

struct ScriptedWindow : PlayerWindow {
  bool fullscreen = false;
  bool maximized = false;
  WindowSize inner{1200, 900};
  WindowPoint position{40, 30};
  double scale = 1.5;
  std::optional<std::string> fullscreen_failure;
  std::vector<std::string> calls;

  template <class T>
  Result<T> note(const std::string& call, T value) {
    calls.push_back(call);
    return value;
  }
  Result<void> note(const std::string& call) {
    calls.push_back(call);
    return {};
  }

  bool exists() override { return true; }
  Result<bool> is_fullscreen() override { return note("is_fullscreen", fullscreen); }
  Result<bool> is_maximized() override { return note("is_maximized", maximized); }
  Result<WindowSize> inner_size() override { return note("inner_size", inner); }
  Result<WindowSize> outer_size() override { return note("outer_size", inner); }
  Result<WindowPoint> outer_position() override { return note("outer_position", position); }
  Result<double> scale_factor() override { return note("scale_factor", scale); }
  Result<void> set_fullscreen(bool on) override {
    if (fullscreen_failure) return std::unexpected(*fullscreen_failure);
    fullscreen = on;
    return note(on ? "fullscreen on" : "fullscreen off");
  }
  Result<void> maximize() override { return note("maximize"); }
  Result<void> unmaximize() override { return note("unmaximize"); }
  Result<void> show() override { return note("show"); }
  Result<void> hide() override { return note("hide"); }
  Result<void> set_logical_size(std::uint32_t w, std::uint32_t h) override {
    return note("size " + std::to_string(w) + "x" + std::to_string(h));
  }
  Result<void> set_physical_position(int x, int y) override {
    return note("position " + std::to_string(x) + "," + std::to_string(y));
  }
};

struct Memory : WindowMemory {
  std::optional<bool> was_maximized;
  std::optional<NormalGeometry> last_normal;
  void set_was_maximized(bool maximized) override { was_maximized = maximized; }
  void set_last_normal(const NormalGeometry& geometry) override { last_normal = geometry; }
  std::optional<NormalGeometry> load_normal_geometry() override { return last_normal; }
};

// A video output whose placement always fails, and counts its fills.
struct RefusingOutput : NullVideoOutput {
  int fills = 0;
  std::expected<void, std::string> place(int, int, int width, int height) override {
    if (width == 0 && height == 0) ++fills;
    return std::unexpected(std::string("no video window"));
  }
};

class FullscreenToggle : public ::testing::Test {
 protected:
  void SetUp() override {
    register_player_commands(harness_.table);
    harness_.states.manage<PlayerWindow>(window_);
    harness_.states.manage<WindowMemory>(memory_);
    harness_.states.manage<VideoOutput>(output_);
  }
  void TearDown() override { harness_.runtime.shutdown(); }

  commands::CommandResult toggle(bool restore) {
    return harness_.call("mpv_toggle_fullscreen", {{"restoreToMaximized", restore}});
  }

  zelmo::testing::CommandHarness harness_;
  std::shared_ptr<ScriptedWindow> window_ = std::make_shared<ScriptedWindow>();
  std::shared_ptr<Memory> memory_ = std::make_shared<Memory>();
  std::shared_ptr<RefusingOutput> output_ = std::make_shared<RefusingOutput>();
};

TEST_F(FullscreenToggle, EnteringFromMaximisedRecordsTheRestoredGeometry) {
  window_->maximized = true;
  auto entered = toggle(false);
  ASSERT_TRUE(entered) << entered.error();
  EXPECT_EQ(window_->calls, (std::vector<std::string>{"is_fullscreen", "is_maximized", "unmaximize", "inner_size",
                                                      "outer_position", "scale_factor", "fullscreen on"}));
  EXPECT_EQ(memory_->was_maximized, true);
  ASSERT_TRUE(memory_->last_normal);
  EXPECT_EQ(memory_->last_normal->width, 800u);  // logical: 1200 / 1.5
  EXPECT_EQ(memory_->last_normal->height, 600u);
  EXPECT_EQ(memory_->last_normal->x, 40);
  EXPECT_EQ(memory_->last_normal->y, 30);
  // The video's failed fill does not fail the toggle.
  EXPECT_EQ(output_->fills, 1);
}

TEST_F(FullscreenToggle, ASmallWindowKeepsTheStoredGeometry) {
  memory_->last_normal = NormalGeometry{1024, 768, 5, 6};
  window_->inner = {399, 900};
  ASSERT_TRUE(toggle(false));
  EXPECT_EQ(memory_->was_maximized, false);
  EXPECT_EQ(memory_->last_normal->width, 1024u);
  EXPECT_EQ(memory_->last_normal->x, 5);
}

TEST_F(FullscreenToggle, LeavingPutsTheNormalGeometryBackOrMaximises) {
  struct Case {
    const char* what;
    bool restore_to_maximized;
    std::optional<NormalGeometry> stored;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"back to the stored geometry", false, NormalGeometry{800, 600, 40, 30},
       {"is_fullscreen", "fullscreen off", "size 800x600", "position 40,30"}},
      {"nothing stored: only leaves", false, std::nullopt, {"is_fullscreen", "fullscreen off"}},
      {"back to maximised, hidden meanwhile", true, NormalGeometry{800, 600, 40, 30},
       {"is_fullscreen", "hide", "fullscreen off", "maximize", "show"}},
  };
  for (const Case& test : cases) {
    window_->fullscreen = true;
    window_->calls.clear();
    memory_->last_normal = test.stored;
    output_->fills = 0;
    auto left = toggle(test.restore_to_maximized);
    ASSERT_TRUE(left) << test.what << ": " << left.error();
    EXPECT_EQ(window_->calls, test.calls) << test.what;
    EXPECT_FALSE(window_->fullscreen) << test.what;
    EXPECT_EQ(output_->fills, 1) << test.what;
  }
}

TEST_F(FullscreenToggle, AShellFailureRejectsWithItsText) {
  window_->fullscreen_failure = "the window manager refused";
  EXPECT_EQ(toggle(false).error(), "the window manager refused");
  window_->fullscreen = true;
  EXPECT_EQ(toggle(true).error(), "the window manager refused");
  EXPECT_EQ(output_->fills, 0);
}

TEST(PlayerWindowCommands, WithoutAMainWindowNothingRuns) {
  zelmo::testing::CommandHarness harness;
  register_player_commands(harness.table);
  EXPECT_EQ(harness.call("mpv_toggle_fullscreen", {{"restoreToMaximized", false}}).error(), "Main window not found");
  EXPECT_EQ(harness.call("mpv_sync_window", Json::object()).error(), "Main window not found");
  EXPECT_FALSE(harness.call("mpv_toggle_fullscreen", {{"restoreToMaximized", 1}}));
  harness.runtime.shutdown();
}

TEST_F(FullscreenToggle, SyncFillsTheEmbeddedVideoAndPassesItsFailureOn) {
  EXPECT_EQ(harness_.call("mpv_sync_window", Json::object()).error(), "no video window");
  EXPECT_EQ(output_->fills, 1);
  EXPECT_EQ(window_->calls, (std::vector<std::string>{"outer_position", "outer_size"}));
}

}  // namespace
}  // namespace zelmo::player
