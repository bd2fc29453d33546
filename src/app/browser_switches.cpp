/*
 * Turns a saved setting and existing environment values into the switches for the web view and
 * GDK. The settings functions end in one yes or no, with every unreadable or missing input
 * counting as yes. That answer can go into `browser_switches` as `accelerated`, and
 * `software_rendering` reads the choice back from the switch text. The functions keep no state and
 * only return values, so setting a variable is left to the caller.
 */
#include "app/browser_switches.hpp"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/json_limits.hpp"
#include "store/settings_store.hpp"

namespace zelmo::app {

bool hardware_acceleration_from_settings(std::optional<std::string_view> settings_text) {
  if (!settings_text) return true;
  auto parsed = base::parse_json(*settings_text, {.max_bytes = store::kMaxStoreFileBytes});
  if (!parsed || !parsed->is_object()) return true;
  const nlohmann::json& document = *parsed;
  const nlohmann::json* scope = &document;
  if (auto settings = document.find("settings"); settings != document.end()) {
    if (!settings->is_object()) return true;
    scope = &*settings;
  }
  // With {"settings": {}, "hardwareAcceleration": false} the answer is true, because `scope` is
  // then the inner object. The text "false" or a 0 also leaves acceleration on.
  auto value = scope->find("hardwareAcceleration");
  return !(value != scope->end() && value->is_boolean() && !value->get<bool>());
}

bool hardware_acceleration_from_file(const std::filesystem::path& settings_file) {
  std::ifstream in(settings_file, std::ios::binary);
  if (!in) return true;
  std::ostringstream text;
  text << in.rdbuf();
  return hardware_acceleration_from_settings(text.str());
}

std::optional<std::string> browser_switches(std::optional<std::string_view> existing, bool accelerated) {
  std::string_view current = existing.value_or("");
  if (current.find("--ignore-gpu-blocklist") != std::string_view::npos ||
      current.find("--disable-gpu") != std::string_view::npos)
    return std::nullopt;
  std::string joined = std::string(current) + " " + std::string(accelerated ? kAcceleratedSwitches : kSoftwareSwitches);
  // Both searches find something, since the joined text always ends in one of the switch
  // constants. The trim removes the leading space left when `current` is empty.
  auto first = joined.find_first_not_of(" \t\r\n");
  auto last = joined.find_last_not_of(" \t\r\n");
  return joined.substr(first, last - first + 1);
}

bool software_rendering(std::string_view switches) {
  return switches.find("--disable-gpu") != std::string_view::npos;
}

std::string gdk_gl_with_software_draw(std::optional<std::string_view> existing) {
  // Keys are compared whole: "a,software-draw" gives "a", then a match, and returns unchanged,
  // while "a" becomes "a,software-draw".
  std::string_view current = existing.value_or("");
  // GDK reads a list of keys split at commas, colons, semicolons or spaces.
  for (std::size_t start = 0; start <= current.size();) {
    std::size_t end = current.find_first_of(",:; ", start);
    if (end == std::string_view::npos) end = current.size();
    if (current.substr(start, end - start) == kGdkSoftwareDraw) return std::string(current);
    start = end + 1;
  }
  // An empty value or one of separators alone is replaced, not extended.
  if (current.find_first_not_of(",:; ") == std::string_view::npos) return std::string(kGdkSoftwareDraw);
  return std::string(current) + "," + std::string(kGdkSoftwareDraw);
}

}  // namespace zelmo::app
