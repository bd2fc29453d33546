// The main window's saved geometry: the exact file format, what a close
// saves (window_state.json and the start-up size in the settings), and what
// a start restores, on a window without a display.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app/window_state.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "support/fake_window.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::app {
namespace {

using Json = nlohmann::json;
using testing::FakeWindow;

class WindowStateTest : public ::testing::Test {
 protected:
  // The functions under test find both states through app_. The tracker carries what was noted
  // about the window from one call to the next, so each test starts with an empty one.
  WindowStateTest() {
    stores_ = std::make_shared<store::StoreRegistry>(temp_.path(), [key_file = temp_.path() / ".settings.key"] {
      return platform::open_secret_protection(key_file, platform::KeyPlace::FileOnly);
    });
    states_.manage(stores_);
    states_.manage(std::make_shared<WindowStateTracker>());
  }

  std::filesystem::path state_file() const { return temp_.path() / "window_state.json"; }
  std::string state_text() const { return testing::read_text(state_file()); }
  void write_state(const std::string& text) { std::ofstream(state_file()) << text; }
  // Writes the file directly, so it must come before the settings store is first loaded in a test.
  void write_settings(const Json& settings) {
    std::ofstream(temp_.path() / ".settings.dat") << Json{{"settings", settings}}.dump();
  }
  Json saved_settings() {
    return Json::parse(testing::read_text(temp_.path() / ".settings.dat"), nullptr, false).value("settings", Json());
  }
  std::shared_ptr<WindowStateTracker> tracker() { return states_.try_get<WindowStateTracker>(); }

  testing::TempFolder temp_;
  std::shared_ptr<store::StoreRegistry> stores_;
  commands::Runtime runtime_{1, 1};
  commands::StateRegistry states_;
  commands::EventHub events_;
  commands::AppHandle app_{states_, events_, runtime_};
};

TEST(WindowStateFile, IsOneCompactObjectInFixedOrder) {
  // The values are width, height, x, y, maximised and fullscreen. The position may be negative, as
  // for a window on a screen left of the main one. Other tests compare the file's whole text and
  // depend on this order.
  EXPECT_EQ(encode_window_state({1280, 720, -5, 50, true, false}),
            R"({"width":1280,"height":720,"x":-5,"y":50,"maximized":true,"fullscreen":false})");
}

TEST(WindowStateFile, ReadsTheFlagsAsOptionalAndRejectsTheRest) {
  struct Case {
    const char* text;
    std::optional<WindowState> expected;
  };
  // Size and position are required, and the two flags default to false. Unknown members, member
  // order and outer blanks do not matter. A negative or fractional size, a flag given as text,
  // anything after the object or an array rejects the whole file rather than one member.
  const Case cases[] = {
      {R"({"width":800,"height":600,"x":1,"y":2})", WindowState{800, 600, 1, 2, false, false}},
      {R"( {"fullscreen":true,"y":2,"x":1,"height":600,"width":800,"other":3} )", WindowState{800, 600, 1, 2, false, true}},
      {R"({"width":800,"height":600,"x":1})", std::nullopt},
      {R"({"width":-1,"height":600,"x":1,"y":2})", std::nullopt},
      {R"({"width":800.5,"height":600,"x":1,"y":2})", std::nullopt},
      {R"({"width":800,"height":600,"x":1,"y":2,"maximized":"true"})", std::nullopt},
      {R"({"width":800,"height":600,"x":1,"y":2} x)", std::nullopt},
      {R"([800,600,1,2])", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_window_state(c.text), c.expected) << c.text;
}

// 1281 / 2 is 640.5 and gives 641, where rounding to the even neighbour would give 640. 1279 / 2
// is 639.5 and gives 640, and 1000 / 1.5 is 666.67 and gives 667.
TEST(WindowStateFile, LogicalPixelsRoundHalvesAwayFromZero) {
  EXPECT_EQ(to_logical(1281, 2.0), 641u);
  EXPECT_EQ(to_logical(1279, 2.0), 640u);
  EXPECT_EQ(to_logical(1000, 1.5), 667u);
}

TEST_F(WindowStateTest, FirstStartWithoutAFileRestoresNothing) {
  FakeWindow window;
  restore_window_state(app_, window, false);
  EXPECT_TRUE(window.operations.empty());
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

// A saved size is applied only when the window comes back maximised, where it is the size to
// return to afterwards. It is set before maximising, as a maximised window would not take it as
// its normal size.
TEST_F(WindowStateTest, RestoresPositionAndStatesButNotANormalSize) {
  struct Case {
    const char* saved;
    std::vector<std::string> operations;
  };
  const Case cases[] = {
      // (0, 0) is not applied; the size is, as the window comes back maximised.
      {R"({"width":1280,"height":720,"x":0,"y":0,"maximized":true,"fullscreen":false})",
       {"size 1280x720", "maximize", "unminimize", "show"}},
      // A size too small to keep: only the position comes back.
      {R"({"width":399,"height":720,"x":30,"y":40,"maximized":false,"fullscreen":false})",
       {"position 30,40", "unminimize", "show"}},
      {R"({"width":1280,"height":720,"x":30,"y":40})", {"position 30,40", "unminimize", "show"}},
      {R"({"width":1280,"height":720,"x":30,"y":40,"maximized":true,"fullscreen":true})",
       {"position 30,40", "size 1280x720", "maximize", "fullscreen", "unminimize", "show"}},
  };
  for (const Case& c : cases) {
    write_state(c.saved);
    FakeWindow window;
    restore_window_state(app_, window, false);
    EXPECT_EQ(window.operations, c.operations) << c.saved;
    // Restoring must leave a valid file byte for byte as it was, even in the cases that lack the
    // flags.
    EXPECT_EQ(state_text(), c.saved) << "a valid file is not rewritten at start";
  }
}

// -32000 is where Windows puts a minimised window, so nothing in such a file is believed. The new
// file takes 15,25 from the live window, raises its 300x200 to the smallest size of 400x300, and
// drops the saved maximised flag. No geometry is applied to the window afterwards.
TEST_F(WindowStateTest, AnInvalidPositionIsRepairedFromTheLiveWindow) {
  write_state(R"({"width":1280,"height":720,"x":-32000,"y":-32000,"maximized":true,"fullscreen":false})");
  FakeWindow window;
  window.size = webview::PhysicalSize{300, 200};
  window.position = webview::PhysicalPosition{15, 25};
  restore_window_state(app_, window, false);
  EXPECT_EQ(state_text(), R"({"width":400,"height":300,"x":15,"y":25,"maximized":false,"fullscreen":false})");
  EXPECT_EQ(window.operations, (std::vector<std::string>{"unminimize", "show", "focus"}));
}

TEST_F(WindowStateTest, AHiddenStartPutsMaximiseAndFullscreenOffUntilTheTrayShowsTheWindow) {
  write_state(R"({"width":1280,"height":720,"x":30,"y":40,"maximized":true,"fullscreen":true})");
  FakeWindow window;
  // Position and size are safe to set on a hidden window, but maximising or showing it would bring
  // it onto the screen, so those steps are missing here.
  restore_window_state(app_, window, /*started_hidden=*/true);
  EXPECT_EQ(window.operations, (std::vector<std::string>{"position 30,40", "size 1280x720"}));

  window.operations.clear();
  show_main_window_from_tray(app_, window);
  EXPECT_EQ(window.operations,
            (std::vector<std::string>{"show", "unminimize", "maximize", "fullscreen", "focus"}));
  window.operations.clear();
  // The postponed steps are used up by the first showing. A second one must not maximise again, as
  // the user may have restored the window meanwhile.
  show_main_window_from_tray(app_, window);
  EXPECT_EQ(window.operations, (std::vector<std::string>{"show", "unminimize", "focus"}));
}

// The note taken while the window is normal holds 1280x720 at 100,50, and the one taken while
// maximised does not replace it. The close joins that geometry with the live maximised flag and
// saves the same size as the start-up size.
TEST_F(WindowStateTest, MaximisedCloseKeepsTheLastNormalGeometry) {
  FakeWindow window;
  window.size = webview::PhysicalSize{1280, 720};
  window.position = webview::PhysicalPosition{100, 50};
  note_window_geometry(app_, window);
  window.maximized = true;
  window.size = webview::PhysicalSize{1920, 1080};
  window.position = webview::PhysicalPosition{0, 0};
  note_window_geometry(app_, window);
  track_window_state(app_, window);
  EXPECT_EQ(state_text(), R"({"width":1280,"height":720,"x":100,"y":50,"maximized":true,"fullscreen":false})");
  EXPECT_EQ(saved_settings(), (Json{{"startupWidth", 1280}, {"startupHeight", 720}}));
}

// The first note remembers that the window was maximised, and the note in fullscreen leaves that
// alone although the window now answers false. No normal geometry was ever noted, so size and
// position are taken over from the existing file.
TEST_F(WindowStateTest, FullscreenAfterMaximisedSavesBothFlags) {
  FakeWindow window;
  window.maximized = true;
  note_window_geometry(app_, window);
  window.fullscreen = true;
  window.maximized = false;  // what some shells answer while fullscreen
  note_window_geometry(app_, window);
  write_state(R"({"width":900,"height":700,"x":5,"y":6})");
  track_window_state(app_, window);
  EXPECT_EQ(state_text(), R"({"width":900,"height":700,"x":5,"y":6,"maximized":true,"fullscreen":true})");
}

// With neither a noted normal geometry nor a file to fall back on, the live size and position are
// saved even though the window is maximised.
TEST_F(WindowStateTest, FirstRunMaximisedSavesTheLiveSize) {
  FakeWindow window;
  window.maximized = true;
  window.size = webview::PhysicalSize{1920, 1050};
  window.position = webview::PhysicalPosition{0, 30};
  track_window_state(app_, window);
  EXPECT_EQ(state_text(), R"({"width":1920,"height":1050,"x":0,"y":30,"maximized":true,"fullscreen":false})");
}

// A size of 0x0 at -32000 is no usable geometry. Neither the note nor the close may take it, so no
// state file appears and the stored start-up size stays at 1000x800.
TEST_F(WindowStateTest, AMinimisedWindowSavesNothing) {
  write_settings({{"startupWidth", 1000}, {"startupHeight", 800}});
  FakeWindow window;
  window.size = webview::PhysicalSize{0, 0};
  window.position = webview::PhysicalPosition{-32000, -32000};
  note_window_geometry(app_, window);
  track_window_state(app_, window);
  EXPECT_FALSE(std::filesystem::exists(state_file()));
  EXPECT_EQ(saved_settings(), (Json{{"startupWidth", 1000}, {"startupHeight", 800}}));
  // last_normal is shared state guarded by this mutex, so the test takes it for reading as well.
  std::lock_guard lock(tracker()->normal_mutex);
  EXPECT_FALSE(tracker()->last_normal.has_value());
}

TEST_F(WindowStateTest, SizeSavingOffKeepsOnlyThePosition) {
  write_settings({{"dontSaveWindowSizeOnClose", true}, {"startupWidth", 1000}});
  FakeWindow window;
  window.size = webview::PhysicalSize{1280, 720};
  window.position = webview::PhysicalPosition{70, 80};
  track_window_state(app_, window);
  // The size is written as 0x0, which a later start finds too small to use. That is how the
  // restore below applies the position alone.
  EXPECT_EQ(state_text(), R"({"width":0,"height":0,"x":70,"y":80,"maximized":false,"fullscreen":false})");
  EXPECT_EQ(saved_settings(), (Json{{"dontSaveWindowSizeOnClose", true}, {"startupWidth", 1000}}));

  FakeWindow next;
  restore_window_state(app_, next, false);
  EXPECT_EQ(next.operations, (std::vector<std::string>{"position 70,80", "unminimize", "show"}));
}

TEST_F(WindowStateTest, ResizingWhileFullscreenChangesNothing) {
  FakeWindow window;
  window.size = webview::PhysicalSize{1280, 720};
  note_window_geometry(app_, window);
  window.fullscreen = true;
  window.maximized = true;
  window.size = webview::PhysicalSize{1920, 1080};
  note_window_geometry(app_, window);
  {
    std::lock_guard lock(tracker()->maximized_mutex);
    EXPECT_FALSE(tracker()->was_maximized);
  }
  // No close is tracked in this test, so the saved state comes from the first note, taken while
  // the window was normal. The second note, at 1920x1080, must not reach it.
  EXPECT_EQ(load_window_state_file(app_), (WindowState{1280, 720, 10, 20, false, false}));
}

// The close saves the start-up size while the page may still be writing its
// settings: the page's writes made meanwhile stay, none is undone by a copy
// of the settings the close took before them.
TEST_F(WindowStateTest, SavingTheStartSizeKeepsThePagesWritesMadeMeanwhile) {
  write_settings({{"pageWrites", 0}});
  auto settings = stores_->load(store::kSettingsStoreName);
  ASSERT_TRUE(settings);
  auto store = settings->second;
  std::atomic<bool> closing{true};
  int undone = 0;
  std::thread page([&] {
    // As the page writes: read the settings, change one member, put them back.
    for (int written = 0; closing.load(); ++written) {
      Json current = store->get("settings").value_or(Json::object());
      // The page is the only writer of this number, so it must read back what it wrote last. Had
      // it written 5 and a close then put back settings copied at 4, it would read 4 here and
      // count one undone write.
      if (current.value("pageWrites", -1) != written) ++undone;
      current["pageWrites"] = written + 1;
      ASSERT_TRUE(store->set_from_page("settings", std::move(current)));
    }
  });
  FakeWindow window;
  window.size = webview::PhysicalSize{1280, 720};
  window.position = webview::PhysicalPosition{100, 50};
  // Many closes in a row make it likely that some fall between the page's reading and its writing.
  for (int close = 0; close < 500; ++close) track_window_state(app_, window);
  closing = false;
  // undone is a plain int written by the page's thread, so it may be read only after the join.
  page.join();
  EXPECT_EQ(undone, 0);
  // The size itself may give way to a page write; the next close writes it again.
  track_window_state(app_, window);
  EXPECT_EQ(saved_settings().value("startupWidth", 0), 1280);
}

}  // namespace
}  // namespace zelmo::app
