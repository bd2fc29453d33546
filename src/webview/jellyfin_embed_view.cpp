/*
 * Runs an outside server's page in a web view laid over the main window and carries its messages
 * to the router. The layer is built once and lives as long as the window allows, while the view on
 * it exists only between open and close; the web context is made at the first open and then
 * reused. Operations that touch widgets hop to the main thread and wait there, so Impl's fields
 * need no lock. A message passes the size limit, the parser and the origin check before it is
 * routed, and its answer returns through the main thread.
 */
#include "webview/jellyfin_embed_view.hpp"

#include <cmath>
#include <string_view>

#include "base/log.hpp"
#include "external/openers.hpp"
#include "platform/absolute_url.hpp"
#include "platform/folders.hpp"
#include "webview/main_thread.hpp"
#include "webview/page_bridge.hpp"

namespace zelmo::webview {

namespace {

// The signal detail in content() repeats this name as a literal; change both together, or messages
// would arrive at no callback.
constexpr const char* kEmbedHandler = "zelmoJellyfin";
// InvokeRouter::handle compares with this same text to count the embed's calls as coming from the
// window "main".
constexpr const char* kEmbedLabel = "jellyfin-embed";
constexpr const char* kEmbedStorage = "jellyfin-embed";

// Rounds to the nearest pixel, halves away from zero: 10.4 becomes 10 and 10.5 becomes 11.
int pixels(double logical) { return static_cast<int>(std::lround(logical)); }

// Empty documents of the page's own (an iframe before its source loads)
// inherit the page's origin.
bool is_empty_document(std::string_view uri) { return uri == "about:blank" || uri == "about:srcdoc"; }

// A string is taken as the JSON text itself and anything else is serialized, so the parser gets
// JSON text either way. A value with no JSON form, such as undefined, becomes an empty text.
std::string message_text(JSCValue* value) {
  char* raw = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  std::string text = raw ? raw : "";
  g_free(raw);
  return text;
}

void reply_error(WebKitScriptMessageReply* reply, const std::string& error) {
  webkit_script_message_reply_return_error_message(reply, error.c_str());
}

}  // namespace

// The state behind the public class, and the data pointer of its signal callbacks, so it must stay
// at one address. A null view means that no embed is open, a null layer that the main window is
// gone. The layer and the view belong to their GTK containers; the context is a reference held
// here and released by the destructor.
struct JellyfinEmbedView::Impl {
  explicit Impl(JellyfinEmbedSetup setup) : setup(std::move(setup)) {}

  JellyfinEmbedSetup setup;
  GtkWidget* layer = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitWebView* view = nullptr;
  std::string origin;
  std::function<void(const std::string&)> on_title;

  WebKitWebContext* web_context();
  WebKitUserContentManager* content(const std::string& init_script);
  void close_view();

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data);
  static void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);
};

// One context for every embed of the run, with website data of its own kept
// across runs, so the login to the server survives; the interface's context
// and its app scheme stay apart.
WebKitWebContext* JellyfinEmbedView::Impl::web_context() {
  if (context) return context;
  const auto storage = std::filesystem::path(platform::kWebStorageFolderName) / kEmbedStorage;
  const auto data = setup.data_folder / storage;
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", (setup.cache_folder / storage).c_str(), nullptr);
  context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  // Without a storage file WebKit keeps cookies in memory only, and the login would end with the
  // run.
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                               (data / "cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_signal_connect(context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                     // Catches every download of this context, however it was started.
                     webkit_download_cancel(download);
                   }),
                   nullptr);
  return context;
}

// The caller owns the returned manager and drops its reference once the view holds one. Script and
// handler are in place before any page loads, so the start script can already post messages.
WebKitUserContentManager* JellyfinEmbedView::Impl::content(const std::string& init_script) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kEmbedHandler, nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::zelmoJellyfin", G_CALLBACK(&Impl::on_message), this);
  return manager;
}

void JellyfinEmbedView::Impl::close_view() {
  if (!view) return;
  GtkWidget* closing = GTK_WIDGET(view);
  // The fields are cleared before the widget is destroyed, so that a callback running during the
  // destruction finds the embed closed.
  view = nullptr;
  origin.clear();
  gtk_widget_destroy(closing);
}

// Returning TRUE tells WebKit that the reply is taken care of, either already or later through the
// responder.
gboolean JellyfinEmbedView::Impl::on_message(WebKitUserContentManager*, JSCValue* value,
                                             WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<Impl*>(data);
  std::string text = message_text(value);
  // Checked before parsing, so that an oversized message costs no parse. A text of exactly 8388608
  // bytes still passes.
  if (text.size() > kMaxEmbedMessageBytes) {
    reply_error(reply, "bridge request too large");
    return TRUE;
  }
  auto request = parse_bridge_request(std::move(text));
  if (!request) {
    reply_error(reply, request.error());
    return TRUE;
  }
  // Only a page of the server the embed was opened on speaks for it.
  const char* current = self->view ? webkit_web_view_get_uri(self->view) : nullptr;
  if (!current || self->origin.empty() || !platform::has_origin(current, self->origin)) {
    reply_error(reply, "Command " + request->invocation.command + " not allowed by ACL");
    return TRUE;
  }
  JSCContext* context = jsc_value_get_context(value);
  // The answer may come after this callback has returned, so the reply and its context are kept
  // alive until the responder's main-thread step releases them. The responder must therefore run
  // exactly once: never would leak both, twice would release them twice.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  commands::Invocation call = std::move(request->invocation);
  // Label and origin are set from this side, whatever the parsed request holds, because the
  // router's permission check rests on them.
  call.webview_label = kEmbedLabel;
  call.origin = self->origin;
  call.responder = commands::Responder([reply, context](commands::CommandResult result) {
    // Wherever the result is produced, the JavaScript value is built and the reply sent on the
    // main thread.
    on_main_thread([reply, context, result = std::move(result)] {
      if (result) {
        // Invalid UTF-8 in a result is replaced, where the default setting would throw in the
        // middle of the answer.
        const std::string json = result->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        JSCValue* answer = jsc_value_new_from_json(context, json.c_str());
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
      } else {
        reply_error(reply, result.error());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  });
  self->setup.router->handle(std::move(call));
  return TRUE;
}

void JellyfinEmbedView::Impl::on_title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* self = static_cast<Impl*>(data);
  // The title is null until the page has one, and the comparison with self->view drops signals
  // from a view that has already been closed.
  const char* title = webkit_web_view_get_title(view);
  const char* current = webkit_web_view_get_uri(view);
  // As for its messages: only a page of the server speaks for the embed.
  if (!title || !current || !self->on_title || view != self->view || !platform::has_origin(current, self->origin))
    return;
  self->on_title(title);
}

gboolean JellyfinEmbedView::Impl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                                   WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<Impl*>(data);
  // Handles three kinds of decision: responses here, navigations and new windows below. FALSE
  // leaves the decision to WebKit, which goes ahead; TRUE means that it was made here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // What the engine cannot show would be saved as a download.
    if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A new-window request never gets through here, even for the server's own origin. A clicked link
  // that wants a new window goes to the system's handler, while one opened by a script without a
  // user gesture is just dropped.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_empty_document(uri) || platform::has_origin(uri, self->origin)))
    return FALSE;
  // The engine does not say which frame navigates, so a sub-frame of another
  // site is refused as the top frame is: no page of another origin gets to
  // the embed's message handler.
  webkit_policy_decision_ignore(decision);
  if (webkit_navigation_action_is_user_gesture(action)) {
    if (auto opened = external::open_with_system_handler(uri); !opened)
      base::log_info("[Jellyfin] Link not opened: " + opened.error());
  }
  return TRUE;
}

// Needs the main thread and a setup whose overlay and main_view are set. The empty layer is added
// now and stays; open only puts a view on it.
JellyfinEmbedView::JellyfinEmbedView(JellyfinEmbedSetup setup) : impl_(std::make_unique<Impl>(std::move(setup))) {
  Impl& self = *impl_;
  self.layer = gtk_fixed_new();
  gtk_widget_set_halign(self.layer, GTK_ALIGN_FILL);
  gtk_widget_set_valign(self.layer, GTK_ALIGN_FILL);
  gtk_overlay_add_overlay(self.setup.overlay, self.layer);
  gtk_overlay_set_overlay_pass_through(self.setup.overlay, self.layer, TRUE);
  gtk_widget_show(self.layer);
  // The window takes the layer and the embed with it when it goes first.
  g_signal_connect(self.layer, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* self = static_cast<Impl*>(data);
                     self->layer = nullptr;
                     self->view = nullptr;
                     self->setup.main_view = nullptr;
                   }),
                   &self);
  // The interface's view can be destroyed before the layer, so it is watched separately;
  // focus_main_window and the destructor rely on the null.
  g_signal_connect(self.setup.main_view, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<Impl*>(data)->setup.main_view = nullptr; }),
                   &self);
}

// Takes things down from the inside out: the view, then the layer, then the context that the view
// used.
JellyfinEmbedView::~JellyfinEmbedView() {
  Impl& self = *impl_;
  on_main_thread_and_wait([&self] {
    self.close_view();
    // The interface's view may live on, and its destroy signal must not reach an Impl that is
    // gone.
    if (self.setup.main_view) g_signal_handlers_disconnect_by_data(self.setup.main_view, &self);
    if (self.layer) {
      // Disconnected first, so that destroying the layer here does not run the callback meant for
      // the window going away.
      g_signal_handlers_disconnect_by_data(self.layer, &self);
      gtk_widget_destroy(self.layer);
    }
    if (self.context) g_object_unref(self.context);
    return true;
  });
}

bool JellyfinEmbedView::has_main_window() {
  return on_main_thread_and_wait([this] { return impl_->layer != nullptr; });
}

JellyfinEmbedView::Result<void> JellyfinEmbedView::open(const jellyfin::EmbedPage& page,
                                                        const jellyfin::EmbedRect& rect) {
  return on_main_thread_and_wait([&]() -> Result<void> {
    Impl& self = *impl_;
    // At most one embed exists. The earlier one is closed before anything can fail, so it is gone
    // even when open returns an error.
    self.close_view();
    if (!self.layer) return std::unexpected(std::string("main window not found"));
    WebKitUserContentManager* content = self.content(page.init_script);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", self.web_context(),
                                              "user-content-manager", content, nullptr));
    g_object_unref(content);
    if (self.setup.software_rendering)
      webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&Impl::on_decide_policy), &self);
    g_signal_connect(view, "notify::title", G_CALLBACK(&Impl::on_title_changed), &self);
    self.view = view;
    // The origin must be set before the load starts: on_decide_policy compares the first
    // navigation with it and would refuse the page under an empty one.
    self.origin = page.origin;
    self.on_title = page.on_title;
    // A GtkFixed gives its child the size it requests, so this request is the embed's actual size.
    gtk_widget_set_size_request(GTK_WIDGET(view), pixels(rect.width), pixels(rect.height));
    gtk_fixed_put(GTK_FIXED(self.layer), GTK_WIDGET(view), pixels(rect.x), pixels(rect.y));
    gtk_widget_show(GTK_WIDGET(view));
    webkit_web_view_load_uri(view, page.url.c_str());
    return {};
  });
}

void JellyfinEmbedView::close() {
  on_main_thread_and_wait([this] {
    impl_->close_view();
    return true;
  });
}

bool JellyfinEmbedView::is_open() {
  return on_main_thread_and_wait([this] { return impl_->view != nullptr; });
}

// False is no error: it says that no embed is open and nothing was moved.
JellyfinEmbedView::Result<bool> JellyfinEmbedView::place(const jellyfin::EmbedRect& rect) {
  return on_main_thread_and_wait([&]() -> Result<bool> {
    Impl& self = *impl_;
    if (!self.view) return false;
    gtk_fixed_move(GTK_FIXED(self.layer), GTK_WIDGET(self.view), pixels(rect.x), pixels(rect.y));
    gtk_widget_set_size_request(GTK_WIDGET(self.view), pixels(rect.width), pixels(rect.height));
    return true;
  });
}

JellyfinEmbedView::Result<bool> JellyfinEmbedView::set_visible(bool visible) {
  return on_main_thread_and_wait([&]() -> Result<bool> {
    Impl& self = *impl_;
    if (!self.view) return false;
    // Hiding keeps the view and its page, so is_open stays true and showing it again needs no
    // load.
    gtk_widget_set_visible(GTK_WIDGET(self.view), visible);
    return true;
  });
}

// True means only that the script was handed to the engine. No callback is given, so its result
// and its errors are not reported.
bool JellyfinEmbedView::evaluate(const std::string& script) {
  return on_main_thread_and_wait([&] {
    Impl& self = *impl_;
    if (!self.view) return false;
    webkit_web_view_evaluate_javascript(self.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return true;
  });
}

bool JellyfinEmbedView::open_devtools() {
  return on_main_thread_and_wait([this] {
    Impl& self = *impl_;
    if (!self.view) return false;
    // The inspector is available only with this setting on, so it is switched on before the
    // inspector is asked for.
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(self.view), TRUE);
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(self.view);
    webkit_web_inspector_show(inspector);
    webkit_web_inspector_attach(inspector);
    return true;
  });
}

bool JellyfinEmbedView::focus_main_window() {
  return on_main_thread_and_wait([this] {
    Impl& self = *impl_;
    if (!self.setup.main_view) return false;
    gtk_widget_grab_focus(self.setup.main_view);
    return true;
  });
}

// Touches no widget, so it runs on the caller's thread and works without an open embed.
JellyfinEmbedView::Result<void> JellyfinEmbedView::open_link(const std::string& url) {
  return external::open_with_system_handler(url);
}

WebKitWebView* JellyfinEmbedView::web_view() const { return impl_->view; }

}  // namespace zelmo::webview
