#pragma once
// One bridge call as the shell hands it over, and its one-shot answer.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/events.hpp"
#include "base/json_read.hpp"

namespace zelmo::commands {

using Json = nlohmann::json;
// Answers keep the order of their object members (a query's columns, for
// one); arguments and records use the sorted `Json`.
using AnswerJson = nlohmann::ordered_json;
using CommandResult = std::expected<AnswerJson, std::string>;

// Accepts exactly one answer; later answers are dropped. A responder that is
// destroyed unanswered answers with an error, so a page never waits forever.
class Responder {
 public:
  using Sink = std::function<void(CommandResult)>;

  Responder() = default;
  explicit Responder(Sink sink) : shared_(std::make_shared<Shared>(std::move(sink))) {}

  void answer(CommandResult result) const {
    if (!shared_) return;
    bool expected = false;
    if (shared_->done.compare_exchange_strong(expected, true)) shared_->sink(std::move(result));
  }
  void resolve(AnswerJson value) const { answer(std::move(value)); }
  void reject(std::string error) const { answer(std::unexpected(std::move(error))); }
  bool answered() const { return shared_ && shared_->done.load(); }

 private:
  struct Shared {
    explicit Shared(Sink s) : sink(std::move(s)) {}
    ~Shared() {
      if (!done.load() && sink) sink(std::unexpected(std::string("the command ended without an answer")));
    }
    std::atomic<bool> done{false};
    Sink sink;
  };
  std::shared_ptr<Shared> shared_;
};

// The argument object of a call, kept as the text it came in: the command
// reads it on its own thread, once, straight into its parameters.
class Arguments {
 public:
  Arguments() = default;
  // The member `key` of the root object of `frame`.
  Arguments(std::shared_ptr<base::JsonDocument> frame, std::string key)
      : document_(std::move(frame)), key_(std::move(key)) {}
  // Arguments given as a document (calls made in code, tests).
  Arguments& operator=(const Json& args);
  // Arguments given as their JSON text, the root being the argument object.
  static Arguments from_text(std::string text);

  // Whether there is an argument text still to read.
  bool pending() const { return document_ != nullptr; }

  // Calls `member(key, value)` for each member of the argument object, in
  // order; `member` must read the value. No argument object, null or a value
  // that is not an object has no members. Throws base::Malformed.
  template <class Member>
  void for_each(Member&& member) const;

  // The argument object as a document (empty when there is none).
  Json to_json() const;

  // Lets go of the text once it is read.
  void release() { document_.reset(); }

 private:
  std::shared_ptr<base::JsonDocument> document_;
  std::string key_;  // the root's member holding the arguments; empty: the root itself
};

template <class Member>
void Arguments::for_each(Member&& member) const {
  if (!document_) return;
  if (key_.empty()) {
    document_->for_each_member(std::forward<Member>(member));
    return;
  }
  auto value = document_->find(key_);
  if (!value) return;
  if (base::json_read::type_of(*value) != simdjson::ondemand::json_type::object) {
    base::json_read::skip(*value);
    return;
  }
  for (auto field : base::json_read::take(value->get_object())) {
    auto read = base::json_read::take(std::move(field));
    std::string key(base::json_read::take(read.unescaped_key()));
    base::JsonValue inner = read.value();
    member(std::string_view(key), inner);
  }
}

struct Invocation {
  std::string command;
  // The argument object; ignored when `bytes` holds a raw payload instead.
  Arguments args;
  std::optional<std::vector<std::uint8_t>> bytes;
  // Who called: the web view's label, the page's origin and where that web
  // view receives events.
  std::string webview_label;
  std::string origin;
  EventHub::SinkId event_sink = 0;
  Responder responder;
};

}  // namespace zelmo::commands
