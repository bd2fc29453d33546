/*
 * Starts a request for the URL, waits for its response head and returns the address the head
 * reports after redirects. A failure to start and a failure while waiting come back under the same
 * prefix, with URLs in the error text redacted. The caller gets the full address, while the log
 * gets a reduced form of both.
 */
#include "cast/cast_resolve.hpp"

#include "base/log.hpp"
#include "base/url_log_form.hpp"
#include "net/request.hpp"

namespace zelmo::cast {

std::expected<std::string, std::string> resolve_cast_url(const net::Network& network, const std::string& url,
                                                         const CastResolveOptions& options) {
  // An agent of "" counts as missing, so the default goes out instead of an empty header.
  const bool own_agent = options.user_agent && !options.user_agent->empty();
  auto started = net::start(
      network, net::Request{.url = url,
                            .user_agent = own_agent ? *options.user_agent : std::string(kCastResolveUserAgent),
                            .connect_timeout = options.connect_timeout,
                            .head_timeout = options.total_timeout,
                            .max_redirections = kCastResolveRedirects});
  if (!started) return std::unexpected("Failed to resolve URL: " + base::redact_urls_in_text(started.error()));
  net::Transfer& transfer = **started;
  auto head = transfer.wait_head();
  // The body is never read: dropping the transfer ends it.
  transfer.cancel();
  if (!head) return std::unexpected("Failed to resolve URL: " + base::redact_urls_in_text(head.error()));
  // Stream links carry account credentials and tokens.
  base::log_info("[Cast] Resolved URL: " + base::url_log_form(url) + " -> " + base::url_log_form(head->url));
  return head->url;
}

}  // namespace zelmo::cast
