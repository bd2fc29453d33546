// plugin:http: the page's outgoing HTTP (window.fetchProxy). A request is
// prepared under one resource id, sent, and its body read in chunks under a
// second id; either can be cancelled at any time. Provider servers send no
// CORS headers and the user's proxy must apply, so the page never fetches
// outside addresses itself.

#include "webview/plugins/http_plugin.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/base64.hpp"
#include "base/try.hpp"
#include "platform/proxy_environment.hpp"
#include "platform/http_client.hpp"
#include "sync/provider_fetch.hpp"

namespace zelmo::webview::plugins {

namespace {

using Json = nlohmann::json;
using ResourceId = std::uint32_t;

constexpr std::size_t kBodyChunkBytes = 1024 * 1024;
constexpr std::size_t kMaxHeaders = 256;

std::expected<std::string, std::string> decode_base64(const std::string& text) {
  if (auto bytes = base::from_base64(text)) return std::move(*bytes);
  return std::unexpected(std::string("request data is not valid base64"));
}

Json headers_json(const platform::HttpHeaders& headers) {
  Json out = Json::array();
  for (const auto& [name, value] : headers) out.push_back(Json::array({name, value}));
  return out;
}

// clientConfig as the page sends it.
std::expected<platform::HttpRequest, std::string> read_client_config(const Json& config,
                                                                    const platform::ProxyEnvironment& proxy,
                                                                    platform::AddressPolicy addresses) {
  if (!config.is_object()) return std::unexpected(std::string("clientConfig must be an object"));
  platform::HttpRequest request;
  auto method = config.find("method");
  if (method != config.end() && !method->is_null()) {
    if (!method->is_string()) return std::unexpected(std::string("method must be a string"));
    request.method = method->get<std::string>();
  }
  auto url = config.find("url");
  if (url == config.end() || !url->is_string()) return std::unexpected(std::string("url must be a string"));
  request.url = url->get<std::string>();
  ZELMO_TRY(platform::check_http_url(request.url));

  auto headers = config.find("headers");
  if (headers != config.end() && !headers->is_null()) {
    if (!headers->is_array() || headers->size() > kMaxHeaders)
      return std::unexpected(std::string("headers must be a list of [name, value] pairs"));
    for (const auto& pair : *headers) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        return std::unexpected(std::string("headers must be a list of [name, value] pairs"));
      request.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  auto data = config.find("data");
  if (data != config.end() && !data->is_null()) {
    if (!data->is_string()) return std::unexpected(std::string("data must be base64 text"));
    request.body = ZELMO_TRY(decode_base64(data->get<std::string>()));
  }
  auto timeout = config.find("connectTimeout");
  if (timeout != config.end() && !timeout->is_null()) {
    if (!timeout->is_number() || timeout->get<double>() < 0)
      return std::unexpected(std::string("connectTimeout must be a number of milliseconds"));
    request.connect_timeout = std::chrono::milliseconds(timeout->get<std::int64_t>());
  }
  auto redirections = config.find("maxRedirections");
  if (redirections != config.end() && !redirections->is_null()) {
    if (!redirections->is_number() || redirections->get<double>() < 0)
      return std::unexpected(std::string("maxRedirections must be a number"));
    request.max_redirections = redirections->get<std::size_t>();
  }

  request.proxy = proxy.proxy_url.value_or("");
  request.no_proxy = proxy.no_proxy.value_or("");
  request.addresses = std::move(addresses);
  return request;
}

// The page's open requests and response bodies, by resource id.
class FetchResources {
 public:
  ResourceId add_request(platform::HttpRequest request) {
    std::lock_guard lock(mutex_);
    ResourceId rid = next_id_++;
    requests_[rid].request = std::move(request);
    return rid;
  }

  std::expected<Json, std::string> send(platform::HttpClient& http, ResourceId rid) {
    std::shared_ptr<platform::HttpTransfer> transfer;
    {
      std::lock_guard lock(mutex_);
      auto it = requests_.find(rid);
      if (it == requests_.end()) return std::unexpected(std::string("request not found"));
      Pending& pending = it->second;
      if (pending.cancelled) {
        requests_.erase(it);
        return std::unexpected(std::string(platform::kHttpCancelled));
      }
      if (!pending.request) return std::unexpected(std::string("request already sent"));
      auto started = http.start(std::move(*pending.request));
      pending.request.reset();
      if (!started) {
        requests_.erase(it);
        return std::unexpected(started.error());
      }
      transfer = pending.transfer = *started;
    }

    auto head = transfer->wait_head();
    std::lock_guard lock(mutex_);
    requests_.erase(rid);
    if (!head) return std::unexpected(head.error());
    ResourceId body_rid = next_id_++;
    bodies_.emplace(body_rid, std::move(transfer));
    return Json{{"status", head->status},
                {"statusText", head->status_text},
                {"url", head->url},
                {"headers", headers_json(head->headers)},
                {"rid", body_rid}};
  }

  void cancel_request(ResourceId rid) {
    std::shared_ptr<platform::HttpTransfer> transfer;
    {
      std::lock_guard lock(mutex_);
      auto it = requests_.find(rid);
      if (it == requests_.end()) return;
      it->second.cancelled = true;
      it->second.request.reset();
      transfer = it->second.transfer;
    }
    if (transfer) transfer->cancel();
  }

  std::expected<Json, std::string> read_body(ResourceId rid) {
    std::shared_ptr<platform::HttpTransfer> transfer;
    {
      std::lock_guard lock(mutex_);
      auto it = bodies_.find(rid);
      if (it == bodies_.end()) return std::unexpected(std::string("response body not found"));
      transfer = it->second;
    }
    auto chunk = transfer->read_body(kBodyChunkBytes);
    if (!chunk || chunk->done) {
      std::lock_guard lock(mutex_);
      bodies_.erase(rid);
    }
    if (!chunk) return std::unexpected(chunk.error());
    return Json::array({base::to_base64(chunk->data), chunk->done});
  }

  void cancel_body(ResourceId rid) {
    std::shared_ptr<platform::HttpTransfer> transfer;
    {
      std::lock_guard lock(mutex_);
      auto it = bodies_.find(rid);
      if (it == bodies_.end()) return;
      transfer = std::move(it->second);
      bodies_.erase(it);
    }
    transfer->cancel();
  }

 private:
  struct Pending {
    std::optional<platform::HttpRequest> request;       // until sent
    std::shared_ptr<platform::HttpTransfer> transfer;  // while waiting for the response
    bool cancelled = false;
  };

  std::mutex mutex_;
  ResourceId next_id_ = 1;
  std::map<ResourceId, Pending> requests_;
  std::map<ResourceId, std::shared_ptr<platform::HttpTransfer>> bodies_;
};

// The proxy the user has set, once set-up has applied it: a direct
// connection before.
platform::ProxyEnvironment proxy_of(commands::AppHandle& app) {
  auto proxy = app.states().try_get<platform::ActiveProxy>();
  return proxy ? proxy->current() : platform::ProxyEnvironment{};
}

}  // namespace

void register_http_plugin(commands::CommandTable& table) {
  auto resources = std::make_shared<FetchResources>();

  table.add(
      "plugin:http|fetch", commands::CommandKind::Async,
      [resources](Json config, commands::AppHandle& app) -> std::expected<ResourceId, std::string> {
        // The page's fetches follow the provider syncs' rule of where to connect.
        auto request = ZELMO_TRY(read_client_config(config, proxy_of(app), sync::address_policy(app)));
        return resources->add_request(std::move(request));
      },
      commands::Arg<Json>{"clientConfig"}, commands::AppArg{});

  // Waits for the response head off the main thread.
  table.add(
      "plugin:http|fetch_send", commands::CommandKind::Async,
      [resources](ResourceId rid, std::shared_ptr<platform::HttpClient> http) { return resources->send(*http, rid); },
      commands::Arg<ResourceId>{"rid"}, commands::StateArg<platform::HttpClient>{});

  table.add(
      "plugin:http|fetch_read_body", commands::CommandKind::Async,
      [resources](ResourceId rid) { return resources->read_body(rid); }, commands::Arg<ResourceId>{"rid"});

  table.add(
      "plugin:http|fetch_cancel", commands::CommandKind::Sync,
      [resources](ResourceId rid) { resources->cancel_request(rid); }, commands::Arg<ResourceId>{"rid"});

  table.add(
      "plugin:http|fetch_cancel_body", commands::CommandKind::Sync,
      [resources](ResourceId rid) { resources->cancel_body(rid); }, commands::Arg<ResourceId>{"rid"});
}

}  // namespace zelmo::webview::plugins
