#pragma once
// The application's fixed configuration: identity, the main window, build
// locations, the bundle and the updater's settings. Built once at start.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelmo::config {

inline constexpr std::string_view kProductName = "Vantrel";
inline constexpr std::string_view kVersion = "2.5.7";
inline constexpr std::string_view kIdentifier = "com.vantrel.player";
inline constexpr std::string_view kMainWindowLabel = "main";
// The origin of the application's own pages in the window.
inline constexpr std::string_view kAppOrigin = "zelmo://localhost";

struct WindowConfig {
  std::string label;
  std::string url;  // the entry page of the application's own assets
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool decorations = true;
  bool transparent = false;
  bool drag_drop_enabled = true;  // false: drops go to the page
  bool accept_first_mouse = false;
  bool background_throttling = true;
  bool center = false;
  bool visible = true;
  bool focus = true;
  bool resizable = true;
};

struct SemanticVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
};

struct PackageInfo {
  std::string product_name;
  SemanticVersion version;
  std::vector<std::string> authors;
  std::string description;
  std::string crate_name;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  // base64 of a minisign public-key file (Ed25519)
  std::string pubkey;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::string dev_url;    // the development server
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  std::string licence_file;
  std::vector<std::string> external_bin;
  UpdaterConfig updater;
  // Content-security policy of the application's pages.
  std::string content_security_policy;
};

AppConfig build_app_config();
PackageInfo build_package_info();

// "2.5.7" -> {2, 5, 7}; false when the text is not a plain semantic version.
bool parse_semantic_version(std::string_view text, SemanticVersion& out);

}  // namespace zelmo::config
