/*
 * Carries the main window's geometry through three places: the live window, a tracker in memory
 * and a small JSON file, with the size also copied into the settings store. While the window
 * lives, note_window_geometry feeds the tracker. At the end track_window_state builds one record
 * from the live window or, when that is maximised or fullscreen, from the tracker and then the old
 * file. At start restore_window_state applies that record; a start hidden in the tray leaves flags
 * in the tracker, which show_main_window_from_tray uses up. Sizes are kept in logical pixels,
 * positions in physical ones.
 */
#include "app/window_state.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/json_limits.hpp"
#include "base/log.hpp"
#include "store/settings_store.hpp"

namespace zelmo::app {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Negative positions are ordinary on a monitor left of or above the main one, so the bound lies
// far below zero: -1920 passes, while -32000, where Windows parks a minimised window, does not.
constexpr std::int32_t kLowestPosition = -9999;

bool valid_position(std::int32_t x, std::int32_t y) { return x >= kLowestPosition && y >= kLowestPosition; }

// The live geometry a window reports is kept only when it looks like a
// real, visible window (a minimised one reports nonsense on some shells).
bool accepted_live(webview::PhysicalSize size, webview::PhysicalPosition position) {
  // These bounds are compared in physical pixels, before any scaling; valid_saved_state compares
  // logical ones.
  return size.width > 399 && size.height > 299 && valid_position(position.x, position.y);
}

std::shared_ptr<WindowStateTracker> tracker_of(commands::AppHandle& app) {
  return app.states().try_get<WindowStateTracker>();
}

// Nothing without a store registry; callers then neither read nor write the file.
std::optional<fs::path> state_file(commands::AppHandle& app) {
  auto stores = app.states().try_get<store::StoreRegistry>();
  if (!stores) return std::nullopt;
  return stores->folder() / kWindowStateFileName;
}

// A file that cannot be opened and a text that does not decode give the same empty answer.
std::optional<WindowState> read_state_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decode_window_state(text);
}

// Goes through a temporary file in the same folder, so a write that breaks off leaves the previous
// state readable. Failures are silent: the geometry is then just not updated.
void write_state_file(const fs::path& file, const WindowState& state) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  fs::path temporary = file;
  temporary += ".tmp";
  {
    // The inner block closes the stream before the rename; Windows refuses to rename a file that
    // is still open this way.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << encode_window_state(state);
    if (!out) return;
  }
  fs::rename(temporary, file, error);
  if (error) fs::remove(temporary, error);
}

// Refuses rather than wraps: for a 32-bit unsigned member both 4294967296 and -1 give nothing. A
// number written with a fraction, even 800.0, is a float to the parser and is refused too.
template <class T>
std::optional<T> integer_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  // The parser stores non-negative integers as unsigned and negative ones as signed. Reading a
  // huge unsigned value as int64 could turn it negative, so it is compared in its own type.
  if (it->is_number_unsigned()) {
    auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(value);
  }
  auto value = it->get<std::int64_t>();
  if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      value > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(value);
}

// Three outcomes: an absent flag is false, a boolean is itself, and any other type gives nothing,
// which makes the whole record fail to decode.
std::optional<bool> flag_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return false;
  if (!it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// The settings object of `.settings.dat`, through the store the page shares.
std::expected<std::shared_ptr<store::KeyValueStore>, std::string> settings_store(commands::AppHandle& app) {
  auto stores = app.states().try_get<store::StoreRegistry>();
  if (!stores) return std::unexpected(std::string("the settings store is not available"));
  auto loaded = stores->load(store::kSettingsStoreName);
  if (!loaded) return std::unexpected(loaded.error());
  return loaded->second;
}

// A store that cannot be read counts as "save the size"; only the boolean true turns saving off.
bool dont_save_size(commands::AppHandle& app) {
  auto store = settings_store(app);
  if (!store) {
    base::log_warn("[WindowState] Failed to read store for dontSaveWindowSizeOnClose: " + store.error());
    return false;
  }
  auto settings = (*store)->get("settings");
  if (!settings || !settings->is_object()) return false;
  auto it = settings->find("dontSaveWindowSizeOnClose");
  return it != settings->end() && *it == true;
}

// The start-up size the interface applies at the next start. When the store
// cannot be opened nothing is written: the file belongs to the store, and
// writing it behind the store's back would undo the page's pending changes.
void save_startup_size(commands::AppHandle& app, std::uint32_t width, std::uint32_t height) {
  auto store = settings_store(app);
  if (!store) {
    base::log_warn("[WindowState] Failed to open store: " + store.error());
    return;
  }
  // Each member is set under the store's lock: a copy of the whole settings
  // taken here and put back would undo what the page wrote in between (a
  // close may come while the page still saves).
  (*store)->set_setting("startupWidth", width);
  (*store)->set_setting("startupHeight", height);
  if (auto saved = (*store)->save(); !saved) {
    base::log_warn("[WindowState] Failed to save store: " + saved.error());
    return;
  }
  base::log_debug("[WindowState] Successfully saved store with size: " + std::to_string(width) + "x" +
                  std::to_string(height));
}

}  // namespace

// Joined by hand because a nlohmann::json object sorts its keys by name, which would put
// fullscreen first. Numbers and flags need no escaping.
std::string encode_window_state(const WindowState& s) {
  auto flag = [](bool on) { return on ? "true" : "false"; };
  return "{\"width\":" + std::to_string(s.width) + ",\"height\":" + std::to_string(s.height) +
         ",\"x\":" + std::to_string(s.x) + ",\"y\":" + std::to_string(s.y) + ",\"maximized\":" + flag(s.maximized) +
         ",\"fullscreen\":" + flag(s.fullscreen) + "}";
}

std::optional<WindowState> decode_window_state(std::string_view text) {
  // Six numbers and flags; a few kilobytes is already no window state.
  auto parsed = base::parse_json(text, {.max_bytes = 64 * 1024});
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& value = *parsed;
  auto width = integer_member<std::uint32_t>(value, "width");
  auto height = integer_member<std::uint32_t>(value, "height");
  auto x = integer_member<std::int32_t>(value, "x");
  auto y = integer_member<std::int32_t>(value, "y");
  auto maximized = flag_member(value, "maximized");
  auto fullscreen = flag_member(value, "fullscreen");
  // One missing or unfit number drops the whole record, so no caller sees a half-filled state.
  // Width, height, x and y alone are enough; both flags are then false.
  if (!width || !height || !x || !y || !maximized || !fullscreen) return std::nullopt;
  return WindowState{*width, *height, *x, *y, *maximized, *fullscreen};
}

// A record written without its size has 0 x 0 and so fails here, however good its position is.
bool valid_saved_state(const WindowState& s) { return s.width >= 400 && s.height >= 300 && valid_position(s.x, s.y); }

// The negated comparison also catches NaN, for which `scale <= 0` would be false. At scale 1.25,
// 1500 becomes 1200; at scale 2, 1001 becomes 501.
std::uint32_t to_logical(std::uint32_t physical, double scale) {
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
  double logical = std::round(static_cast<double>(physical) / scale);
  // A scale below 1 can push the result past 32 bits, and converting such a double to an integer
  // is undefined, hence the clamp.
  return static_cast<std::uint32_t>(std::clamp(logical, 0.0, 4294967295.0));
}

void note_window_geometry(commands::AppHandle& app, webview::WindowControl& window) {
  auto tracker = tracker_of(app);
  if (!tracker) return;
  // Leaving before was_maximized is touched keeps the value from before fullscreen, which
  // track_window_state needs later. A failed query counts as not fullscreen.
  if (window.is_fullscreen().value_or(false)) return;
  bool maximized = window.is_maximized().value_or(false);
  {
    std::lock_guard lock(tracker->maximized_mutex);
    tracker->was_maximized = maximized;
  }
  // A maximised window reports the size of the screen; last_normal must keep the geometry from
  // before it.
  if (maximized) return;
  auto size = window.inner_size();
  auto position = window.outer_position();
  if (!size || !position) return;
  double scale = window.scale_factor().value_or(1.0);
  if (!accepted_live(*size, *position)) return;
  WindowState normal{to_logical(size->width, scale), to_logical(size->height, scale), position->x, position->y};
  // The two mutexes are held one after the other, never together, so no lock order has to be kept.
  std::lock_guard lock(tracker->normal_mutex);
  tracker->last_normal = normal;
}

void track_window_state(commands::AppHandle& app, webview::WindowControl& window) {
  auto tracker = tracker_of(app);
  bool fullscreen = window.is_fullscreen().value_or(false);
  bool maximized = false;
  // In fullscreen the maximised state comes from the tracker, as last noted outside fullscreen;
  // without a tracker it is taken as false.
  if (fullscreen) {
    if (tracker) {
      std::lock_guard lock(tracker->maximized_mutex);
      maximized = tracker->was_maximized;
    }
  } else {
    maximized = window.is_maximized().value_or(false);
  }
  bool keep_size = !dont_save_size(app);
  auto file = state_file(app);
  WindowState record;
  double scale = window.scale_factor().value_or(1.0);

  if (!fullscreen && !maximized) {
    auto size = window.inner_size();
    auto position = window.outer_position();
    // An implausible or unknown geometry ends the call here, so both the file and the start-up
    // size keep their earlier values.
    if (!size || !position || !accepted_live(*size, *position)) return;
    record = {keep_size ? to_logical(size->width, scale) : 0, keep_size ? to_logical(size->height, scale) : 0,
              position->x, position->y};
  } else {
    // The live size is not the normal one now, so the tracker's is taken, or the file's when the
    // tracker has none. The file must be read here, before the record below replaces it.
    std::optional<WindowState> candidate;
    if (tracker) {
      std::lock_guard lock(tracker->normal_mutex);
      candidate = tracker->last_normal;
    }
    if (!candidate && file) candidate = read_state_file(*file);
    if (candidate && valid_saved_state(*candidate)) {
      record = {keep_size ? candidate->width : 0, keep_size ? candidate->height : 0, candidate->x, candidate->y};
    } else {
      // Last resort: the live geometry, although it is that of the enlarged window. If that cannot
      // be read either, the record keeps its zeros and only the flags carry meaning.
      auto size = window.inner_size();
      auto position = window.outer_position();
      if (size && position) {
        if (!valid_position(position->x, position->y)) {
          base::log_warn("[WindowState] Ignoring invalid restored position: (" + std::to_string(position->x) + ", " +
                         std::to_string(position->y) + ")");
          return;
        }
        record = {keep_size ? to_logical(size->width, scale) : 0, keep_size ? to_logical(size->height, scale) : 0,
                  position->x, position->y};
      }
    }
  }
  // The flags must be set last: each assignment to record above resets them to false.
  record.maximized = maximized;
  record.fullscreen = fullscreen;
  if (file) write_state_file(*file, record);

  if (!keep_size) return;
  std::uint32_t width = record.width, height = record.height;
  // With no normal size known, the file keeps 0 but the interface still gets a usable start-up
  // size: a maximised window without any geometry saves 1920 x 1080.
  if (maximized || fullscreen) {
    if (width == 0) width = 1920;
    if (height == 0) height = 1080;
  }
  save_startup_size(app, width, height);
}

// Without a readable file it returns before touching the window, so it is not shown from here
// either.
void restore_window_state(commands::AppHandle& app, webview::WindowControl& window, bool started_hidden) {
  auto file = state_file(app);
  if (!file) return;
  auto saved = read_state_file(*file);
  if (!saved) return;
  bool position_valid = valid_position(saved->x, saved->y);
  // Judged apart from the position: a record saved without its size still brings back position,
  // maximised and fullscreen.
  bool size_valid = saved->width >= 400 && saved->height >= 300;
  double scale = window.scale_factor().value_or(1.0);
  auto monitor = window.monitor_size();
  std::string monitor_text =
      monitor ? std::to_string(monitor->width) + "x" + std::to_string(monitor->height) : std::string("unknown");
  auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
  std::ostringstream scale_text;
  scale_text << scale;
  base::log_info("[WindowState Diagnostics] SavedState: " + std::to_string(saved->width) + "x" +
                 std::to_string(saved->height) + " at (" + std::to_string(saved->x) + ", " + std::to_string(saved->y) +
                 ") | Maximized: " + flag(saved->maximized) + ", Fullscreen: " + flag(saved->fullscreen) +
                 " | Monitor: " + monitor_text + " | ScaleFactor: " + scale_text.str() +
                 " | Valid: " + flag(position_valid && size_valid));
  bool in_tray = started_hidden;

  if (position_valid) {
    // (0, 0) stands for "no position", as written by the repair below, and leaves the window where
    // it opened.
    if (saved->x != 0 || saved->y != 0) {
      window.set_position({saved->x, saved->y});
      base::log_debug("[WindowState] Restored position: (" + std::to_string(saved->x) + ", " +
                      std::to_string(saved->y) + ")");
    }
    // The normal size goes in before maximising, so that leaving the enlarged state has a size to
    // return to.
    if (size_valid && (saved->maximized || saved->fullscreen)) window.set_logical_size(saved->width, saved->height);
    // Position and size are already applied; only the steps that could bring a hidden window into
    // view are put off.
    if (in_tray) {
      if (auto tracker = tracker_of(app)) {
        if (saved->maximized) tracker->pending_maximize = true;
        if (saved->fullscreen) tracker->pending_fullscreen = true;
      }
      return;
    }
    if (saved->maximized) {
      window.maximize();
      base::log_debug("[WindowState] Restored maximized state");
    }
    if (saved->fullscreen) {
      window.set_fullscreen(true);
      base::log_debug("[WindowState] Restored fullscreen state");
    }
    window.unminimize();
    window.show();
    return;
  }

  base::log_warn("[WindowState] Discarding invalid saved position: (" + std::to_string(saved->x) + ", " +
                 std::to_string(saved->y) + ")");
  // The repaired record starts with both flags false, so the saved maximised and fullscreen states
  // are dropped with the position. The size is raised to at least 400 x 300.
  WindowState repaired;
  auto size = window.inner_size();
  auto position = window.outer_position();
  if (size && position) {
    repaired = {std::max<std::uint32_t>(400, to_logical(size->width, scale)),
                std::max<std::uint32_t>(300, to_logical(size->height, scale)), position->x, position->y};
  } else {
    repaired = {std::max<std::uint32_t>(400, saved->width), std::max<std::uint32_t>(300, saved->height), saved->x,
                saved->y};
  }
  // One bad coordinate resets both: (-32000, 50) becomes (0, 0), which the next start reads as no
  // position.
  if (!valid_position(repaired.x, repaired.y)) repaired.x = repaired.y = 0;
  write_state_file(*file, repaired);
  if (in_tray) return;
  window.unminimize();
  window.show();
  window.focus();
}

// A tracker geometry that is missing or too small falls through to the file. The file's record
// comes back whole, with the maximised and fullscreen flags it was saved with.
std::optional<WindowState> normal_geometry_to_return_to(WindowStateTracker* tracker,
                                                        const std::optional<fs::path>& file) {
  if (tracker) {
    std::lock_guard lock(tracker->normal_mutex);
    if (tracker->last_normal && valid_saved_state(*tracker->last_normal)) return tracker->last_normal;
  }
  if (!file) return std::nullopt;
  auto saved = read_state_file(*file);
  if (saved && valid_saved_state(*saved)) return saved;
  return std::nullopt;
}

std::optional<WindowState> load_window_state_file(commands::AppHandle& app) {
  // The temporary shared pointer lives until the call returns, so the raw pointer stays valid
  // throughout.
  return normal_geometry_to_return_to(tracker_of(app).get(), state_file(app));
}

void show_main_window_from_tray(commands::AppHandle& app, webview::WindowControl& window) {
  window.show();
  window.unminimize();
  if (auto tracker = tracker_of(app)) {
    // exchange reads and clears the flag in one step, so a second Show leaves the window as the
    // user has since arranged it.
    if (tracker->pending_maximize.exchange(false)) window.maximize();
    if (tracker->pending_fullscreen.exchange(false)) window.set_fullscreen(true);
  }
  window.focus();
}

}  // namespace zelmo::app
