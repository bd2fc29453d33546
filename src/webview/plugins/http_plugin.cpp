// plugin:http: the page's outgoing HTTP (window.fetchProxy). A request is
// prepared under one resource id, sent, and its body read in chunks under a
// second id; either can be cancelled at any time. A request may carry
// `maxBytes`: its body is then read only up to that bound, and a body that
// passes it stops the transfer there and fails the read with
// kBodyTooLarge, so an endless answer costs no more than the bound. Provider
// servers send no
// CORS headers and the user's proxy must apply, so the page never fetches
// outside addresses itself.

#include "webview/plugins/http_plugin.hpp"

#include <algorithm>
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
#include "net/request.hpp"
#include "platform/http_client.hpp"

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

// The body's bound of a request, when the page set one.
std::expected<std::optional<std::size_t>, std::string> read_body_bound(const Json& config) {
  auto bound = config.find("maxBytes");
  if (bound == config.end() || bound->is_null()) return std::nullopt;
  if (!bound->is_number_unsigned()) return std::unexpected(std::string("maxBytes must be a number of bytes"));
  return bound->get<std::size_t>();
}

// clientConfig as the page sends it: the page's headers are sent as they
// are, a User-Agent among them.
std::expected<net::Request, std::string> read_client_config(const Json& config) {
  if (!config.is_object()) return std::unexpected(std::string("clientConfig must be an object"));
  net::Request request{.user_agent = std::nullopt};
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
  return request;
}

// The page's open requests and response bodies, by resource id. Sends and
// body reads answer from the HTTP engine's thread when the network has
// answered, so a slow server holds no thread of the task pool.
class FetchResources : public std::enable_shared_from_this<FetchResources> {
 public:
  // `network`: the proxy and address rules in force when the page asked.
  ResourceId add_request(net::Network network, net::Request request, std::optional<std::size_t> max_bytes) {
    std::lock_guard lock(mutex_);
    ResourceId rid = next_id_++;
    requests_[rid].network = std::move(network);
    requests_[rid].request = std::move(request);
    requests_[rid].max_bytes = max_bytes;
    return rid;
  }

  void send(ResourceId rid, const commands::Responder& responder) {
    std::shared_ptr<net::Transfer> transfer;
    {
      std::lock_guard lock(mutex_);
      auto it = requests_.find(rid);
      if (it == requests_.end()) return responder.reject("request not found");
      Pending& pending = it->second;
      if (pending.cancelled) {
        requests_.erase(it);
        return responder.reject(std::string(platform::kHttpCancelled));
      }
      if (!pending.request) return responder.reject("request already sent");
      auto started = net::start(pending.network, std::move(*pending.request));
      pending.request.reset();
      if (!started) {
        requests_.erase(it);
        return responder.reject(started.error());
      }
      transfer = pending.transfer = *started;
    }
    // The transfer stays under `rid` until its head is there; the callback
    // holds only this table, never the transfer.
    transfer->on_head([self = shared_from_this(), rid, responder](auto head) {
      auto answer = self->headed(rid, std::move(head));
      if (!answer) return responder.reject(std::move(answer.error()));
      responder.resolve(commands::AnswerJson(std::move(*answer)));
    });
  }
  void cancel_request(ResourceId rid) {
    std::shared_ptr<net::Transfer> transfer;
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

  void read_body(ResourceId rid, const commands::Responder& responder) {
    std::shared_ptr<net::Transfer> transfer;
    std::size_t asked = kBodyChunkBytes;
    {
      std::lock_guard lock(mutex_);
      auto it = bodies_.find(rid);
      if (it == bodies_.end()) return responder.reject("response body not found");
      transfer = it->second.transfer;
      // One byte past the bound is enough to tell the body passes it.
      if (it->second.left) asked = std::min(asked, *it->second.left + 1);
    }
    transfer->on_body(asked, [self = shared_from_this(), rid, responder](auto chunk) {
      std::shared_ptr<net::Transfer> over;
      std::optional<std::size_t> bound;
      {
        std::lock_guard lock(self->mutex_);
        auto it = self->bodies_.find(rid);
        if (chunk && it != self->bodies_.end() && it->second.left) {
          if (chunk->data.size() > *it->second.left) {
            over = std::move(it->second.transfer);
            bound = it->second.max_bytes;
          } else {
            *it->second.left -= chunk->data.size();
          }
        }
        if (!chunk || chunk->done || over) self->bodies_.erase(rid);
      }
      if (over) {
        over->cancel();
        return responder.reject(std::string(kBodyTooLarge) + " (" + std::to_string(*bound) + " bytes)");
      }
      if (!chunk) return responder.reject(std::move(chunk.error()));
      responder.resolve(commands::AnswerJson(Json::array({base::to_base64(chunk->data), chunk->done})));
    });
  }

  void cancel_body(ResourceId rid) {
    std::shared_ptr<net::Transfer> transfer;
    {
      std::lock_guard lock(mutex_);
      auto it = bodies_.find(rid);
      if (it == bodies_.end()) return;
      transfer = std::move(it->second.transfer);
      bodies_.erase(it);
    }
    if (transfer) transfer->cancel();
  }

 private:
  // The head of request `rid` has come (or its failure): its body gets a
  // resource id of its own.
  std::expected<Json, std::string> headed(ResourceId rid,
                                          std::expected<platform::HttpResponseHead, std::string> head) {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(rid);
    std::shared_ptr<net::Transfer> transfer;
    std::optional<std::size_t> max_bytes;
    if (it != requests_.end()) {
      transfer = std::move(it->second.transfer);
      max_bytes = it->second.max_bytes;
      requests_.erase(it);
    }
    if (!head) return std::unexpected(head.error());
    if (!transfer) return std::unexpected(std::string(platform::kHttpCancelled));
    ResourceId body_rid = next_id_++;
    bodies_.emplace(body_rid, Body{std::move(transfer), max_bytes, max_bytes});
    return Json{{"status", head->status},
                {"statusText", head->status_text},
                {"url", head->url},
                {"headers", headers_json(head->headers)},
                {"rid", body_rid}};
  }

  struct Pending {
    net::Network network;
    std::optional<net::Request> request;      // until sent
    std::shared_ptr<net::Transfer> transfer;  // while waiting for the response
    bool cancelled = false;
    std::optional<std::size_t> max_bytes;
  };
  struct Body {
    std::shared_ptr<net::Transfer> transfer;
    std::optional<std::size_t> max_bytes;
    std::optional<std::size_t> left;  // of the bound, not yet handed to the page
  };

  std::mutex mutex_;
  ResourceId next_id_ = 1;
  std::map<ResourceId, Pending> requests_;
  std::map<ResourceId, Body> bodies_;
};

}  // namespace

void register_http_plugin(commands::CommandTable& table, PageFetchLimits limits) {
  auto resources = std::make_shared<FetchResources>();

  table.add(
      "plugin:http|fetch", commands::CommandKind::Async,
      [resources, limits](Json config, commands::AppHandle& app) -> std::expected<ResourceId, std::string> {
        auto request = ZELMO_TRY(read_client_config(config));
        auto max_bytes = ZELMO_TRY(read_body_bound(config));
        request.head_timeout = limits.head_timeout;
        request.stall_timeout = limits.stall_timeout;
        // The user's proxy, and the provider syncs' rule of where to connect.
        return resources->add_request(net::network_of(app), std::move(request), max_bytes);
      },
      commands::Arg<Json>{"clientConfig"}, commands::AppArg{});

  // Starts the request; answered when the response head arrives.
  table.add(
      "plugin:http|fetch_send", commands::CommandKind::Async,
      [resources](ResourceId rid, commands::Responder responder) {
        resources->send(rid, responder);
        return commands::Deferred{};
      },
      commands::Arg<ResourceId>{"rid"}, commands::ResponderArg{});

  table.add(
      "plugin:http|fetch_read_body", commands::CommandKind::Async,
      [resources](ResourceId rid, commands::Responder responder) {
        resources->read_body(rid, responder);
        return commands::Deferred{};
      },
      commands::Arg<ResourceId>{"rid"}, commands::ResponderArg{});

  table.add(
      "plugin:http|fetch_cancel", commands::CommandKind::Sync,
      [resources](ResourceId rid) { resources->cancel_request(rid); }, commands::Arg<ResourceId>{"rid"});

  table.add(
      "plugin:http|fetch_cancel_body", commands::CommandKind::Sync,
      [resources](ResourceId rid) { resources->cancel_body(rid); }, commands::Arg<ResourceId>{"rid"});
}

}  // namespace zelmo::webview::plugins
