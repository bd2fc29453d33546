/*
 * Gathers the fixed configuration, package info, permission table, window icon and the caller's
 * asset table into one context; the application and tray icons stay empty.
 */
#include "config/app_context.hpp"

namespace zelmo::config {

namespace {

constexpr std::uint8_t kWindowIconPixels[] = {
#include "config/window_icon_pixels.inc"
};
// 4096 bytes; default_window_icon states 32 by 32 without looking at the array.
static_assert(sizeof(kWindowIconPixels) == 32 * 32 * 4);

}  // namespace

IconImage default_window_icon() { return {kWindowIconPixels, 32, 32}; }

AppContext generate_app_context(EmbeddedAssetTable assets) {
  AppConfig config = build_app_config();
  AssetProvider provider(assets);
  PackageInfo package_info = build_package_info();
  CommandPermissionTable permissions = build_command_permission_table();
  return AppContext{std::move(config), std::move(package_info), std::nullopt, default_window_icon(), std::nullopt,
                    std::move(permissions), provider};
}

}  // namespace zelmo::config
