#pragma once
// The user's proxy as the mpv players take it. mpv's http-proxy option speaks
// HTTP proxies alone and passes a SOCKS one by without a word, so a SOCKS
// proxy is never handed over: the player then goes direct, and says so.

#include <functional>
#include <optional>
#include <string>

#include "commands/app_handle.hpp"

namespace zelmo::net {

// The proxy's URL when mpv can use it (HTTP only); a SOCKS proxy is logged
// and handed to `notice`, and none is answered.
std::optional<std::string> player_http_proxy(commands::AppHandle& app,
                                             const std::function<void(const std::string&)>& notice = {});

}  // namespace zelmo::net
