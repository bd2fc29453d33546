// plugin:path: where the application's folders are, and the path arithmetic
// the page needs (POSIX rules: "/" separates, no drive letters).

#include "webview/plugins/path_plugin.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/try.hpp"
#include "platform/folders.hpp"
#include "webview/plugins/plugins.hpp"

namespace zelmo::webview::plugins {

namespace {

using commands::Arg;
using Folder = std::expected<std::filesystem::path, std::string>;

// Only the first character is looked at, so an empty path counts as relative; resolve relies on
// that when it starts from an empty string.
bool is_absolute(std::string_view path) { return path.starts_with('/'); }

// "." and empty parts dropped, ".." taken back where it can be (never above
// the root); a trailing "/" is kept.
std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  bool absolute = is_absolute(path);
  bool trailing = path.ends_with('/');
  // The parts are views into the caller's text, so nothing is copied until they are put together
  // below.
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." takes back the last real part but never another "..": "a/../../b" becomes "../b",
      // while "/a/../../b" becomes "/b" because an absolute path drops what would climb above the
      // root.
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  // Nothing is left of a relative path such as "a/.." or "./"; it answers "." without the trailing
  // slash.
  if (out.empty()) return ".";
  if (trailing && out != "/") out += '/';
  return out;
}

// An absolute path after the first does not start over, unlike in resolve: "a" and "/b" give
// "a/b". Empty entries are skipped, since a leading one would otherwise turn a relative result
// into an absolute one; with no entry left the answer is ".".
std::string join(const std::vector<std::string>& paths) {
  std::string joined;
  for (const auto& path : paths) {
    if (path.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += path;
  }
  return normalize(joined);
}

// Right to left until a path is absolute; the working folder completes it.
std::string resolve(const std::vector<std::string>& paths) {
  std::string resolved;
  // For "/a", "b", "../c" the text grows from "../c" to "b/../c" to "/a/b/../c", which normalizes
  // to "/a/c". Entries to the left of the last absolute one are never read.
  for (auto it = paths.rbegin(); it != paths.rend() && !is_absolute(resolved); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
  }
  if (!is_absolute(resolved)) {
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    resolved = resolved.empty() ? cwd : cwd + "/" + resolved;
  }
  std::string out = normalize(resolved);
  // normalize keeps a trailing slash, but a resolved path ends without one unless it is the root
  // itself.
  if (out.size() > 1 && out.ends_with('/')) out.pop_back();
  return out;
}

// Stops at one character so that "/" and "//" stay the root. The result points into the argument's
// text and must not outlive it.
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  return path;
}

std::string dirname(std::string_view path) {
  path = without_trailing_slashes(path);
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Repeated slashes before the last part go too: "/a//b/" gives "/a". An empty parent means the
  // part sat directly under the root.
  std::string_view parent = path.substr(0, slash);
  while (!parent.empty() && parent.ends_with('/')) parent.remove_suffix(1);
  return parent.empty() ? "/" : std::string(parent);
}

std::string basename(std::string_view path, std::optional<std::string> ext) {
  path = without_trailing_slashes(path);
  if (path == "/") return "";
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  std::string base(path.substr(path.rfind('/') + 1));
  // A name that equals the extension is kept whole: ".txt" with ".txt" stays ".txt", while "a.txt"
  // becomes "a".
  if (ext && !ext->empty() && base != *ext && base.ends_with(*ext)) base.resize(base.size() - ext->size());
  return base;
}

// A leading dot names a hidden file, not an extension.
std::string extname(std::string_view path) {
  std::string base = basename(path, std::nullopt);
  auto dot = base.rfind('.');
  // ".." needs its own test because its last dot is at index 1; "a.tar.gz" gives ".gz" and "a."
  // gives ".".
  if (dot == std::string::npos || dot == 0 || base == "..") return "";
  return base.substr(dot);
}

// Names match exactly, case included, and an unknown one is an error rather than a default folder.
Folder resolve_directory(std::string_view directory) {
  if (directory == "AppData" || directory == "AppLocalData") return platform::app_data_folder();
  if (directory == "AppConfig") return platform::app_config_folder();
  if (directory == "AppCache") return platform::app_cache_folder();
  if (directory == "AppLog") return platform::app_log_folder();
  if (directory == "Home") return platform::home_folder();
  if (directory == "Download") return platform::user_folder("DOWNLOAD", "Downloads");
  if (directory == "Document") return platform::user_folder("DOCUMENTS", "Documents");
  if (directory == "Video") return platform::user_folder("VIDEOS", "Videos");
  if (directory == "Temp") return platform::temp_folder();
  return std::unexpected("unknown directory: " + std::string(directory));
}

}  // namespace

void register_path_plugin(commands::CommandTable& table) {
  constexpr auto pure = commands::CommandKind::Sync;
  table.add(
      "plugin:path|resolve_directory", commands::CommandKind::Blocking,
      [](std::string directory) -> std::expected<std::string, std::string> {
        auto folder = ZELMO_TRY(resolve_directory(directory));
        return folder.string();
      },
      Arg<std::string>{"directory"});
  table.add("plugin:path|join", pure, join, Arg<std::vector<std::string>>{"paths"});
  table.add("plugin:path|resolve", pure, resolve, Arg<std::vector<std::string>>{"paths"});
  // The command takes an owned string, which stays alive while dirname works on a view of it; the
  // commands below do the same.
  table.add(
      "plugin:path|dirname", pure, [](std::string path) { return dirname(path); }, Arg<std::string>{"path"});
  table.add(
      "plugin:path|basename", pure, [](std::string path, std::optional<std::string> ext) { return basename(path, ext); },
      Arg<std::string>{"path"}, Arg<std::optional<std::string>>{"ext"});
  table.add(
      "plugin:path|extname", pure, [](std::string path) { return extname(path); }, Arg<std::string>{"path"});
  table.add(
      "plugin:path|normalize", pure, [](std::string path) { return normalize(path); }, Arg<std::string>{"path"});
  table.add(
      "plugin:path|is_absolute", pure, [](std::string path) { return is_absolute(path); }, Arg<std::string>{"path"});
}

}  // namespace zelmo::webview::plugins
