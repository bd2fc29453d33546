// The application icon and the picture-in-picture aspect lock on real GTK
// windows (the test suite runs under Xvfb), and the window as the
// window-state code sees it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "config/asset_table.hpp"
#include "support/temp_folder.hpp"
#include "webview/gtk_window_control.hpp"
#include "webview/gtk_window_fixture.hpp"
#include "webview/window_commands.hpp"

namespace zelmo::webview {
namespace {

// Drives the icon and aspect-lock commands by name against a real GTK window, then checks their
// traces outside the command: files on disk, the window's icon and the hints it gives the window
// manager. SetUp points XDG_DATA_HOME into a temporary folder before it registers the commands, so
// the menu entry they rewrite belongs to the test, and TearDown puts the variable back. The last
// test goes past the commands and asks GtkWindowControl directly about the same window.
class WindowCommandsTest : public GtkWindowFixture {
 protected:
  void SetUp() override {
    if (!open_window()) GTEST_SKIP() << "no display";
    // Copied into a string before setenv, which may invalidate the pointer getenv returned. The
    // optional stays empty for an unset variable, so TearDown can tell that from one set to an
    // empty string.
    if (const char* before = std::getenv("XDG_DATA_HOME")) data_home_before_ = before;
    setenv("XDG_DATA_HOME", (temp_.path() / "share").c_str(), 1);
    std::filesystem::create_directories(temp_.path() / "data");
    register_window_commands(table_, {&assets_, temp_.path() / "data", 400, 300});
    settle();
  }
  void TearDown() override {
    if (data_home_before_)
      setenv("XDG_DATA_HOME", data_home_before_->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    GtkWindowFixture::TearDown();
  }

  commands::CommandResult call(const char* command, nlohmann::json args, const char* label = "main") {
    return dispatch(command, std::move(args), label);
  }

  // A key without an asset gives an empty string, not a failure, so a test that needs the image to
  // exist has to check for emptiness.
  std::string asset(std::string_view key) {
    auto bytes = assets_.get(key);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  // The aspect range the window asks the window manager to keep, if any: the
  // min and max aspect of its WM_NORMAL_HINTS (longs 11-14 of the property,
  // flag PAspect = 1 << 7).
  std::optional<std::pair<double, double>> aspect_hint() {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkAtom type = nullptr;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    bool read = gdk_property_get(gdk, gdk_atom_intern_static_string("WM_NORMAL_HINTS"), GDK_NONE, 0, 18 * 4, FALSE, &type,
                                 &format, &length, &data);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!read || !data) return std::nullopt;
    const auto* longs = reinterpret_cast<const long*>(data);
    std::optional<std::pair<double, double>> out;
    // Format 32 data arrives as C longs, whatever their size: on 64-bit Linux the 18 items asked
    // for as 72 bytes come back as 144. Requiring 15 longs keeps the reads up to index 14 inside
    // the buffer, and without the flag those four values mean nothing.
    if (format == 32 && length >= static_cast<gint>(15 * sizeof(long)) && (longs[0] & (1 << 7)))
      out = std::pair{static_cast<double>(longs[11]) / longs[12], static_cast<double>(longs[13]) / longs[14]};
    g_free(data);
    return out;
  }

  testing::TempFolder temp_;
  std::optional<std::string> data_home_before_;
  config::AssetProvider assets_{config::embedded_asset_table()};
};

TEST_F(WindowCommandsTest, UnknownIconIdsAreRefusedExactly) {
  // The first id differs from a known one only in case, so matching must be case-sensitive, and an
  // empty id must not fall back to a default icon.
  for (const char* id : {"Neon-Robot", "", "midnight-4c"}) {
    auto answer = call("set_app_icon", {{"iconId", id}});
    ASSERT_FALSE(answer) << id;
    EXPECT_EQ(answer.error(), std::string("Unknown icon_id: ") + id);
  }
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "data" / "current_icon.png"));
}

TEST_F(WindowCommandsTest, TheIconGoesToTheWindowsTheIconFileAndTheMenuEntry) {
  auto entry = temp_.path() / "share" / "applications" / "Zelmo.desktop";
  std::filesystem::create_directories(entry.parent_path());
  // The unnamed stream closes at the end of this statement, so the whole entry is on disk before
  // the command reads it.
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Vantrel\nExec=zelmo\nIcon=old\n";
  ASSERT_EQ(call("set_app_icon", {{"iconId", "original-tv"}}), nlohmann::json(nullptr));
  auto icon = temp_.path() / "data" / "current_icon.png";
  EXPECT_EQ(testing::read_text(icon), asset("/app-icons/neon-robot.png")) << "original-tv shows neon-robot's image";
  // The newlines on both sides make this match a complete line, so a path with anything left over
  // after it would fail.
  EXPECT_NE(testing::read_text(entry).find("\nIcon=" + icon.string() + "\n"), std::string::npos)
      << testing::read_text(entry);
  GdkPixbuf* shown = gtk_window_get_icon(window_);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(shown), 256);

  ASSERT_EQ(call("set_app_icon", {{"iconId", "midnight-4b"}}), nlohmann::json(nullptr));
  EXPECT_EQ(testing::read_text(icon), asset("/app-icons/midnight-4b.png"));
  // Shows that the two images differ; otherwise the check above would also pass with the first
  // icon's file still in place.
  EXPECT_NE(asset("/app-icons/midnight-4b.png"), asset("/app-icons/neon-robot.png"));
}

TEST_F(WindowCommandsTest, EveryIconIdHasABuiltInImage) {
  for (const char* id : {"neon-robot", "minimal-play", "classic-original", "original-tv", "medium-bright",
                         "dark-screen", "vibrant-cyber", "midnight-4a", "midnight-4b"}) {
    auto key = app_icon_asset(id);
    ASSERT_TRUE(key) << id;
    EXPECT_FALSE(asset(*key).empty()) << id;
  }
}

TEST_F(WindowCommandsTest, PictureInPictureLocksAndUnlocksTheAspect) {
  // The ratio is 16:9. Equal minimum and maximum leave the window manager a single shape, and the
  // tolerance allows for each aspect being stored as a quotient of two integers.
  ASSERT_EQ(call("set_pip_aspect_lock", {{"ratio", 1.7777777777777777}}), nlohmann::json(nullptr));
  auto locked = aspect_hint();
  ASSERT_TRUE(locked);
  EXPECT_NEAR(locked->first, 1.7778, 0.001);
  EXPECT_NEAR(locked->second, 1.7778, 0.001);
  for (nlohmann::json ratio : {nlohmann::json(0), nlohmann::json(-1), nlohmann::json(nullptr)}) {
    ASSERT_EQ(call("set_pip_aspect_lock", {{"ratio", ratio}}), nlohmann::json(nullptr)) << ratio;
    EXPECT_FALSE(aspect_hint()) << ratio;
    // Locks again so that the next value has a lock to remove. The last round leaves 1.5 in force
    // for the call without a ratio below.
    ASSERT_EQ(call("set_pip_aspect_lock", {{"ratio", 1.5}}), nlohmann::json(nullptr));
  }
  ASSERT_EQ(call("set_pip_aspect_lock", nlohmann::json::object()), nlohmann::json(nullptr));
  EXPECT_FALSE(aspect_hint());
  auto other = call("set_pip_aspect_lock", {{"ratio", 1.5}}, "popout");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "the window popout has no native window");
}

TEST_F(WindowCommandsTest, TheWindowControlAnswersInPhysicalPixels) {
  GtkWindowControl control(windows_, "main");
  control.set_logical_size(700, 500);
  control.set_position({40, 60});
  settle();
  // Set in logical pixels and read in physical ones: the numbers agree at a scale factor of 1,
  // while at 2 this window would measure 1400 by 1000.
  auto size = control.inner_size();
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 700u);
  EXPECT_EQ(size->height, 500u);
  EXPECT_EQ(control.is_maximized(), false);
  EXPECT_EQ(control.is_fullscreen(), false);
  GtkWindowControl missing(windows_, "popout");
  EXPECT_FALSE(missing.inner_size());
  EXPECT_FALSE(missing.is_maximized());
}

}  // namespace
}  // namespace zelmo::webview
