#include "sync/xtream_client.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/ascii_text.hpp"
#include "base/json_limits.hpp"
#include "base/redaction.hpp"
#include "base/try.hpp"
#include "platform/http_client.hpp"
#include "net/provider_fetch.hpp"

namespace zelmo::sync {
namespace {

const std::string kNotXtream = "The provider's answer is not valid Xtream data";

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

std::optional<std::string> xtream_text(const nlohmann::json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (!value) return std::nullopt;
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    return text;
  }
  if (value->is_number_integer() || value->is_number_unsigned() || value->is_number_float() || value->is_boolean())
    return value->dump();
  return std::nullopt;
}

std::optional<std::int64_t> xtream_integer(const nlohmann::json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (!value) return std::nullopt;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value->is_number_float()) {
    double d = value->get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 9e15) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return n;
  }
  return std::nullopt;
}

std::optional<double> xtream_number(const nlohmann::json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (!value) return std::nullopt;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) {
    std::string_view text = value->get_ref<const std::string&>();
    while (!text.empty() && base::ascii_space(text.front())) text.remove_prefix(1);
    if (text.starts_with('+')) text.remove_prefix(1);
    // from_chars, not strtod: the window's toolkit sets the user's locale,
    // where "4.5" may not be a number.
    double d = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (!text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> normalized_base_url(std::string_view base) {
  std::string url(base::trim_ascii_space(base));
  while (!url.empty() && url.back() == '/') url.pop_back();
  constexpr std::string_view kApi = "/player_api.php";
  if (url.ends_with(kApi)) url.resize(url.size() - kApi.size());
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (url.empty() || !platform::check_http_url(url))
    return std::unexpected(std::string("Only http and https addresses are supported"));
  return url;
}

std::expected<std::size_t, std::string> for_each_list_item(std::string_view body,
                                                           const std::function<void(const nlohmann::json&)>& each) {
  std::size_t count = 0;
  bool list = false;
  // Each item is handed over when its object closes and then dropped from
  // the document under construction, so memory holds one item at a time.
  auto callback = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (depth == 0 && (event == Event::array_start || event == Event::object_start)) list = true;
    if (depth == 1 && event == Event::object_end) {
      each(parsed);
      ++count;
      return false;
    }
    if (depth == 1 && event == Event::value) return false;  // a stray scalar in the list
    return true;
  };
  auto rest = base::parse_json(body, {.max_bytes = kMaxXtreamListBytes}, callback);
  if (!rest) return std::unexpected(base::refusal_text(rest.error(), kNotXtream));
  if (!list) return std::unexpected(kNotXtream);
  return count;
}

std::expected<XtreamClient, std::string> XtreamClient::create(net::Network network, XtreamAccount account) {
  account.base_url = ZELMO_TRY(normalized_base_url(account.base_url));
  if (account.username.empty()) return std::unexpected(std::string("No user name given"));
  return XtreamClient(std::move(network), std::move(account));
}

std::string XtreamClient::api_url(std::string_view action) const {
  std::string url = account_.base_url + "/player_api.php?username=" + platform::percent_encode(account_.username) +
                    "&password=" + platform::percent_encode(account_.password);
  if (!action.empty()) url += "&action=" + std::string(action);
  return url;
}

std::expected<std::string, std::string> XtreamClient::get(std::string_view action) const {
  net::ProviderRequest request;
  request.url = api_url(action);
  request.user_agent = account_.user_agent;
  request.max_bytes = kMaxXtreamListBytes;
  return net::fetch_text(network_, request);
}

std::string XtreamClient::stream_url(std::string_view kind, std::string_view id, std::string_view extension) const {
  std::string url = account_.base_url;
  url += '/';
  url += kind;
  url += '/';
  url += platform::percent_encode(account_.username);
  url += '/';
  url += platform::percent_encode(account_.password);
  url += '/';
  url += id;
  url += '.';
  url += extension;
  return url;
}

// A provider text that repeats the password is left out whole: cutting the
// password out would show where its letters stand.
bool XtreamClient::echoes_password(std::string_view text) const {
  return base::contains_word(text, account_.password) ||
         base::contains_word(text, platform::percent_encode(account_.password));
}

std::expected<void, std::string> XtreamClient::login() {
  auto body = get("");
  if (!body) {
    if (body.error().starts_with("The provider answered HTTP 401") ||
        body.error().starts_with("The provider answered HTTP 403"))
      return std::unexpected("The provider refused the login (" + body.error().substr(22) + ")");
    return std::unexpected(body.error());
  }
  auto parsed = base::parse_json(*body, {.max_bytes = kMaxXtreamListBytes});
  if (!parsed) return std::unexpected(base::refusal_text(parsed.error(), kNotXtream));
  const nlohmann::json& answer = *parsed;
  // Some panels answer a failed login with an empty array or null.
  if (!answer.is_object() || !answer.contains("user_info")) return std::unexpected(std::string("The provider refused the login"));
  const nlohmann::json& user = answer["user_info"];
  auto auth = xtream_integer(user, "auth");
  if (!auth || *auth != 1) {
    auto message = xtream_text(user, "message");
    return std::unexpected(message && !echoes_password(*message)
                               ? "The provider refused the login: " + base::redact_secrets(*message)
                               : std::string("The provider refused the login"));
  }
  if (auto status = xtream_text(user, "status"); status && !base::equals_nocase(*status, "Active"))
    return std::unexpected(echoes_password(*status)
                               ? std::string("The provider refused the login")
                               : "The provider refused the login: account " + base::redact_secrets(*status));
  if (const auto* formats = member(user, "allowed_output_formats"); formats && formats->is_array()) {
    bool ts = false, m3u8 = false;
    for (const auto& f : *formats) {
      if (!f.is_string()) continue;
      ts = ts || f.get<std::string>() == "ts";
      m3u8 = m3u8 || f.get<std::string>() == "m3u8";
    }
    live_extension_ = (!ts && m3u8) ? "m3u8" : "ts";
  }
  return {};
}

std::expected<std::size_t, std::string> XtreamClient::for_each(std::string_view action,
                                                               const std::function<void(const nlohmann::json&)>& each) {
  auto body = ZELMO_TRY(get(action));
  return for_each_list_item(body, each);
}

}  // namespace zelmo::sync
