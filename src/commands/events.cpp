/*
 * Routes named JSON events from whichever thread emits them to the attached sinks and desktop
 * handlers registered for that name. One mutex guards both tables and the id counters. A sink has
 * to be attached before it can listen or register detach handlers, and detaching it drops its
 * listeners with it. Both emit calls share one routine, which picks the receivers under the lock
 * and calls them after releasing it.
 */
#include "commands/events.hpp"

#include <vector>

namespace zelmo::commands {

bool EventHub::valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

EventHub::SinkId EventHub::attach(std::string webview_label, std::shared_ptr<EventSink> sink) {
  std::lock_guard lock(mutex_);
  SinkId id = next_sink_++;
  // Labels need not be unique: sinks attached under the same label are separate targets, and
  // emit_to reaches each one that listens.
  targets_.emplace(id, Target{std::move(webview_label), std::move(sink), {}, {}, {}});
  return id;
}

void EventHub::detach(SinkId sink) {
  std::map<ListenerId, std::function<void()>> handlers;
  {
    std::lock_guard lock(mutex_);
    auto it = targets_.find(sink);
    if (it == targets_.end()) return;
    // Taken out before the erase, so the handlers outlive their target; a second detach of the
    // same sink finds nothing and runs none.
    handlers = std::move(it->second.on_detach);
    targets_.erase(it);
  }
  // Outside the lock: a handler may emit or detach in turn.
  for (auto& [id, handler] : handlers) handler();
}

std::expected<EventHub::ListenerId, std::string> EventHub::on_detach(SinkId sink, std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  auto it = targets_.find(sink);
  if (it == targets_.end()) return std::unexpected(std::string("the calling web view is gone"));
  // The counter is shared with listen and listen_desktop, so an id never stands for two
  // registrations.
  ListenerId id = next_listener_++;
  it->second.on_detach.emplace(id, std::move(handler));
  return id;
}

void EventHub::forget_on_detach(SinkId sink, ListenerId id) {
  std::lock_guard lock(mutex_);
  if (auto it = targets_.find(sink); it != targets_.end()) it->second.on_detach.erase(id);
}

std::expected<EventHub::ListenerId, std::string> EventHub::listen(SinkId sink, std::string event) {
  if (!valid_event_name(event))
    return std::unexpected(
        std::string("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
  std::lock_guard lock(mutex_);
  auto it = targets_.find(sink);
  if (it == targets_.end()) return std::unexpected(std::string("the calling web view is gone"));
  ListenerId id = next_listener_++;
  // Copies the name, since the next line moves it away.
  it->second.events.insert(event);
  it->second.listeners.emplace(id, std::move(event));
  return id;
}

void EventHub::unlisten(SinkId sink, std::string_view event, ListenerId id) {
  std::lock_guard lock(mutex_);
  auto it = targets_.find(sink);
  if (it == targets_.end()) return;
  auto listener = it->second.listeners.find(id);
  // An id of another sink, or one registered for a different event, changes nothing, which keeps
  // `events` and `listeners` in step.
  if (listener == it->second.listeners.end() || listener->second != event) return;
  // Erasing by iterator removes a single entry, where erasing by value would remove all equal
  // ones. With two listeners on "a", the first unlisten leaves one "a" and delivery goes on.
  it->second.events.erase(it->second.events.find(listener->second));
  it->second.listeners.erase(listener);
}

void EventHub::deliver_matching(std::string_view label_filter, bool filter, std::string_view event,
                                const Json& payload) {
  // Collect under the lock, deliver outside it: a sink may call back in.
  std::vector<std::shared_ptr<EventSink>> sinks;
  // Shared ownership keeps a handler alive if unlisten_desktop removes it before its call, so it
  // may still run once after that.
  std::vector<std::shared_ptr<std::function<void(const Json&)>>> handlers;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, target] : targets_) {
      if (filter && target.label != label_filter) continue;
      // A sink is added once per emit, however many of its listeners share the name.
      if (target.events.contains(event)) sinks.push_back(target.sink);
    }
    if (!filter)
      for (auto& [id, entry] : desktop_)
        if (entry.first == event) handlers.push_back(entry.second);
  }
  std::string name(event);
  for (auto& sink : sinks) sink->deliver(name, payload);
  for (auto& handler : handlers) (*handler)(payload);
}

void EventHub::emit(std::string_view event, const Json& payload) { deliver_matching({}, false, event, payload); }

void EventHub::emit_to(std::string_view webview_label, std::string_view event, const Json& payload) {
  deliver_matching(webview_label, true, event, payload);
}

EventHub::ListenerId EventHub::listen_desktop(std::string event, std::function<void(const Json&)> handler) {
  std::lock_guard lock(mutex_);
  ListenerId id = next_listener_++;
  desktop_.emplace(id, std::make_pair(std::move(event),
                                      std::make_shared<std::function<void(const Json&)>>(std::move(handler))));
  return id;
}

void EventHub::unlisten_desktop(ListenerId id) {
  std::lock_guard lock(mutex_);
  desktop_.erase(id);
}

}  // namespace zelmo::commands
