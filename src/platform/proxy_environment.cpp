/*
 * Turns the proxy settings into a URL and five environment variables, and holds the result for the
 * threads that make requests or start children. ActiveProxy::apply builds a new environment and
 * swaps it in under the mutex; current hands out a copy, waiting first if await_apply has
 * announced an apply. child_environment then merges such a copy into an inherited environment.
 */
#include "platform/proxy_environment.hpp"

#include <array>
#include <cstring>
#include <string_view>

#include "base/log.hpp"
#include "platform/http_client.hpp"

namespace zelmo::platform {

namespace {

// Loopback, then the update host and its raw-content host: update checks go direct.
constexpr std::string_view kNoProxyList = "localhost,127.0.0.1,::1,github.com,raw.githubusercontent.com";
// Order matters: proxy_environment_from_settings gives the URL to the first three by index and the
// bypass list to the rest, so a name inserted here moves that split.
constexpr std::array<std::string_view, 5> kVariableNames = {"ALL_PROXY", "http_proxy", "https_proxy", "NO_PROXY",
                                                            "no_proxy"};

// A missing key and a value of another type both read as empty, since get would throw on the wrong
// type.
std::string string_member(const nlohmann::json& settings, std::string_view key) {
  auto it = settings.find(key);
  if (it == settings.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// A control character (a NUL above all) cannot travel in an environment
// variable; such a server is treated as no server.
bool has_control_character(std::string_view text) {
  // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and pass for
  // control characters.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::optional<std::string> proxy_server(const nlohmann::json& settings) {
  if (!settings.is_object()) return std::nullopt;
  auto enabled = settings.find("socks5ProxyEnabled");
  // The type is tested before get, so a damaged setting means no proxy and not an exception.
  if (enabled == settings.end() || !enabled->is_boolean() || !enabled->get<bool>()) return std::nullopt;
  auto server = settings.find("socks5ProxyServer");
  if (server == settings.end() || !server->is_string()) return std::nullopt;
  std::string_view trimmed = trim(server->get_ref<const std::string&>());
  if (trimmed.empty() || has_control_character(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

ProxyEnvironment proxy_environment_from_settings(const nlohmann::json& settings) {
  ProxyEnvironment environment;
  auto server = proxy_server(settings);
  if (!server) return environment;
  std::string url =
      server->starts_with("socks5://") || server->starts_with("socks5h://") ? *server : "socks5h://" + *server;
  std::string user = string_member(settings, "socks5ProxyUsername");
  if (!user.empty()) {
    auto marker = url.find("://");
    std::string password = string_member(settings, "socks5ProxyPassword");
    url = url.substr(0, marker) + "://" + platform::percent_encode(user) + ":" + platform::percent_encode(password) +
          "@" + url.substr(marker + 3);
  }
  for (std::size_t i = 0; i < kVariableNames.size(); ++i)
    environment.variables.emplace_back(std::string(kVariableNames[i]), i < 3 ? url : std::string(kNoProxyList));
  environment.proxy_url = url;
  environment.no_proxy = std::string(kNoProxyList);
  return environment;
}

ProxyEnvironment ActiveProxy::current() const {
  std::unique_lock lock(mutex_);
  // Sleeps with the mutex released and tests the flag again at each wake-up. There is no time
  // limit, so each await_apply must be followed by an apply.
  applied_.wait(lock, [this] { return !awaited_; });
  return environment_;
}

void ActiveProxy::await_apply() {
  std::lock_guard lock(mutex_);
  awaited_ = true;
}

void ActiveProxy::apply(const nlohmann::json& settings) {
  // Built before the lock is taken, so readers are not held up by the parsing or the logging.
  ProxyEnvironment environment = proxy_environment_from_settings(settings);
  if (environment.proxy_url) {
    // The user name identifies the user to whoever reads the log: only
    // whether credentials are used is written.
    bool credentials = !string_member(settings, "socks5ProxyUsername").empty();
    base::log_info(std::string("[Proxy] Applying SOCKS5 proxy environment variables (") +
                   (credentials ? "with credentials" : "without credentials") + " on server: " +
                   *proxy_server(settings) + ")");
  } else {
    base::log_info("[Proxy] SOCKS5 proxy disabled or empty. Clearing proxy environment variables.");
  }
  {
    std::lock_guard lock(mutex_);
    // The value and the flag change under one lock, so a woken reader finds the new environment.
    environment_ = std::move(environment);
    awaited_ = false;
  }
  applied_.notify_all();
}

std::vector<std::string> child_environment(char** base, const ProxyEnvironment& proxy) {
  std::vector<std::string> out;
  for (char** entry = base; entry && *entry; ++entry) {
    std::string_view text(*entry);
    // An entry without "=" counts as a name as a whole, because substr then takes all of it.
    std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (auto variable : kVariableNames) replaced = replaced || name == variable;
    if (!replaced) out.emplace_back(text);
  }
  // With the proxy off this adds nothing, so the child gets none of the five, not even inherited
  // ones.
  for (const auto& [name, value] : proxy.variables) out.push_back(name + "=" + value);
  return out;
}

}  // namespace zelmo::platform
