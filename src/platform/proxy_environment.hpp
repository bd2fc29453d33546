#pragma once
// The user's SOCKS5 proxy as the desktop side applies it: five variables for
// child processes and the proxy URL for libcurl. glibc forbids setenv while
// other threads run, so the values live in the managed state `ActiveProxy`
// and are handed explicitly to libcurl and to the environment of child
// processes.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelmo::platform {

struct ProxyEnvironment {
  // Empty when the proxy is off. Otherwise ALL_PROXY, http_proxy, https_proxy,
  // NO_PROXY and no_proxy, in this order.
  std::vector<std::pair<std::string, std::string>> variables;
  std::optional<std::string> proxy_url;    // what libcurl gets (CURLOPT_PROXY)
  std::optional<std::string> no_proxy;     // CURLOPT_NOPROXY
};

// Pure: the proxy that a settings object asks for.
ProxyEnvironment proxy_environment_from_settings(const nlohmann::json& settings);

// `base` (for example environ) with the proxy variables replaced by those of
// `proxy`: the environment to start a child process with.
std::vector<std::string> child_environment(char** base, const ProxyEnvironment& proxy);

// The proxy in force: none until the settings are applied at set-up.
// Thread-safe.
class ActiveProxy {
 public:
  // Waits while an apply is awaited.
  ProxyEnvironment current() const;
  // Replaces the current proxy with the one `settings` asks for, logging as it goes.
  void apply(const nlohmann::json& settings);
  // Until the next `apply`, requests wait for it: start-up reads the settings
  // off the main thread, and no request may leave without the user's proxy.
  void await_apply();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable applied_;
  bool awaited_ = false;
  ProxyEnvironment environment_;
};

}  // namespace zelmo::platform
