/*
 * Builds the main window and connects the web view in it to the desktop. Opening creates the web
 * context, the script bridge and the view, then the GTK window with its overlays and signal
 * handlers, and last loads the entry page. Page calls arrive as script messages, pass through the
 * frame intake to a worker and on to the router, and their answers return to the GTK thread;
 * desktop events go the other way as evaluated JavaScript. Many callbacks get the Impl as raw user
 * data, so it must be alive whenever one of them fires.
 */
#include "webview/window_host.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/folders.hpp"
#include "webview/channel_scheme.hpp"
#include "webview/jellyfin_embed_view.hpp"
#include "webview/main_thread.hpp"
#include "webview/native_video_window.hpp"
#include "webview/page_bridge.hpp"
#include "webview/video_area.hpp"
#include "webview/window_hints.hpp"
#include "webview/window_registry.hpp"

namespace zelmo::webview {

namespace {

constexpr std::string_view kAppOrigin = config::kAppOrigin;
constexpr int kResizeBorder = 6;
constexpr const char* kBridgeHandler = "zelmo";

bool is_app_uri(std::string_view uri) {
  return uri == kAppOrigin || (uri.starts_with(kAppOrigin) && uri.size() > kAppOrigin.size() &&
                               uri[kAppOrigin.size()] == '/');
}

// The web view as seen from other threads: cleared on the main thread when
// the view goes away, only dereferenced there.
struct ViewSlot {
  WebKitWebView* view = nullptr;
};

class WebViewEventSink : public commands::EventSink {
 public:
  explicit WebViewEventSink(std::shared_ptr<ViewSlot> slot) : slot_(std::move(slot)) {}

  void deliver(const std::string& event, const nlohmann::json& payload) override {
    // The guard in front makes the script do nothing in a document that has no dispatcher, instead
    // of throwing there. The event name is dumped as JSON to become a quoted, escaped string
    // literal, and invalid UTF-8 in the payload is replaced, where the default handler would
    // throw.
    std::string script = "window.__SHELL_EVENT_PLUGIN_INTERNALS__&&window.__SHELL_EVENT_PLUGIN_INTERNALS__.dispatch(" +
                         nlohmann::json(event).dump() + "," +
                         payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");";
    // The task holds its own reference to the slot, so it can still run after the sink or the host
    // is gone; it then finds a null view and drops the event.
    on_main_thread([slot = slot_, script = std::move(script)] {
      if (!slot->view) return;
      webkit_web_view_evaluate_javascript(slot->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    });
  }

 private:
  std::shared_ptr<ViewSlot> slot_;
};

// A frameless window has no frame to drag: thin input-only strips along the
// edges and corners start the window manager's resize instead.
void add_resize_edges(GtkOverlay* overlay) {
  struct Edge {
    GdkWindowEdge edge;
    GtkAlign halign;
    GtkAlign valign;
  };
  static const Edge edges[] = {
      {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START},
      {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START},
      {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START},
      {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL},
      {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL},
      {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END},
      {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END},
      {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END},
  };
  for (const Edge& edge : edges) {
    GtkWidget* box = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    gtk_event_box_set_above_child(GTK_EVENT_BOX(box), TRUE);
    gtk_widget_set_halign(box, edge.halign);
    gtk_widget_set_valign(box, edge.valign);
    // Corners ask for 12 by 12 pixels, edges for 6 across, and -1 leaves the stretched side to the
    // overlay. The north edge thus gets -1 by 6, the west edge 6 by -1 and the north-west corner
    // 12 by 12.
    int corner = kResizeBorder * 2;
    gtk_widget_set_size_request(box, edge.halign == GTK_ALIGN_FILL ? -1 : (edge.valign == GTK_ALIGN_FILL ? kResizeBorder : corner),
                                edge.valign == GTK_ALIGN_FILL ? -1 : (edge.halign == GTK_ALIGN_FILL ? kResizeBorder : corner));
    // One handler serves all the strips and reads its edge back from the widget. The north-west
    // edge has the value 0, which is stored as a null pointer and still reads back as 0.
    g_object_set_data(G_OBJECT(box), "zelmo-edge", GINT_TO_POINTER(edge.edge));
    g_signal_connect(box, "button-press-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventButton* event,
                                                                gpointer) -> gboolean {
                       // Other buttons are passed on; only the primary one starts a resize.
                       if (event->button != 1) return FALSE;
                       auto edge = static_cast<GdkWindowEdge>(
                           GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "zelmo-edge")));
                       // The window manager takes over the pointer from here, for which it needs
                       // the button, the root coordinates and the time of this very press.
                       gtk_window_begin_resize_drag(GTK_WINDOW(gtk_widget_get_toplevel(widget)), edge,
                                                    static_cast<int>(event->button), static_cast<int>(event->x_root),
                                                    static_cast<int>(event->y_root), event->time);
                       return TRUE;
                     }),
                     nullptr);
    gtk_overlay_add_overlay(overlay, box);
  }
}

}  // namespace

// State shared by the window's callbacks. The constructor only fills in what it is given; the
// window, the video parts and the embed stay empty until open() creates them.
struct WindowHost::Impl {
  Impl(WindowOptions options, InvokeRouter& router, commands::EventHub& events, PageSource pages,
       std::shared_ptr<WindowRegistry> windows, boost::asio::thread_pool& frame_pool)
      : options(std::move(options)),
        router(router),
        intake(std::make_unique<FrameIntake>(frame_pool)),
        events(events),
        pages(std::move(pages)),
        windows(std::move(windows)) {}

  WindowOptions options;
  // The router and the event hub are held by reference, so both must outlive the host.
  InvokeRouter& router;
  std::unique_ptr<FrameIntake> intake;
  commands::EventHub& events;
  PageSource pages;
  std::shared_ptr<WindowRegistry> windows;
  // Drawn anew for each host, written into the injected script and compared with the key in each
  // frame the page sends.
  std::string bridge_key = random_token(16);
  std::shared_ptr<ViewSlot> slot = std::make_shared<ViewSlot>();
  // Zero means that nothing is attached, which the destructor tests. Afterwards it names the sink
  // of the current document, because each committed load replaces it.
  commands::EventHub::SinkId sink_id = 0;
  GtkWidget* window = nullptr;
  std::optional<VideoArea> video;
  std::shared_ptr<NativeVideoWindow> external_video;
  std::shared_ptr<JellyfinEmbedView> jellyfin_embed;

  static void serve_scheme(WebKitURISchemeRequest* request, gpointer data);
  static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);
};

// A request ends in one of three ways: a channel pull is handed on together with the request, a
// failed lookup finishes with a GIO not-found error, and a found asset finishes with status 200. A
// path through here that did none of these would leave the page's load pending.
void WindowHost::Impl::serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<Impl*>(data);
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Three things must hold for a pull: the path parses to a channel id, the options carry a
  // channel store, and the URI belongs to the app origin. If one fails, the request goes on to the
  // page lookup.
  if (auto channel = commands::PageChannels::pull_path_id(path ? path : "");
      channel && self->options.channels && is_app_uri(uri)) {
    serve_channel_pull(request, *channel, self->options.channels);
    return;
  }
  auto page = is_app_uri(uri) ? self->pages(path ? path : "")
                              : std::expected<AppAsset, std::string>(std::unexpected("asset not found: " +
                                                                                      std::string(uri)));
  if (!page) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, page.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gsize size = page->body.size();
  // The body is copied here, since WebKit may read the stream after this function has returned and
  // the local page is gone.
  GBytes* bytes = g_bytes_new(page->body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, page->content_type.c_str());
  // The asset's key decides, not the requested path: a request for / has no .html ending, while
  // the asset found for it may have one. Scripts, styles and images go out without the policy.
  if (page->key.ends_with(".html") && !self->options.content_security_policy.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", self->options.content_security_policy.c_str());
    // The response takes ownership of the headers, so unlike the objects below they are not
    // released here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Returns before the command has run: TRUE claims the message, and the reply follows later through
// the responder. The GTK thread therefore never waits for a command, and the worker never touches
// a WebKit object.
gboolean WindowHost::Impl::on_bridge_message(WebKitUserContentManager*, JSCValue* value,
                                             WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<Impl*>(data);
  // Here on the GTK thread only the text is taken (a piece of a few MB at
  // most) and the page checked; the frame is read and dispatched by the
  // intake's worker.
  char* raw = jsc_value_to_string(value);
  std::string text = raw ? raw : "";
  g_free(raw);
  // The page is read on arrival, because the view may show another one by the time the worker gets
  // to the frame.
  const char* current = self->slot->view ? webkit_web_view_get_uri(self->slot->view) : nullptr;
  const bool from_app_page = current && is_app_uri(current);

  JSCContext* context = jsc_value_get_context(value);
  // The reply and the context are only lent for the length of the signal. A reference to each
  // keeps them alive until the answer is delivered, and the task that delivers it gives both back
  // on the GTK thread.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  commands::Responder responder([reply, context](commands::CommandResult result) {
    // The answer is turned into text right here, on whichever thread resolves the responder, so
    // that the main-thread task only has to wrap it in a JavaScript string and send it.
    on_main_thread([reply, context, text = answer_frame(result, std::nullopt)] {
      JSCValue* answer = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, answer);
      g_object_unref(answer);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  });
  // A piece of a large frame is answered as soon as the intake holds it, so
  // the page sends the next one; the frame's last piece gets the command's answer.
  auto piece_taken = [responder] { responder.resolve(nullptr); };
  // The callback takes copies of the key, the trace flag and the sink id instead of reading them
  // from the Impl later. The sink id in particular ties the call to the document that sent it: if
  // a new page commits before the worker runs, the call still carries the old id.
  self->intake->push(std::move(text), [from_app_page, responder = std::move(responder), &router = self->router,
                                       key = self->bridge_key, trace = self->options.trace_bridge,
                                       sink = self->sink_id](std::expected<BridgeRequest, std::string> request) mutable {
    if (!request) {
      responder.reject(std::move(request.error()));
      return;
    }
    // Only our own pages, through the injected script that holds the key.
    if (!from_app_page || request->key != key) {
      responder.reject("Command " + request->invocation.command + " not allowed by ACL");
      return;
    }
    if (trace) std::fprintf(stderr, "[Bridge] main: %s\n", request->invocation.command.c_str());
    commands::Invocation call = std::move(request->invocation);
    // Assigned after the move, so these values replace whatever the parsed frame held there. The
    // page cannot choose its own label, origin or event sink.
    call.webview_label = "main";
    call.origin = std::string(kAppOrigin);
    call.event_sink = sink;
    call.responder = std::move(responder);
    router.handle(std::move(call));
  }, std::move(piece_taken));
  return TRUE;
}

// FALSE leaves a decision to WebKit's default, TRUE means it was made here. Resource responses are
// left alone, and app pages and about:blank may load in the view. A request for a new window is
// refused even for an app URI. A clicked https link opens in the browser, while the same link
// followed by a script without a user gesture is refused and goes nowhere.
gboolean WindowHost::Impl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string_view uri = webkit_uri_request_get_uri(request);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (is_app_uri(uri) || uri == "about:blank"))
    return FALSE;
  // Anything else would leave the app with the bridge attached: refuse it, and
  // hand web links the user clicked to the system's browser instead.
  webkit_policy_decision_ignore(decision);
  bool web_link = uri.starts_with("https://") || uri.starts_with("http://");
  if (web_link && webkit_navigation_action_is_user_gesture(action))
    g_app_info_launch_default_for_uri(std::string(uri).c_str(), nullptr, nullptr);
  return TRUE;
}

namespace {

using Impl = WindowHost::Impl;

// The app scheme served from the page source, with the website data and
// caches in the application's folders.
WebKitWebContext* app_web_context(Impl& self) {
  // The properties copy the path strings, so the temporaries need to live only for this call. The
  // context then keeps its own reference to the manager, and ours can be dropped.
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", (self.options.data_folder / platform::kWebStorageFolderName).c_str(),
      "base-cache-directory", (self.options.cache_folder / platform::kWebStorageFolderName).c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  webkit_web_context_register_uri_scheme(context, "zelmo", &Impl::serve_scheme, &self, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marked secure, app URIs do not count as mixed content; marked CORS-enabled, cross-origin
  // requests to them follow the CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, "zelmo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "zelmo");
  return context;
}

// The bridge: its script injected at document start, its messages answered
// through the router.
WebKitUserContentManager* bridge_content(Impl& self) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string script = window_bridge_script(self.bridge_key);
  // Top frame only: a nested frame gets neither the bridge script nor the key inside it.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler, nullptr);
  // The part after the double colon has to match kBridgeHandler; if only one of them changed,
  // messages would no longer reach the handler.
  g_signal_connect(content, "script-message-with-reply-received::zelmo", G_CALLBACK(&Impl::on_bridge_message), &self);
  return content;
}

// The transparent web view of the interface, receiving the desktop's events.
WebKitWebView* create_web_view(Impl& self) {
  WebKitWebContext* context = app_web_context(self);
  WebKitUserContentManager* content = bridge_content(self);
  // Both objects can be given only at construction, hence the generic constructor. The view holds
  // its own references, so the local ones are released right after.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, nullptr));
  g_object_unref(content);
  g_object_unref(context);
  // With alpha 0 the video below shows wherever the page paints nothing.
  GdkRGBA transparent = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &transparent);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&Impl::on_decide_policy), &self);
  // The engine's own menu (Back, Forward, Stop, Reload) would page the app's
  // history or reload it under the user: the page draws every menu it has.
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
                                  -> gboolean { return TRUE; }),
                   nullptr);
  // The slot is filled before the sink is attached, so the first event already finds a view. On
  // destroy it is emptied again, and later events and page checks see null instead of a dangling
  // pointer.
  self.slot->view = view;
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<ViewSlot*>(data)->view = nullptr;
                   }),
                   self.slot.get());
  // Attached before anything loads, so calls and events have a sink from the start; the first
  // commit already replaces it.
  self.sink_id = self.events.attach("main", std::make_shared<WebViewEventSink>(self.slot));
  // Each document the view commits is a page of its own, as each page of the
  // test bridge is: what the one before left open on the desktop (a write
  // spanning calls holding the library's write lock, a transaction, its
  // listeners) ends when it is replaced, not only when the window closes.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     auto& host = *static_cast<Impl*>(data);
                     // The new sink is attached before the old one is detached, so an event
                     // emitted between the two steps still has a way to the view. If the old id is
                     // 5 and the new one 6, calls that arrived earlier keep 5 and later ones carry
                     // 6.
                     const auto left = host.sink_id;
                     host.sink_id = host.events.attach("main", std::make_shared<WebViewEventSink>(host.slot));
                     host.events.detach(left);
                   }),
                   &self);

  if (self.options.software_rendering) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return view;
}

// The configured size, but never larger than the screen's work area.
std::pair<int, int> fitted_size(const config::WindowConfig& wc) {
  // The minimum wins over the work area: 1280 by 800 on an area of 1024 by 768, with a minimum of
  // 1100 by 600, gives 1100 by 768. Without a primary monitor, or with an empty area, the
  // configured size is returned unchanged.
  int width = wc.width, height = wc.height;
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default())) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    if (area.width > 0 && area.height > 0) {
      width = std::max(std::min(width, area.width), wc.min_width);
      height = std::max(std::min(height, area.height), wc.min_height);
    }
  }
  return {width, height};
}

// Without a window manager nobody enforces the hints; the minimum in force now (which the page lowers for the
// picture-in-picture tile) is held here.
gboolean keep_minimum(GtkWidget* widget, GdkEventConfigure* event, gpointer) {
  // A window of 300 by 500 with a minimum of 400 by 300 is resized to 400 by 500. That resize
  // brings another configure event, which passes the test, so the correction ends there. FALSE
  // lets the other configure handlers run as well.
  auto [min_width, min_height] = window_minimum_size(GTK_WINDOW(widget));
  if (event->width < min_width || event->height < min_height)
    gtk_window_resize(GTK_WINDOW(widget), std::max(event->width, min_width), std::max(event->height, min_height));
  return FALSE;
}

void hold_minimum_size(GtkWidget* widget, const config::WindowConfig& wc) {
  // Stored first, because the handler reads the minimum back from the window; with none stored it
  // would get 0 by 0 and let each size pass.
  set_window_minimum_size(GTK_WINDOW(widget), wc.min_width, wc.min_height);
  g_signal_connect(widget, "configure-event", G_CALLBACK(keep_minimum), nullptr);
}

void set_icon(GtkWindow* window, const config::IconImage& icon) {
  // The pixbuf borrows the pixels without copying them, so the icon must live as long as the
  // window uses it; open() passes the one kept in the options. Rows are packed at four bytes a
  // pixel: a 64 pixel wide icon has 256 bytes a row.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(icon.width), static_cast<int>(icon.height),
                                               static_cast<int>(icon.width * 4), nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

// The top-level window as configured (`wc` must outlive it).
GtkWidget* create_window(const config::WindowConfig& wc, const std::optional<config::IconImage>& icon) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, wc.title.c_str());
  auto [width, height] = fitted_size(wc);
  gtk_window_set_default_size(window, width, height);
  gtk_window_set_decorated(window, wc.decorations);
  gtk_window_set_resizable(window, wc.resizable);
  if (wc.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (wc.min_width > 0 || wc.min_height > 0) hold_minimum_size(widget, wc);
  // Transparency takes both steps: the RGBA visual gives the window an alpha channel, and
  // app-paintable stops GTK from filling in the theme's background. The visual has to be set
  // before the window is realized. Where the screen offers none, the default visual stays.
  if (wc.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(widget);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(widget, visual);
    gtk_widget_set_app_paintable(widget, TRUE);
  }
  if (icon) set_icon(window, *icon);
  return widget;
}

// The window plugin finds the window in the registry, with the state the
// window manager last reported; the interface follows its window's size,
// position and focus through events.
void follow_window(Impl& self) {
  // Registered before the state handler is connected, so that the handler finds an entry to
  // update.
  self.windows->add(self.options.window.label, GTK_WINDOW(self.window));
  g_signal_connect(self.window, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                     auto* self = static_cast<Impl*>(data);
                     // Looked up at each event and not kept as a pointer, since the entry goes
                     // away when the host is destroyed.
                     if (auto* entry = self->windows->find(self->options.window.label))
                       entry->state = event->new_window_state;
                     return FALSE;
                   }),
                   &self);
  g_signal_connect(self.window, "configure-event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEventConfigure* event, gpointer data) -> gboolean {
                     auto* self = static_cast<Impl*>(data);
                     // GTK counts in logical pixels, the page is sent device pixels: at scale 2, a
                     // window of 800 by 600 at 10, 20 is reported as 1600 by 1200 at 20, 40. Both
                     // events go out each time, even when only the size or only the position
                     // changed.
                     int scale = gtk_widget_get_scale_factor(widget);
                     self->events.emit("zelmo://window-resized",
                                       {{"width", event->width * scale}, {"height", event->height * scale}});
                     self->events.emit("zelmo://window-moved", {{"x", event->x * scale}, {"y", event->y * scale}});
                     return FALSE;
                   }),
                   &self);
  // FALSE here and below lets GTK's own focus handling follow; TRUE would cut it off.
  g_signal_connect(self.window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     static_cast<Impl*>(data)->events.emit("zelmo://window-focus", true);
                     return FALSE;
                   }),
                   &self);
  g_signal_connect(self.window, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     static_cast<Impl*>(data)->events.emit("zelmo://window-focus", false);
                     return FALSE;
                   }),
                   &self);
}

}  // namespace

WindowHost::WindowHost(WindowOptions options, InvokeRouter& router, commands::EventHub& events, PageSource pages,
                       boost::asio::thread_pool& frame_pool, std::shared_ptr<WindowRegistry> windows)
    : impl_(std::make_unique<Impl>(std::move(options), router, events, std::move(pages), std::move(windows),
                                   frame_pool)) {}

WindowHost::~WindowHost() {
  // Taken out of the registry first, so lookups by label fail from here on; removing a label that
  // was never added does nothing. The slot is emptied by hand because pending event tasks may hold
  // it beyond the life of the Impl.
  impl_->windows->remove(impl_->options.window.label);
  if (impl_->sink_id) impl_->events.detach(impl_->sink_id);
  impl_->slot->view = nullptr;
}

void WindowHost::open() {
  Impl& self = *impl_;
  const config::WindowConfig& wc = self.options.window;

  // The view comes first, as the video area, the Jellyfin embed and the external player's window
  // are all given its widget.
  WebKitWebView* view = create_web_view(self);
  VideoArea& video = self.video.emplace();
  video.add_layer(GTK_WIDGET(view));

  self.window = create_window(wc, self.options.icon);
  // Only a window without a frame that may be resized needs the strips. An overlay stacks later
  // children higher, so they are added after the web view's layer.
  if (!wc.decorations && wc.resizable) add_resize_edges(video.overlay());
  self.jellyfin_embed = std::make_shared<JellyfinEmbedView>(JellyfinEmbedSetup{
      video.overlay(), GTK_WIDGET(view), &self.router, self.options.data_folder, self.options.cache_folder,
      self.options.software_rendering});
  follow_window(self);
  gtk_container_add(GTK_CONTAINER(self.window), video.widget());
  // Closing the window ends the main loop, and whoever called gtk_main continues.
  g_signal_connect(self.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  // Loading starts only now that the bridge, the sink and the window's handlers are in place, so
  // the page's first calls find them.
  webkit_web_view_load_uri(view, (std::string(kAppOrigin) + "/").c_str());
  // Shows the contents but not the window itself, which stays hidden until show().
  gtk_widget_show_all(video.widget());
  self.external_video = std::make_shared<NativeVideoWindow>(GTK_WINDOW(self.window), GTK_WIDGET(view));
}

std::shared_ptr<player::VideoOutput> WindowHost::video_output() const {
  return impl_->video ? impl_->video->output() : nullptr;
}

void WindowHost::stop_video_updates() {
  if (impl_->video) impl_->video->stop_frame_updates();
}

std::shared_ptr<player::ExternalVideoWindow> WindowHost::external_video_window() const {
  return impl_->external_video;
}

std::shared_ptr<jellyfin::EmbedHost> WindowHost::jellyfin_embed() const { return impl_->jellyfin_embed; }

void WindowHost::show() {
  // Before open() there is no window, and this call and the three below do nothing.
  if (impl_->window) gtk_widget_show(impl_->window);
}

void WindowHost::hide() {
  if (impl_->window) gtk_widget_hide(impl_->window);
}

void WindowHost::unminimize() {
  if (impl_->window) gtk_window_deiconify(GTK_WINDOW(impl_->window));
}

void WindowHost::focus() {
  if (impl_->window) gtk_window_present(GTK_WINDOW(impl_->window));
}

}  // namespace zelmo::webview
