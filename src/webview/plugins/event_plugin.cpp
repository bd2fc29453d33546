// plugin:event: pages listen to desktop events and emit events of their own,
// which reach every listening web view (or one, with emit_to).

#include <optional>
#include <string>

#include "webview/plugins/plugins.hpp"

namespace zelmo::webview::plugins {

namespace {

using commands::Arg;
using commands::AppArg;
using commands::AppHandle;
using commands::InvocationArg;
using Json = nlohmann::json;

// The label of an emit_to target: a plain label, or {kind, label}.
std::optional<std::string> target_label(const Json& target) {
  if (target.is_string()) return target.get<std::string>();
  if (target.is_object()) {
    // A missing label and one that is not text both fall through to nullopt, which emit_to reports
    // as an error.
    auto label = target.find("label");
    if (label != target.end() && label->is_string()) return label->get<std::string>();
  }
  return std::nullopt;
}

// The kind of an object target; a kind that is no text names none.
std::string target_kind(const Json& target) {
  // Plain text has no kind. The string "Any" is therefore a label like any other, while {kind:
  // "Any"} makes emit_to reach every listener.
  if (!target.is_object()) return {};
  auto kind = target.find("kind");
  return kind != target.end() && kind->is_string() ? kind->get<std::string>() : std::string();
}

// Run by emit and emit_to before they touch the hub, so an event with a bad name is delivered to
// nobody and the page gets this text as the error.
std::expected<void, std::string> check_name(const std::string& event) {
  if (!commands::EventHub::valid_event_name(event))
    return std::unexpected(
        std::string("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
  return {};
}

}  // namespace

void register_event_plugin(commands::CommandTable& table) {
  table.add(
      "plugin:event|listen", commands::CommandKind::Sync,
      [](std::string event, AppHandle& app, const commands::Invocation& call) {
        // The listener is tied to the sink of the calling invocation. The value the hub returns
        // goes back to the page, which names a listener by `eventId` when it calls unlisten.
        return app.events().listen(call.event_sink, std::move(event));
      },
      Arg<std::string>{"event"}, AppArg{}, InvocationArg{});

  table.add(
      "plugin:event|unlisten", commands::CommandKind::Sync,
      [](std::string event, std::uint64_t event_id, AppHandle& app, const commands::Invocation& call) {
        // Sink, name and id are passed together, so the call has to come through the same sink
        // that listened.
        app.events().unlisten(call.event_sink, event, event_id);
      },
      Arg<std::string>{"event"}, Arg<std::uint64_t>{"eventId"}, AppArg{}, InvocationArg{});

  table.add(
      "plugin:event|emit", commands::CommandKind::Sync,
      [](std::string event, std::optional<Json> payload, AppHandle& app) -> std::expected<void, std::string> {
        if (auto ok = check_name(event); !ok) return ok;
        // A payload the page left out is sent as JSON null, so listeners get a value in either
        // case.
        app.events().emit(event, payload.value_or(nullptr));
        return {};
      },
      Arg<std::string>{"event"}, Arg<std::optional<Json>>{"payload"}, AppArg{});

  table.add(
      "plugin:event|emit_to", commands::CommandKind::Sync,
      [](Json target, std::string event, std::optional<Json> payload,
         AppHandle& app) -> std::expected<void, std::string> {
        if (auto ok = check_name(event); !ok) return ok;
        // Tested before the label is read, because a target of kind "Any" needs no label: {kind:
        // "Any"} alone is valid. Other kinds are not told apart here; only their label counts.
        if (target_kind(target) == "Any") {
          app.events().emit(event, payload.value_or(nullptr));
          return {};
        }
        auto label = target_label(target);
        if (!label) return std::unexpected(std::string("emit_to needs a target label"));
        app.events().emit_to(*label, event, payload.value_or(nullptr));
        return {};
      },
      Arg<Json>{"target"}, Arg<std::string>{"event"}, Arg<std::optional<Json>>{"payload"}, AppArg{});
}

}  // namespace zelmo::webview::plugins
