#pragma once

// Answers the requests of the application's own pages from the embedded asset
// table: the interface's client-side routes all land on the entry page.

#include "config/asset_table.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelmo::webview {

struct AppAsset {
  std::vector<std::uint8_t> body;
  std::string content_type;
  // The table key that answered, which may be a fallback of the path asked for.
  std::string key;
};

// The content type for `body` served under `path` (the request path without its
// leading "/"): known binary signatures first, except for SVG, else the extension.
std::string app_asset_content_type(std::span<const std::uint8_t> body, std::string_view path);

// Fails with "asset not found: <path>" when neither the path nor any of its
// fallbacks is in the table.
std::expected<AppAsset, std::string> serve_app_asset(const config::AssetProvider& assets,
                                                     std::string_view request_path);

}  // namespace zelmo::webview
