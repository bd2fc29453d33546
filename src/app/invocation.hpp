#pragma once
// One bridge call as the shell hands it over, and its one-shot answer.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/events.hpp"

namespace zelmo::app {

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

struct Invocation {
  std::string command;
  // The argument object; ignored when `bytes` holds a raw payload instead.
  Json args = Json::object();
  std::optional<std::vector<std::uint8_t>> bytes;
  // Who called: the web view's label, the page's origin and where that web
  // view receives events.
  std::string webview_label;
  std::string origin;
  EventHub::SinkId event_sink = 0;
  Responder responder;
};

}  // namespace zelmo::app
