/*
 * Answers a page's pull request with the next message of a channel. serve_channel_pull registers a
 * callback with the hub and starts a timer; whichever way the answer comes, it is carried to the
 * main thread, where finish_pull turns it into a WebKit response.
 */
#include "webview/channel_scheme.hpp"

#include <libsoup/soup.h>

#include <utility>

#include "webview/main_thread.hpp"

namespace zelmo::webview {

namespace {

using Pulled = commands::PageChannels::Pulled;
using Outcome = commands::PageChannels::Outcome;

// The message moves to the heap because the stream may be read after this function returns; the
// GBytes free function deletes it with the last reference. The headers are not released here,
// since the response takes ownership of them.
void finish_pull(WebKitURISchemeRequest* request, Pulled pulled) {
  // The message's bytes go to WebKit as they are, owned by the stream.
  auto* held = new commands::PageChannels::Message(std::move(pulled.bytes));
  GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                             [](gpointer data) { delete static_cast<commands::PageChannels::Message*>(data); },
                                             held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  const int status = pulled.outcome == Outcome::message ? 200 : pulled.outcome == Outcome::empty ? 204 : 410;
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

struct PendingPull {
  std::weak_ptr<commands::PageChannels> channels;
  std::string id;
  std::uint64_t ticket;
};

}  // namespace

void serve_channel_pull(WebKitURISchemeRequest* request, const std::string& id,
                        const std::shared_ptr<commands::PageChannels>& channels) {
  // Keeps the request alive until the callback has finished it; the matching unref follows
  // finish_pull.
  g_object_ref(request);
  // The answer may come on a frame thread; WebKit is finished on the main thread.
  auto ticket = channels->pull(id, [request](Pulled pulled) {
    on_main_thread([request, pulled = std::move(pulled)]() mutable {
      finish_pull(request, std::move(pulled));
      g_object_unref(request);
    });
  });
  if (ticket == 0) return;
  // The timer is not cancelled when a message comes first, so `expire` may get a ticket already
  // answered. It holds the hub weakly and does nothing once the hub is gone. The interval is in
  // milliseconds, so kPullWait must count in them.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(commands::PageChannels::kPullWait.count()),
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<PendingPull*>(data);
        if (auto hub = pending->channels.lock()) hub->expire(pending->id, pending->ticket);
        return G_SOURCE_REMOVE;
      },
      new PendingPull{channels, id, ticket}, [](gpointer data) { delete static_cast<PendingPull*>(data); });
}

}  // namespace zelmo::webview
