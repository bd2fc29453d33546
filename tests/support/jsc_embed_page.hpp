#pragma once
// A stand-in for the embedded Jellyfin client's web view: scripts handed to
// it run in a real JavaScript engine (JavaScriptCore) with `window`,
// `localStorage` and `document`, every script is recorded, and each title the
// page sets waits in a queue, as the web view reports title changes later,
// one at a time. Links handed to the browser are recorded.

#include <jsc/jsc.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "jellyfin/embed_host.hpp"

namespace zelmo::testing {

class JscEmbedPage : public jellyfin::EmbedHost {
 public:
  JscEmbedPage() : context_(jsc_context_new()) {
    JSCValue* title = jsc_value_new_function(context_, "__title", G_CALLBACK(&JscEmbedPage::on_title), this, nullptr,
                                             G_TYPE_NONE, 1, G_TYPE_STRING);
    jsc_context_set_value(context_, "__title", title);
    g_object_unref(title);
    run("var window = this; var __store = {};"
        "var localStorage = {getItem: function (k) { return k in __store ? __store[k] : null; },"
        " setItem: function (k, v) { __store[k] = String(v); }, removeItem: function (k) { delete __store[k]; }};"
        "var document = {}; Object.defineProperty(document, 'title', {set: function (v) { __title(v); }});");
  }
  ~JscEmbedPage() override { g_object_unref(context_); }

  // Runs `script` in the page (not recorded); what it answers, as text.
  std::string run(const std::string& script) {
    std::lock_guard running(run_mutex_);
    JSCValue* value = jsc_context_evaluate(context_, script.c_str(), static_cast<gssize>(script.size()));
    char* text = jsc_value_to_string(value);
    std::string out = text ? text : "";
    g_free(text);
    g_object_unref(value);
    return out;
  }
  // The next title the page set, or nothing.
  std::optional<std::string> next_title() {
    std::lock_guard lock(mutex_);
    if (titles_.empty()) return std::nullopt;
    std::string title = std::move(titles_.front());
    titles_.pop_front();
    return title;
  }
  std::vector<std::string> scripts() {
    std::lock_guard lock(mutex_);
    return scripts_;
  }
  std::vector<std::string> links() {
    std::lock_guard lock(mutex_);
    return links_;
  }

  bool has_main_window() override { return true; }
  Result<void> open(const jellyfin::EmbedPage&, const jellyfin::EmbedRect&) override { return {}; }
  void close() override {}
  bool is_open() override { return true; }
  Result<bool> place(const jellyfin::EmbedRect&) override { return true; }
  Result<bool> set_visible(bool) override { return true; }
  bool evaluate(const std::string& script) override {
    {
      std::lock_guard lock(mutex_);
      scripts_.push_back(script);
    }
    run(script);
    return true;
  }
  bool open_devtools() override { return true; }
  bool focus_main_window() override {
    ++focused;
    return true;
  }
  Result<void> open_link(const std::string& url) override {
    std::lock_guard lock(mutex_);
    links_.push_back(url);
    return {};
  }

  int focused = 0;

 private:
  static void on_title(const char* title, gpointer data) {
    auto* self = static_cast<JscEmbedPage*>(data);
    std::lock_guard lock(self->mutex_);
    self->titles_.emplace_back(title ? title : "");
  }

  JSCContext* context_;
  std::recursive_mutex run_mutex_;  // one script at a time, whichever thread hands it
  std::mutex mutex_;
  std::deque<std::string> titles_;
  std::vector<std::string> scripts_;
  std::vector<std::string> links_;
};

}  // namespace zelmo::testing
