#pragma once
// Desktop events: a component emits a name with a JSON payload and every web
// view that listens to that name receives it. Safe to call from any thread;
// emitting never waits for listeners and never fails when none listens.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelmo::commands {

using Json = nlohmann::json;

// Where events for one web view go (the window's web view, a test-bridge
// connection). `deliver` is called on the emitting thread; a sink hands the
// event over to its own thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void deliver(const std::string& event, const Json& payload) = 0;
};

class EventHub {
 public:
  using SinkId = std::uint64_t;
  using ListenerId = std::uint64_t;

  SinkId attach(std::string webview_label, std::shared_ptr<EventSink> sink);
  void detach(SinkId sink);

  // Work a page left open on the desktop (a write spanning calls) ends when
  // the page goes away: `handler` runs once, on the detaching thread, when
  // `sink` detaches. A sink that is not attached answers an error.
  std::expected<ListenerId, std::string> on_detach(SinkId sink, std::function<void()> handler);
  void forget_on_detach(SinkId sink, ListenerId id);

  // A page starts listening to `event`; answers the listener's id.
  std::expected<ListenerId, std::string> listen(SinkId sink, std::string event);
  void unlisten(SinkId sink, std::string_view event, ListenerId id);

  // To every web view that listens to `event`, and to desktop listeners.
  void emit(std::string_view event, const Json& payload);
  // Only to the web views whose label is `webview_label`.
  void emit_to(std::string_view webview_label, std::string_view event, const Json& payload);

  // Desktop-side listeners (one component hearing another's events).
  ListenerId listen_desktop(std::string event, std::function<void(const Json&)> handler);
  void unlisten_desktop(ListenerId id);

  static bool valid_event_name(std::string_view name);

 private:
  struct Target {
    std::string label;
    std::shared_ptr<EventSink> sink;
    std::multiset<std::string, std::less<>> events;  // one entry per listener
    std::map<ListenerId, std::string> listeners;
    std::map<ListenerId, std::function<void()>> on_detach;
  };
  void deliver_matching(std::string_view label_filter, bool filter, std::string_view event,
                        const Json& payload);

  std::mutex mutex_;
  std::map<SinkId, Target> targets_;
  std::map<ListenerId, std::pair<std::string, std::shared_ptr<std::function<void(const Json&)>>>> desktop_;
  SinkId next_sink_ = 1;
  ListenerId next_listener_ = 1;
};

}  // namespace zelmo::commands
