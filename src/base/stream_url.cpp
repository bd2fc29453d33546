#include "base/stream_url.hpp"

#include <array>

#include "base/url_scheme.hpp"

namespace zelmo::base {

namespace {

constexpr std::array<std::string_view, 6> kNetworkSchemes = {"http", "https", "rtmp", "rtmps", "rtsp", "udp"};

std::optional<std::string> network_scheme(std::string_view url) {
  if (url.starts_with('-')) return std::nullopt;
  auto scheme = url_scheme(url);
  if (!scheme || url.substr(scheme->size()).substr(0, 3) != "://") return std::nullopt;
  return scheme;
}

}  // namespace

bool is_network_stream_url(std::string_view url) {
  auto scheme = network_scheme(url);
  if (!scheme) return false;
  for (std::string_view allowed : kNetworkSchemes)
    if (*scheme == allowed) return true;
  return false;
}

std::optional<std::string> refuse_network_stream_url(std::string_view url) {
  if (is_network_stream_url(url)) return std::nullopt;
  if (url.starts_with('-')) return std::string("refused stream address starting with \"-\"");
  auto scheme = network_scheme(url);
  if (!scheme) return std::string("refused stream address without a network scheme (http, https, rtmp, rtmps, rtsp, udp)");
  return "refused stream address scheme: " + *scheme + " (only http, https, rtmp, rtmps, rtsp and udp are played)";
}

bool is_web_stream_url(std::string_view url) {
  auto scheme = network_scheme(url);
  return scheme && (*scheme == "http" || *scheme == "https");
}

}  // namespace zelmo::base
