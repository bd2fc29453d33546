#pragma once
// The application context: everything the shell needs to build the
// application, assembled once at start on its own thread from fixed data.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "config/asset_table.hpp"
#include "config/permissions.hpp"

namespace zelmo::config {

struct IconImage {
  std::span<const std::uint8_t> rgba;  // 8-bit RGBA, straight alpha, rows top down
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct AppContext {
  AppConfig config;
  PackageInfo package_info;
  std::optional<std::vector<std::uint8_t>> app_icon;
  std::optional<IconImage> default_window_icon;
  std::optional<IconImage> tray_icon;
  CommandPermissionTable permissions;
  AssetProvider assets;
};

AppContext generate_app_context(EmbeddedAssetTable assets);

// The 32 x 32 window icon, as constant data.
IconImage default_window_icon();

}  // namespace zelmo::config
