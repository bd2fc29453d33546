#pragma once
// The Xtream provider API as the native syncs use it: `player_api.php` with
// the account's credentials, the login check, and the lists of categories
// and streams, read one item at a time so that a list of tens of thousands
// of streams never exists as a whole JSON document.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/provider_fetch.hpp"

namespace zelmo::sync {

// A list answer bigger than this is refused.
inline constexpr std::size_t kMaxXtreamListBytes = 512ull * 1024 * 1024;

struct XtreamAccount {
  std::string base_url;  // as the user typed it; see `normalized_base_url`
  std::string username;
  std::string password;
  std::optional<std::string> user_agent;
};

// Lenient readers of the provider's values, which arrive as numbers or as
// texts depending on the panel.
std::optional<std::string> xtream_text(const nlohmann::json& object, std::string_view key);
std::optional<std::int64_t> xtream_integer(const nlohmann::json& object, std::string_view key);
std::optional<double> xtream_number(const nlohmann::json& object, std::string_view key);

// `base` trimmed, without trailing slashes and without a trailing
// "/player_api.php"; an error for an address that is not http or https.
std::expected<std::string, std::string> normalized_base_url(std::string_view base);

// Calls `each` for every object of a JSON list (an array of objects, or an
// object whose values are the objects, as some panels answer). Fails when
// the text is not JSON or not such a list.
std::expected<std::size_t, std::string> for_each_list_item(std::string_view body,
                                                           const std::function<void(const nlohmann::json&)>& each);

class XtreamClient {
 public:
  static std::expected<XtreamClient, std::string> create(net::Network network, XtreamAccount account);

  // Checks the login. Errors: "The provider refused the login" (with the
  // provider's message or account status when it gives one), network and
  // HTTP errors, "The provider's answer is not valid Xtream data".
  std::expected<void, std::string> login();

  // Every item of `player_api.php?action={action}`.
  std::expected<std::size_t, std::string> for_each(std::string_view action,
                                                   const std::function<void(const nlohmann::json&)>& each);

  // base/{kind}/{user}/{password}/{id}.{extension}, user and password
  // percent-encoded.
  std::string stream_url(std::string_view kind, std::string_view id, std::string_view extension) const;

  // "ts" unless the account allows only "m3u8" (known after `login`).
  const std::string& live_extension() const { return live_extension_; }

 private:
  XtreamClient(net::Network network, XtreamAccount account)
      : network_(std::move(network)), account_(std::move(account)) {}
  std::string api_url(std::string_view action) const;
  std::expected<std::string, std::string> get(std::string_view action) const;
  bool echoes_password(std::string_view text) const;

  net::Network network_;
  XtreamAccount account_;
  std::string live_extension_ = "ts";
};

}  // namespace zelmo::sync
