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
#include "base/json_text.hpp"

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

// The argument object of a large call, kept as the text it came in: each
// argument is read from its own member's text when a command asks for it, on
// the command's thread, instead of the bridge turning a hundred megabytes into
// a document first.
class ArgsText {
 public:
  using Members = std::vector<std::pair<std::string, std::string_view>>;

  // Reads the argument object at `in` (a cursor over `frame`, which it keeps
  // alive) and splits it into its members; nothing when it is not a
  // well-formed object.
  static std::optional<ArgsText> read(std::shared_ptr<const std::string> frame, base::json_text::Cursor& in);

  std::string_view text() const { return text_; }
  const std::string& frame() const { return *frame_; }

  // The text of the member `key` (its first occurrence, like a lookup in the
  // parsed object), or nullopt when the object has none.
  std::optional<std::string_view> member(std::string_view key) const;

 private:
  ArgsText(std::shared_ptr<const std::string> frame, std::string_view text, Members members)
      : frame_(std::move(frame)), text_(text), members_(std::move(members)) {}

  std::shared_ptr<const std::string> frame_;
  std::string_view text_;
  Members members_;
};

struct Invocation {
  std::string command;
  // The argument object; ignored when `bytes` holds a raw payload instead.
  // Empty while `args_text` holds it unparsed.
  Json args = Json::object();
  std::shared_ptr<ArgsText> args_text;
  std::optional<std::vector<std::uint8_t>> bytes;
  // Who called: the web view's label, the page's origin and where that web
  // view receives events.
  std::string webview_label;
  std::string origin;
  EventHub::SinkId event_sink = 0;
  Responder responder;

  // Parses `args_text` into `args`; on failure answers the bridge's text for
  // a malformed request, worded as if the whole frame had been parsed.
  std::optional<std::string> parse_args_text();
};

}  // namespace zelmo::commands
