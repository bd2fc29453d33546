#pragma once
// A window's size hints kept in one place: its minimum size and its aspect
// lock. GTK replaces all geometry hints at each call, so setting one alone
// would drop the other (a picture-in-picture tile locked to the video lost
// its smaller minimum, and a new minimum lost the lock); both are kept on the
// window and applied together. Main thread only.

#include <gtk/gtk.h>

#include <optional>
#include <utility>

namespace zelmo::webview {

// The minimum the window holds now; `fallback` when none was ever set.
std::pair<int, int> window_minimum_size(GtkWindow* window, std::pair<int, int> fallback = {0, 0});
void set_window_minimum_size(GtkWindow* window, int width, int height);
// A finite positive ratio locks the aspect; anything else lifts the lock. The
// minimum stays what it is (`fallback` when none was ever set).
void set_window_aspect_lock(GtkWindow* window, std::optional<double> ratio, std::pair<int, int> fallback = {0, 0});

}  // namespace zelmo::webview
