#include "net/player_proxy.hpp"

#include "base/log.hpp"
#include "platform/proxy_environment.hpp"

namespace zelmo::net {

std::optional<std::string> player_http_proxy(commands::AppHandle& app,
                                             const std::function<void(const std::string&)>& notice) {
  auto proxy = app.states().try_get<platform::ActiveProxy>();
  if (!proxy) return std::nullopt;
  auto url = proxy->current().proxy_url;
  // No proxy at all leaves here too, so it raises no warning.
  if (!url || url->starts_with("http://")) return url;
  std::string text =
      "The SOCKS5 proxy cannot be used by the player (mpv takes HTTP proxies only); "
      "streams are played over a direct connection";
  base::log_warn("[zelmo::mpv_core] " + text);
  if (notice) notice(text);
  return std::nullopt;
}

}  // namespace zelmo::net
