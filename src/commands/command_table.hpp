#pragma once
// The command table: each subsystem adds its commands here with their kind,
// parameters (in declaration order) and body. The table reads the arguments
// by key, runs the body and answers the call exactly once.
//
//   table.add("set_app_icon", CommandKind::Sync,
//             [](std::string icon_id, AppHandle& app) -> std::expected<void, std::string> {...},
//             Arg<std::string>{"iconId"}, AppArg{});

#include <concepts>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "commands/app_handle.hpp"
#include "commands/invocation.hpp"
#include "commands/runtime.hpp"
#include "base/json_read.hpp"

namespace zelmo::commands {

enum class CommandKind {
  Sync,      // answered inside the dispatch call, on the delivering thread
  Blocking,  // synchronous for the caller, but its body may block: runs on the task pool
  Async,     // a task on the task pool
  Transfer,  // a task that waits on an outside service for long: runs in its transfer lane
};

// A JSON argument read under its camelCase key. `Arg<std::optional<T>>` is
// optional: absent and null both mean "not given".
template <class T>
struct Arg {
  std::string_view key;
};
// A managed state looked up by type.
template <class S>
struct StateArg {
  std::string_view key = "state";
};
struct AppArg {
  std::string_view key = "app";
};
struct WindowArg {
  std::string_view key = "window";
};
// The call itself (shell plugins need to know which web view asked).
struct InvocationArg {
  std::string_view key = "invocation";
};
// The call's responder, for bodies that answer later from another thread;
// such a body returns `Deferred` and must answer the responder itself.
struct ResponderArg {
  std::string_view key = "responder";
};
struct Deferred {};

// What a command body sees of its call. `queue`, set for a transfer: the
// arguments were read and checked on the task pool, and the body goes
// through it to wait for its lane.
struct CallContext {
  Invocation& call;
  AppHandle& app;
  std::function<void(std::function<void()>)> queue = {};
};

// The check of a command's arguments that takes no wait: it sees the values
// the body will get and answers an error text to refuse the call at once.
struct NoCheck {
  template <class... Values>
  std::expected<void, std::string> operator()(const Values&...) const {
    return {};
  }
};

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
std::string state_not_managed(std::string_view key, std::string_view command);

// What the argument object held for one parameter: nothing yet, or the value
// read or the reason it was refused. Parameters that are no argument have none.
template <class Spec>
struct ArgSlot {
  using type = std::monostate;
};
template <class T>
struct ArgSlot<Arg<T>> {
  using type = std::optional<std::expected<T, std::string>>;
};

template <class Spec>
bool offer(const Spec&, std::monostate&, std::string_view, base::JsonValue&) {
  return false;
}

// Each member of the key reads the argument and the last one stands, as in
// the object the text parses into; only a repeated key is read twice.
template <class T>
bool offer(const Arg<T>& spec, std::optional<std::expected<T, std::string>>& slot, std::string_view key,
           base::JsonValue& value) {
  if (spec.key != key) return false;
  // Built in place: assigning the expected to the empty optional freed its
  // error twice with GCC 12.
  auto read = base::json_read::Reader<T>::read(value);
  slot.reset();
  if (read) {
    slot.emplace(std::in_place, std::move(*read));
  } else {
    slot.emplace(std::unexpect, std::move(read.error()));
  }
  return true;
}

// Reads the argument object in one pass: each member into the parameter of
// its key, the others only checked. Throws base::Malformed.
template <class... Specs>
std::tuple<typename ArgSlot<Specs>::type...> read_arguments(const Invocation& call, const std::tuple<Specs...>& specs) {
  std::tuple<typename ArgSlot<Specs>::type...> slots;
  if (call.bytes) return slots;
  call.args.for_each([&](std::string_view key, base::JsonValue& value) {
    bool used = false;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((used = used || offer(std::get<I>(specs), std::get<I>(slots), key, value)), ...);
    }(std::index_sequence_for<Specs...>{});
    if (!used) base::json_read::skip(value);
  });
  return slots;
}

template <class T>
std::expected<T, std::string> read_param(CallContext& ctx, const Arg<T>& spec,
                                         std::optional<std::expected<T, std::string>>& slot) {
  const std::string& command = ctx.call.command;
  if (ctx.call.bytes) {
    return std::unexpected(invalid_args(spec.key, command,
                                        "command " + command + " expected a value for key " +
                                            std::string(spec.key) + " but the IPC call used a bytes payload"));
  }
  if (!slot) {
    if constexpr (is_optional<T>::value) return T{};
    return std::unexpected(invalid_args(
        spec.key, command, "command " + command + " missing required key " + std::string(spec.key)));
  }
  if (!*slot) return std::unexpected(invalid_args(spec.key, command, slot->error()));
  return std::move(**slot);
}

template <class S>
std::expected<std::shared_ptr<S>, std::string> read_param(CallContext& ctx, const StateArg<S>& spec) {
  auto state = ctx.app.states().template try_get<S>();
  if (!state) return std::unexpected(state_not_managed(spec.key, ctx.call.command));
  return state;
}

inline std::expected<std::reference_wrapper<AppHandle>, std::string> read_param(CallContext& ctx, const AppArg&) {
  return std::ref(ctx.app);
}

inline std::expected<CallingWindow, std::string> read_param(CallContext& ctx, const WindowArg&) {
  return CallingWindow{ctx.call.webview_label};
}

inline std::expected<std::reference_wrapper<const Invocation>, std::string> read_param(CallContext& ctx,
                                                                                      const InvocationArg&) {
  return std::cref(ctx.call);
}

inline std::expected<Responder, std::string> read_param(CallContext& ctx, const ResponderArg&) {
  return ctx.call.responder;
}

template <class Spec>
auto read_param(CallContext& ctx, const Spec& spec, std::monostate&) {
  return read_param(ctx, spec);
}

template <class R>
AnswerJson to_json_value(R&& value) {
  using V = std::remove_cvref_t<R>;
  if constexpr (is_optional<V>::value) {
    if (!value) return nullptr;
    return to_json_value(*value);
  } else if constexpr (std::is_same_v<V, AnswerJson>) {
    return std::forward<R>(value);
  } else {
    // Records serialise into the sorted Json first.
    return AnswerJson(Json(std::forward<R>(value)));
  }
}

// Runs the body and turns what it returns into the call's answer.
template <class Body, class... Values>
CommandResult run_body(Body& body, Values&&... values) {
  using R = std::invoke_result_t<Body&, Values...>;
  if constexpr (std::is_void_v<R>) {
    std::invoke(body, std::forward<Values>(values)...);
    return AnswerJson(nullptr);
  } else if constexpr (requires { typename R::error_type; typename R::value_type; }) {
    auto result = std::invoke(body, std::forward<Values>(values)...);
    if (!result) return std::unexpected(std::string(std::move(result.error())));
    if constexpr (std::is_void_v<typename R::value_type>) {
      return AnswerJson(nullptr);
    } else {
      return to_json_value(std::move(*result));
    }
  } else {
    return to_json_value(std::invoke(body, std::forward<Values>(values)...));
  }
}

template <class T>
struct is_reference_wrapper : std::false_type {};
template <class T>
struct is_reference_wrapper<std::reference_wrapper<T>> : std::true_type {};

template <class T>
decltype(auto) unwrap(T& value) {
  if constexpr (is_reference_wrapper<T>::value) {
    return value.get();
  } else {
    return std::move(value);
  }
}

template <class T>
const auto& checked_view(const T& value) {
  if constexpr (is_reference_wrapper<T>::value) {
    return value.get();
  } else {
    return value;
  }
}

// Runs the body on the values read, answering `responder`.
template <class Body, class... Read>
void invoke_body(Body& body, const Responder& responder, Read&... read) {
  if constexpr (std::is_same_v<std::invoke_result_t<Body&, decltype(unwrap(read))...>, Deferred>) {
    std::invoke(body, unwrap(read)...);
  } else {
    responder.answer(run_body(body, unwrap(read)...));
  }
}

// Reads the parameters one after the other; the first failure answers. Then
// the check, and the body, at once or through the context's queue.
template <std::size_t I, class Parts, class Specs, class Slots, class... Read>
void read_then_run(CallContext& ctx, const std::shared_ptr<Parts>& parts, const Specs& specs, Slots& slots,
                   Read&&... read) {
  if constexpr (I == std::tuple_size_v<Specs>) {
    if (auto checked = std::invoke(parts->check, checked_view(read)...); !checked) {
      ctx.call.responder.reject(std::move(checked.error()));
      return;
    }
    if (!ctx.queue) {
      invoke_body(parts->body, ctx.call.responder, read...);
      return;
    }
    ctx.queue([parts, responder = ctx.call.responder,
               values = std::tuple<std::decay_t<Read>...>(std::forward<Read>(read)...)]() mutable {
      std::apply([&](auto&... value) { invoke_body(parts->body, responder, value...); }, values);
    });
  } else {
    auto value = read_param(ctx, std::get<I>(specs), std::get<I>(slots));
    if (!value) {
      ctx.call.responder.reject(std::move(value.error()));
      return;
    }
    read_then_run<I + 1>(ctx, parts, specs, slots, std::forward<Read>(read)..., std::move(*value));
  }
}

// A command's body and its check, shared by the calls waiting in a lane.
template <class Check, class Body>
struct CommandParts {
  Check check;
  Body body;
};

}  // namespace detail

struct Command {
  CommandKind kind = CommandKind::Async;
  // Where a Transfer waits for its turn.
  TransferLane lane = kOtherTransfers;
  // Reads the arguments, runs the body and answers `call.responder`.
  std::function<void(CallContext&)> run;
};

// A transfer command's lane and the check of its arguments, which runs
// before the call waits for the lane: a call that cannot go (a malformed
// info hash, a missing key) answers at once, however full the lane is.
template <class Check = NoCheck>
struct Transfer {
  TransferLane lane;
  Check check = {};
};

class CommandTable {
 public:
  template <class Body, class... Params>
  void add(std::string name, CommandKind kind, Body body, Params... params) {
    add_command(std::move(name), kind, kOtherTransfers, NoCheck{}, std::move(body), std::move(params)...);
  }

  // A transfer: the arguments are read and checked on the task pool, never behind its lane;
  // the body runs on a thread of its lane.
  template <class Check, class Body, class... Params>
  void add(std::string name, Transfer<Check> transfer, Body body, Params... params) {
    add_command(std::move(name), CommandKind::Transfer, transfer.lane, std::move(transfer.check), std::move(body),
                std::move(params)...);
  }

  // Exact, case-sensitive match of the whole name.
  const Command* find(std::string_view name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
  }

  std::size_t size() const { return commands_.size(); }

 private:
  template <class Check, class Body, class... Params>
  void add_command(std::string name, CommandKind kind, TransferLane lane, Check check, Body body, Params... params) {
    auto specs = std::make_tuple(std::move(params)...);
    auto parts = std::make_shared<detail::CommandParts<Check, Body>>(std::move(check), std::move(body));
    Command command;
    command.kind = kind;
    command.lane = lane;
    command.run = [parts = std::move(parts), specs = std::move(specs)](CallContext& ctx) mutable {
      std::optional<decltype(detail::read_arguments(ctx.call, specs))> slots;
      try {
        slots.emplace(detail::read_arguments(ctx.call, specs));
      } catch (const base::Malformed& malformed) {
        ctx.call.responder.reject("malformed bridge request: " + std::string(malformed.what()));
        return;
      }
      // The text of a sync's call runs to a hundred megabytes.
      ctx.call.args.release();
      detail::read_then_run<0>(ctx, parts, specs, *slots);
    };
    commands_.insert_or_assign(std::move(name), std::move(command));
  }

  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace zelmo::commands
