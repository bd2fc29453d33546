#include "cast/cast_resolve.hpp"

#include "base/log.hpp"
#include "base/url_log_form.hpp"

namespace zelmo::cast {

std::expected<std::string, std::string> resolve_cast_url(platform::HttpClient& http, const std::string& url,
                                                         const CastResolveOptions& options) {
  platform::HttpRequest request;
  request.url = url;
  const bool own_agent = options.user_agent && !options.user_agent->empty();
  request.headers.emplace_back("User-Agent", own_agent ? *options.user_agent : std::string(kCastResolveUserAgent));
  request.max_redirections = kCastResolveRedirects;
  request.connect_timeout = options.connect_timeout;
  request.head_timeout = options.total_timeout;
  request.proxy = options.proxy;
  request.no_proxy = options.no_proxy;
  request.addresses = options.addresses;

  auto started = http.start(std::move(request));
  if (!started) return std::unexpected("Failed to resolve URL: " + base::redact_urls_in_text(started.error()));
  std::shared_ptr<platform::HttpTransfer> transfer = *started;
  auto head = transfer->wait_head();
  // The body is never read: dropping the transfer ends it.
  transfer->cancel();
  if (!head) return std::unexpected("Failed to resolve URL: " + base::redact_urls_in_text(head.error()));
  // Stream links carry account credentials and tokens.
  base::log_info("[Cast] Resolved URL: " + base::url_log_form(url) + " -> " + base::url_log_form(head->url));
  return head->url;
}

}  // namespace zelmo::cast
