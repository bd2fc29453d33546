#include "config/app_config.hpp"

#include <charconv>
#include <stdexcept>

#include "config/test_endpoints.hpp"

namespace zelmo::config {

namespace {

// The public half of the release-signing key; updates must verify against it.
constexpr std::string_view kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEJEQUIzQTUzMERDNjBGN0YKUldSL0Q4WU5VenFydlZrZGNlVUZsTWdt"
    "ZE1nZlREZlVNczJBTXcvSWNnbFI0dnBPaWV0eDhCTysK";

// What pages may load: our own scripts and styles (plus the bridge's injected
// script, which the shell adds by hash where it must be inline), media and
// images from anywhere, and connections to anywhere (the page's requests to
// providers go through the http plugin, but players and sockets connect directly).
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src * data: blob: 'self'; media-src * data: blob: 'self'; connect-src * data: blob: 'self'; "
    "font-src 'self' data:; worker-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'none'";

}  // namespace

bool parse_semantic_version(std::string_view text, SemanticVersion& out) {
  std::uint32_t parts[3];
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    auto [next, ec] = std::from_chars(at, end, parts[i]);
    if (ec != std::errc() || next == at) return false;
    at = next;
    if (i < 2) {
      if (at == end || *at != '.') return false;
      ++at;
    }
  }
  if (at != end) return false;
  out = {parts[0], parts[1], parts[2]};
  return true;
}

AppConfig build_app_config() {
  AppConfig config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = std::string(kIdentifier);

  WindowConfig main;
  main.label = std::string(kMainWindowLabel);
  main.url = "index.html";
  main.title = config.product_name;
  main.width = 1920;
  main.height = 1080;
  main.min_width = 400;
  main.min_height = 300;
  main.decorations = false;
  main.transparent = true;
  main.drag_drop_enabled = false;
  main.accept_first_mouse = true;
  main.background_throttling = false;
  main.center = true;
  config.windows.push_back(main);

  config.dev_url = "http://localhost:5173/";
  config.frontend_dist = "../../ui/dist";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  config.licence_file = "../../../LICENSE";
  config.external_bin = {"bin/mpv", "bin/ffmpeg", "bin/yt-dlp", "bin/rqbit", "bin/TorrServer"};
  // The update service; a test run may move it to loopback.
  config.updater.endpoints = {
      endpoint_for("updater", "https://github.com/vantrel/vantrel/releases/latest/download") + "/latest.json"};
  config.updater.pubkey = std::string(kUpdaterPublicKey);
  config.content_security_policy = std::string(kContentSecurityPolicy);
  return config;
}

PackageInfo build_package_info() {
  PackageInfo info;
  info.product_name = std::string(kProductName);
  if (!parse_semantic_version(kVersion, info.version)) throw std::logic_error("invalid version text");
  info.authors = {"Vantrel developers"};
  info.crate_name = "zelmo";
  return info;
}

}  // namespace zelmo::config
