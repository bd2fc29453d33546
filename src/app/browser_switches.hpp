#pragma once
// Before the web view starts: the settings pre-read of `hardwareAcceleration`
// and the web view's extra switches, kept in WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS
// (the variable keeps its name; the window host reads the decision from it).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelmo::app {

inline constexpr std::string_view kBrowserArgumentsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
inline constexpr std::string_view kAcceleratedSwitches =
    "--ignore-gpu-blocklist --enable-gpu-rasterization --enable-zero-copy";
inline constexpr std::string_view kSoftwareSwitches = "--disable-gpu --disable-gpu-compositing";

// Off only when the settings text holds `hardwareAcceleration` exactly false
// (inside `settings` when that member exists, else at the top level).
bool hardware_acceleration_from_settings(std::optional<std::string_view> settings_text);
bool hardware_acceleration_from_file(const std::filesystem::path& settings_file);

// The variable's new value, or nothing when it must stay as it is.
std::optional<std::string> browser_switches(std::optional<std::string_view> existing, bool accelerated);

// Whether the switches in effect ask for software rendering.
bool software_rendering(std::string_view switches);

// GDK's GL switches, read as GTK starts. A window that holds a GL area (the
// video area) has GDK lay the area's GL drawing over whatever cairo painted
// on top of it, so a web view painted without the GPU vanishes under the
// video area. With software rendering GDK is asked to draw GL through cairo
// too ("software-draw"), and the page lies over the video again.
inline constexpr std::string_view kGdkGlVariable = "GDK_GL";
inline constexpr std::string_view kGdkSoftwareDraw = "software-draw";

// The variable's value with software drawing added to what it holds.
std::string gdk_gl_with_software_draw(std::optional<std::string_view> existing);

}  // namespace zelmo::app
