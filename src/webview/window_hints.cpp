/*
 * Attaches a small record to each GtkWindow as GObject data and rebuilds the complete geometry
 * hints from it whenever the minimum or the aspect changes. Both setters store their value first,
 * then hand the whole record to one helper.
 */
#include "webview/window_hints.hpp"

#include <cmath>
#include <memory>

namespace zelmo::webview {

namespace {

constexpr const char* kHintsKey = "zelmo-size-hints";

struct SizeHints {
  std::optional<std::pair<int, int>> minimum;
  std::optional<double> aspect;
};

SizeHints& hints_of(GtkWindow* window) {
  auto* hints = static_cast<SizeHints*>(g_object_get_data(G_OBJECT(window), kHintsKey));
  if (!hints) {
    hints = new SizeHints();
    // GObject runs this deleter when the window is finalized, so no caller frees the record.
    g_object_set_data_full(G_OBJECT(window), kHintsKey, hints, [](gpointer data) { delete static_cast<SizeHints*>(data); });
  }
  return *hints;
}

void apply(GtkWindow* window, const SizeHints& hints, std::pair<int, int> fallback) {
  GdkGeometry geometry{};
  // The fallback serves this call only and is not stored: a later query still finds no minimum.
  auto [width, height] = hints.minimum.value_or(fallback);
  geometry.min_width = width;
  geometry.min_height = height;
  int mask = GDK_HINT_MIN_SIZE;
  if (hints.aspect) {
    geometry.min_aspect = geometry.max_aspect = *hints.aspect;
    mask |= GDK_HINT_ASPECT;
  }
  gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
}

}  // namespace

std::pair<int, int> window_minimum_size(GtkWindow* window, std::pair<int, int> fallback) {
  return hints_of(window).minimum.value_or(fallback);
}

void set_window_minimum_size(GtkWindow* window, int width, int height) {
  SizeHints& hints = hints_of(window);
  hints.minimum = std::pair{width, height};
  apply(window, hints, {width, height});
}

void set_window_aspect_lock(GtkWindow* window, std::optional<double> ratio, std::pair<int, int> fallback) {
  SizeHints& hints = hints_of(window);
  // Zero, negative, NaN and infinite ratios all become nullopt; 1.5 is stored as it is.
  hints.aspect = ratio && std::isfinite(*ratio) && *ratio > 0 ? ratio : std::nullopt;
  apply(window, hints, fallback);
}

}  // namespace zelmo::webview
