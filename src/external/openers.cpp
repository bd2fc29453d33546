/*
 * Hands links, files and folders to the desktop's default handlers and file manager. Web and mail
 * links pass a scheme check before launch, while folders are turned into file URIs. Failures come
 * back as text, mostly prefixed with the action that failed.
 */
#include "external/openers.hpp"

#include <filesystem>

#include "base/log.hpp"
#include "base/redaction.hpp"
#include "base/url_scheme.hpp"
#include "platform/folders.hpp"
#include "platform/system_opener.hpp"

namespace zelmo::external {

namespace fs = std::filesystem;

std::expected<void, std::string> check_external_url(std::string_view url) {
  // A text without a scheme is refused too, with an empty name between the quotes.
  auto scheme = base::url_scheme(url);
  if (scheme && (*scheme == "http" || *scheme == "https" || *scheme == "mailto")) return {};
  return std::unexpected("Refused to open URL with scheme '" + scheme.value_or("") + "'");
}

std::expected<void, std::string> open_with_system_handler(const std::string& target) {
  std::error_code ec;
  // With `ec` given, a path that cannot be examined counts as no directory instead of throwing. An
  // absolute path to a file is not launched here; it goes on to the scheme check.
  if (target.starts_with('/') && fs::is_directory(target, ec)) {
    auto uri = platform::file_uri(target);
    if (!uri) return std::unexpected(uri.error());
    return platform::launch_default_for_uri(*uri);
  }
  if (auto allowed = check_external_url(target); !allowed) return allowed;
  return platform::launch_default_for_uri(target);
}

std::expected<void, std::string> open_external_url(const std::string& url) {
  base::log_debug("[Open URL] Opening external URL: " + base::redact_secrets(url));
  // Needed although open_with_system_handler checks too: that function accepts a directory path,
  // which must be refused when a URL is expected.
  if (auto allowed = check_external_url(url); !allowed) return allowed;
  return open_with_system_handler(url);
}

std::expected<void, std::string> open_file_location(const std::string& file_path) {
  auto failed = [](const std::string& why) { return std::unexpected("Failed to open file location: " + why); };
  auto uri = platform::file_uri(file_path);
  if (!uri) return failed(uri.error());
  if (platform::show_items_in_file_manager({*uri})) return {};
  // No file manager on the bus: open the folder that holds the file.
  auto folder = platform::file_uri(fs::path(file_path).parent_path().string());
  // For "/a/b.txt" this opens "/a", without selecting the file.
  if (!folder) return failed(folder.error());
  if (auto opened = platform::launch_default_for_uri(*folder); !opened) return failed(opened.error());
  return {};
}

std::expected<void, std::string> open_log_folder() {
  auto folder = platform::app_log_folder();
  if (!folder) return std::unexpected(std::string("Failed to get local data directory"));
  std::error_code ec;
  // The folder must exist before the handler call, since only an existing directory takes its
  // folder branch. One that is already there is no error.
  fs::create_directories(*folder, ec);
  if (ec) return std::unexpected("Failed to create logs directory: " + ec.message());
  if (auto opened = open_with_system_handler(folder->string()); !opened)
    return std::unexpected("Failed to open log folder: " + opened.error());
  return {};
}

}  // namespace zelmo::external
