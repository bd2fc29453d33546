#include "remote/remote_page.hpp"

#include <string>

#include "config/asset_table.hpp"

namespace zelmo::remote {

std::string_view remote_page() {
  // Decoded once: every request sends the same bytes, and the table is constant.
  static const std::string page = [] {
    auto bytes = config::AssetProvider(config::embedded_asset_table()).get(kRemotePageAsset);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }();
  return page;
}

}  // namespace zelmo::remote
