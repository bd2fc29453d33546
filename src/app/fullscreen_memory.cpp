#include "app/fullscreen_memory.hpp"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

namespace zelmo::app {

std::optional<player::NormalGeometry> saved_normal_geometry(std::string_view text) {
  auto record = nlohmann::json::parse(text, nullptr, false);
  if (!record.is_object()) return std::nullopt;
  auto number = [&](const char* key) -> std::optional<std::int64_t> {
    auto found = record.find(key);
    if (found == record.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<std::int64_t>();
  };
  auto width = number("width"), height = number("height"), x = number("x"), y = number("y");
  if (!width || !height || !x || !y || !player::passes_window_limits(*width, *height, *x, *y)) return std::nullopt;
  if (*width > 4294967295 || *height > 4294967295 || *x > 2147483647 || *y > 2147483647) return std::nullopt;
  return player::NormalGeometry{static_cast<std::uint32_t>(*width), static_cast<std::uint32_t>(*height),
                                static_cast<std::int32_t>(*x), static_cast<std::int32_t>(*y)};
}

TrackerWindowMemory::TrackerWindowMemory(std::shared_ptr<WindowStateTracker> tracker,
                                         std::optional<std::filesystem::path> saved_state)
    : tracker_(std::move(tracker)), saved_state_(std::move(saved_state)) {}

void TrackerWindowMemory::set_was_maximized(bool maximized) {
  std::lock_guard lock(tracker_->mutex);
  tracker_->maximized = maximized;
}

void TrackerWindowMemory::set_last_normal(const player::NormalGeometry& geometry) {
  std::lock_guard lock(tracker_->mutex);
  tracker_->normal_geometry = WindowGeometry{geometry.x, geometry.y, static_cast<int>(geometry.width),
                                             static_cast<int>(geometry.height)};
}

std::optional<player::NormalGeometry> TrackerWindowMemory::load_normal_geometry() {
  std::optional<WindowGeometry> last;
  {
    std::lock_guard lock(tracker_->mutex);
    last = tracker_->normal_geometry;
  }
  if (last && player::passes_window_limits(last->width, last->height, last->x, last->y))
    return player::NormalGeometry{static_cast<std::uint32_t>(last->width), static_cast<std::uint32_t>(last->height),
                                  last->x, last->y};
  if (!saved_state_) return std::nullopt;
  std::ifstream file(*saved_state_, std::ios::binary);
  if (!file) return std::nullopt;
  return saved_normal_geometry(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
}

}  // namespace zelmo::app
