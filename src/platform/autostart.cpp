/*
 * Turns launch at sign-in on or off by writing or deleting one desktop entry under the user's
 * config folder. Enabling resolves the running program through /proc, builds the entry text around
 * a quoted Exec value and swaps the file in by rename; disabling deletes the file. The program
 * path and config folder are resolved first in both cases, so either failure is also returned when
 * disabling.
 */
#include "platform/autostart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "base/log.hpp"
#include "config/app_config.hpp"
#include "platform/folders.hpp"

namespace zelmo::platform {

namespace {

namespace fs = std::filesystem;

// An Exec argument in double quotes: the desktop-entry rules escape ", `, $
// and \ with a backslash inside quotes, a string value escapes each backslash
// once more, and a literal % is doubled so it is no field code.
std::string quoted_exec_argument(const std::string& text) {
  // In the file a `$` is preceded by two backslashes, a single backslash becomes four, and `50%`
  // comes out as `50%%`.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$') out += "\\\\";
    if (c == '\\') out += "\\\\\\";
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

std::expected<fs::path, std::string> running_executable() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.message());
  return path;
}

std::expected<void, std::string> write_replacing(const fs::path& file, const std::string& text) {
  // The temporary sits beside the target, so the rename stays within one folder and replaces an
  // old entry in one step: a reader finds the old text or the new, not half of one.
  fs::path temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing here brings a full disk into the stream state tested next; left to the destructor,
    // the error would go unnoticed.
    out.flush();
    if (!out) return std::unexpected(std::string(std::strerror(errno)));
  }
  std::error_code error;
  fs::rename(temporary, file, error);
  if (error) {
    fs::remove(temporary, error);
    return std::unexpected(error.message());
  }
  return {};
}

}  // namespace

std::string autostart_exec(const fs::path& executable, bool tray) {
  std::string exec = quoted_exec_argument(executable.string());
  if (tray) exec += " --startup-tray";
  return exec;
}

std::string autostart_entry(const fs::path& executable, bool tray) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + std::string(config::kProductName) + "\n"
         "Exec=" + autostart_exec(executable, tray) + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::expected<bool, std::string> apply_launch_at_startup(bool enabled, bool tray) {
  auto executable = running_executable();
  if (!executable) return std::unexpected("Failed to resolve executable path: " + executable.error());
  auto config = user_config_folder();
  if (!config) return std::unexpected("Failed to open the autostart folder: " + config.error());
  fs::path folder = *config / "autostart";
  fs::path entry = folder / kAutostartEntryName;

  if (!enabled) {
    std::error_code error;
    if (fs::remove(entry, error)) {
      base::log_info("[Tray] Launch-at-startup disabled.");
    } else {
      // remove also returns false without an error when there was nothing to delete, so that case
      // needs its own text.
      std::string reason = error ? error.message() : std::string("No such file or directory");
      base::log_warn("[Tray] Failed to remove startup entry (may already be absent): " + reason);
    }
    return false;
  }

  std::error_code error;
  // An existing folder gives false with no error, so the error code is tested and not the result.
  fs::create_directories(folder, error);
  if (error) return std::unexpected("Failed to open the autostart folder: " + error.message());
  std::string text = autostart_entry(*executable, tray);
  if (auto written = write_replacing(entry, text); !written)
    return std::unexpected("Failed to write the startup entry: " + written.error());
  base::log_info("[Tray] Launch-at-startup enabled: " + autostart_exec(*executable, tray));
  return true;
}

}  // namespace zelmo::platform
